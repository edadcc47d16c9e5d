#pragma once

#include "support/PageRomFixture.h"

#include <cstdint>

namespace zarquin::test
{

/**
    The page ROM (PageRomFixture) plus the track-editing pages.

    Sub-page record at 0xC07CCC, three sub-pages:
    - sub-page 0 -> table 10: page 200 "VOL=nnn" (cell 0, 0..127), "CH=nn"
      (cell 8, 0..15), "SND=nn" (cell 16, 0..99); page 204 a text "--" and
      "PAN" with the cursor-skip flag; page 208 "O=+n" (cell 0), "S=+nn"
      (cell 6) of the transpose and "C=nnn" (cell 16, controller 72/18, 0..127);
    - sub-page 1 -> table 11: page 204 twice, so no entry anywhere;
    - sub-page 2 -> table 12: page 212 "B=" the bank name ("RAM ", "ROM1",
      "BNK2", "BNK3", "ROM2"; cell 0), "BS=nnn" (bank select, cell 8), "P=nnn"
      (program, cell 16); page 216 "N=" the sound name (cell 0); page 220
      "L=" and "H=" the key range (notes, cells 0 and 8).
*/
class TrackRomFixture : public PageRomFixture
{
public:
    TrackRomFixture();

    static constexpr int trackTable = 10;
    static constexpr int emptyTable = 11;
    static constexpr int bankTable = 12;
};

} // namespace zarquin::test
