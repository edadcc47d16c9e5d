#pragma once

#include <cstdint>

namespace zarquin::ui
{

class Ui;

/**
    MIDI input handler that counts the notes held per track (UnitMemory::noteActivity)
    for the track digits, and redraws the modes that show them.
*/
void noteActivityListener (Ui& ui, const uint8_t* message, int length);

/**
    MIDI input handler that lets program changes choose sounds, banks and
    presets; programs 122..125 are reserved for control.
*/
void programChangeListener (Ui& ui, const uint8_t* message, int length);

/** A program change for track t (1..8) in the MIDI modes where tracks have their own channels. */
void trackProgramChange (Ui& ui, int track, int program);

} // namespace zarquin::ui
