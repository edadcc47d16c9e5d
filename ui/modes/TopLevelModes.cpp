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
    // 0 SelectSound, 1 EditSound, 2 EditTrack, 3 PresetMode, 4 SystemMode, 5 EffectsMode.
    switch (index)
    {
        case 0: return std::make_unique<SelectSound>();
        case 1: return makeEditSound();
        case 2: return makeEditTrack();
        case 3: return std::make_unique<PresetMode>();
        case 4: return std::make_unique<SystemMode>();
        case 5: return std::make_unique<EffectsMode>();
        default: return nullptr;
    }
}

} // namespace zarquin::ui
