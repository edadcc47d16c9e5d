#pragma once

#include "ui/UnitMemory.h"

namespace zarquin::ui
{

class Ui;

/**
    The presets as the tracks play them: loading a preset into tracks 1..8 and the live preset,
    the compare's backup and restore (tracks 1..8 kept in slots 9..16), and the track keys'
    edits of which tracks play. Part of the Ui, whose memory it changes; single-threaded like it.
*/
class PresetControl
{
public:
    explicit PresetControl (Ui& owner) noexcept : ui (owner) {}

    /** Loads preset n (0..79) into tracks 1..8 and the live preset. */
    void loadPreset (int n);

    /**
        Takes a preset's selected tracks (only 1..8 kept, track 1 when none is left), effect and track
        blocks into the live preset, the effect settings and tracks 1..8; the name is left as it is.
    */
    void takePresetSettings (const PresetRecord& preset);

    /** Copies the live preset into the compare backup (tracks 1..8 into slots 9..16). */
    void backupPreset();

    /** Brings back the compare backup. */
    void restorePreset();

    /** Makes the live preset's tracks the selected ones. */
    void applyPresetTracks();

    /** The track keys pressed together: the current track's state, or its membership of the preset. */
    void toggleTrackState();

private:
    Ui& ui;
};

} // namespace zarquin::ui
