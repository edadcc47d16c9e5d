#pragma once

#include "ui/Mode.h"

#include <cstdint>
#include <memory>

namespace zarquin::ui
{

/** Unit addresses of the record, descriptors and texts that track editing treats on its own. */
namespace editTrack
{
    constexpr uint32_t subPages = 0xC07CCC;          ///< sub-page record: count - 1, name list, table items

    constexpr uint32_t trackState = 0xC0701A;        ///< on/off view of the state, edits nothing
    constexpr uint32_t trackNumber = 0xC0702A;
    constexpr uint32_t trackNumberOther = 0xC07032;
    constexpr uint32_t bankName = 0xC0705A;
    constexpr uint32_t soundNumber = 0xC0707A;
    constexpr uint32_t soundName = 0xC07082;
    constexpr uint32_t keyLow = 0xC070AE;
    constexpr uint32_t keyHigh = 0xC070B6;
    constexpr uint32_t transposeOctave = 0xC070BE;
    constexpr uint32_t transposeSemitone = 0xC070C6;
    constexpr uint32_t channel = 0xC070CE;
    constexpr uint32_t program = 0xC070D6;
    constexpr uint32_t bankSelect = 0xC070DE;
    constexpr uint32_t state = 0xC070E6;
    constexpr uint32_t pressureMode = 0xC070EE;
    constexpr uint32_t sustain = 0xC070F6;
    constexpr uint32_t volume = 0xC07106;
    constexpr uint32_t pan = 0xC0710E;
    constexpr uint32_t output = 0xC07116;
    constexpr uint32_t controller71 = 0xC0711E;
    constexpr uint32_t controller72 = 0xC07126;

    constexpr uint32_t channelText = 0xC05FCE;        ///< shown with the channel instead of a sound name
}

/** Top-level mode 2: edits the current track's settings, page by page from the ROM. */
std::unique_ptr<Mode> makeEditTrack();

} // namespace zarquin::ui
