#pragma once

#include "support/PanelScript.h"
#include "ui/Ui.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zarquin::test
{

/**
    What a screen test drives: a ROM fixture, the program image taken from it, a Ui on that image
    and a panel runner on the Ui. The image is the fixture's own unless another is given (a short
    or edited one); it lives here, so it outlives the Ui. Nothing is powered on yet.

    Rom is a fixture with a SyntheticProgramRom `rom` member (ExchangeRomFixture and the ones
    built on it) or a SyntheticProgramRom itself.

        struct SelectFixture : test::UiOnRom<test::ExchangeRomFixture>
        {
            SelectFixture() { panel.powerOn(); }
        };
*/
template <typename Rom>
struct UiOnRom
{
    /** The fixture's image and the unit's own top-level modes, or those of the factory. */
    explicit UiOnRom (ui::ModeFactory factory = ui::makeTopLevelMode)
        : image (imageOf (rom)), ui (image, std::move (factory))
    {
    }

    /** Another image than the fixture's. */
    explicit UiOnRom (std::vector<uint8_t> otherImage, ui::ModeFactory factory = ui::makeTopLevelMode)
        : image (std::move (otherImage)), ui (image, std::move (factory))
    {
    }

    UiOnRom (const UiOnRom&) = delete;
    UiOnRom& operator= (const UiOnRom&) = delete;

    static std::vector<uint8_t> imageOf (const Rom& fixture)
    {
        if constexpr (requires { fixture.rom.image(); })
            return fixture.rom.image();
        else
            return fixture.image();
    }

    Rom rom;
    std::vector<uint8_t> image;
    ui::Ui ui;
    PanelScript panel { ui };
};

} // namespace zarquin::test
