/*
 * Builds the mode object for a top-level index and passes its ownership to the caller through the
 * returned pointer.
 */
#include "ui/Ui.h"

#include "ui/modes/EditSound.h"
#include "ui/modes/EditTrack.h"
#include "ui/modes/EffectsMode.h"
#include "ui/modes/PresetMode.h"
#include "ui/modes/SelectSound.h"
#include "ui/modes/SystemMode.h"

namespace zarquin::ui
{

std::unique_ptr<Mode> makeTopLevelMode (int index)
{
    switch (index)
    {
        case TopLevelMode::selectSound: return std::make_unique<SelectSound>();
        case TopLevelMode::editSound:   return makeEditSound();
        case TopLevelMode::editTrack:   return makeEditTrack();
        case TopLevelMode::presetMode:  return std::make_unique<PresetMode>();
        case TopLevelMode::systemMode:  return std::make_unique<SystemMode>();
        case TopLevelMode::effectsMode: return std::make_unique<EffectsMode>();
        // An index that matches no case gives a null pointer, so the result has to be tested
        // before use.
        default: return nullptr;
    }
}

} // namespace zarquin::ui
