#pragma once

#include "support/PageRomFixture.h"

#include <cstdint>
#include <string_view>

namespace zarquin::test
{

/**
    The page ROM (PageRomFixture) plus the system pages and the service texts.

    System mode (table 16), three pages:
    - page 400 "CH=nnn  MD=nnn": globals 0 (cell 0) and 1 (cell 8), 0..127;
    - page 404 "CC=nnn": global 2 at cell 0;
    - page 408 "ACT": a name-only entry at 0xC07600.
    Test display (table 23), three pages of which only two are ever shown:
    - page 412 the text "TST" then "A=nnn" at cell 8 (global 3's descriptor);
    - page 416 "B=nnn" at cell 0 (0xC06EDA) and "A=nnn" at cell 8;
    - page 420 "C=nnn" at cell 0 (global 4's descriptor).
*/
class SystemRomFixture : public PageRomFixture
{
public:
    SystemRomFixture();

    static constexpr uint32_t actionEntry = 0xC07600;

    static constexpr std::string_view factoryResetQuestion = "RESET ALL?";   // 0xC0563C
    static constexpr std::string_view presetResetQuestion = "RESET PRE?";    // 0xC0562E
    static constexpr std::string_view serviceInfo = "INFO";                  // 0xC0554F
    static constexpr std::string_view resettingPresets = "WAIT";             // 0xC056B9, on row 1

    /** The table-16 descriptor of global k gets a name and a cell (its identifier and limits are the unit ROM's). */
    void nameGlobal (int k, uint32_t nameAddress, std::string_view name, int cell);
};

} // namespace zarquin::test
