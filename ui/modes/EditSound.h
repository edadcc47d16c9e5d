#pragma once

#include "ui/Mode.h"

#include <cstdint>
#include <memory>

namespace zarquin::ui
{

/** Unit addresses of the descriptors, tables and texts that sound editing treats on its own. */
namespace editSound
{
    constexpr uint32_t layeredSubPages = 0xC07CAA;    ///< sub-page record of layered sounds
    constexpr uint32_t drumSubPages = 0xC07CBE;       ///< sub-page record of drum sounds
    constexpr uint32_t waveGroupStarts = 0xC080D0;    ///< first wave number of each group, 12 bytes
    constexpr uint32_t layeredWaveTables = 0xC080DC;  ///< page table item per wave group
    constexpr uint32_t drumWaveTables = 0xC080F2;

    constexpr uint32_t layerSelection = 0xC06E8A;
    constexpr uint32_t drumNote = 0xC06E92;
    constexpr uint32_t layerGroupNames = 0xC06EA6;
    constexpr uint32_t drumGroupNames = 0xC06EAC;
    constexpr uint32_t envelopeChoice = 0xC06EEA;

    constexpr uint32_t soundParametersFirst = 0xC0712E;  ///< whole-sound bytes
    constexpr uint32_t layerStates = 0xC0713E;
    constexpr uint32_t layerParametersFirst = 0xC07156;  ///< + 59 x layer
    constexpr uint32_t layerWaveGroup = 0xC07156;
    constexpr uint32_t layerWave = 0xC0715E;
    constexpr uint32_t layerOctave = 0xC07196;
    constexpr uint32_t layerSemitone = 0xC0719E;
    constexpr uint32_t envelopeParametersFirst = 0xC072C6;  ///< + 59 x layer + 10 x envelope
    constexpr uint32_t keyRangeParametersFirst = 0xC0732E;  ///< + 10 x (range - 1)
    constexpr uint32_t keyRangeWaveGroup = 0xC0732E;
    constexpr uint32_t keyRangeWave = 0xC07336;
    constexpr uint32_t keyRangeOctave = 0xC07356;
    constexpr uint32_t keyRangeSemitone = 0xC0735E;
    constexpr uint32_t soundParametersLast = 0xC073CD;

    constexpr uint32_t envelopeDefaultsAction = 0xC07404;
    constexpr uint32_t initialiseAction = 0xC0740C;
    constexpr uint32_t drumSoundAction = 0xC07414;
    constexpr uint32_t clearKeyMapAction = 0xC0741C;

    constexpr uint32_t layerOffText = 0xC057B8;
    constexpr uint32_t doneText = 0xC0569B;

    /** Image offset of the envelope presets, 10 bytes each. */
    constexpr uint32_t envelopePresetsOffset = 113658;
    constexpr int envelopeDefaultsPageTable = 31;
}

/** Top-level mode 1: edits the sound the current track plays, page by page from the ROM. */
std::unique_ptr<Mode> makeEditSound();

} // namespace zarquin::ui
