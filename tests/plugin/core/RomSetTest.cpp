/*
 * Checks three steps of handling a four-part ROM set: reading checksum text into four optional
 * slots, placing files in those slots by size and checksum, and interleaving two halves into one
 * program image. The slots keep one order throughout: upper, lower, u25, u26. The identification
 * tests compute their expected checksums from synthetic files, then offer files one at a time to a
 * FoundRoms that gathers results across calls. An empty vector in it marks a slot still to be
 * filled.
 */
#include "plugin/core/RomSet.h"

#include "support/SyntheticRomSet.h"

#include <gtest/gtest.h>

using namespace zarquin;

TEST (RomChecksums, ParsesLinesAndRejectsMalformedOnes)
{
    // An expected value of {} leaves all four optionals without a value, so those rows say that
    // nothing usable was read.
    struct Case
    {
        const char* text;
        std::array<std::optional<uint32_t>, 4> expected;
    };

    // The second row shows the accepted spellings together: 0x0000FFFF with a prefix and a
    // carriage return reads as 0xFFFF, blanks or a tab may surround the fields, and a single digit
    // is enough.
    const Case cases[] = {
        { "", {} },
        { "zarquin-102-upper.bin 1234abcd\nzarquin-102-lower.bin 0x0000FFFF\r\n"
          "  vohrn-u25.bin\tDEADBEEF  \nvohrn-u26.bin 1\n",
          { 0x1234abcdu, 0xFFFFu, 0xDEADBEEFu, 1u } },
        { "# comment\n\nvohrn-u25.bin 00000010", { std::nullopt, std::nullopt, 0x10u, std::nullopt } },
        { "zarquin-102-upper.bin 123456789\n", {} },           // nine digits
        { "zarquin-102-upper.bin 12g4\n", {} },                // not hex
        { "zarquin-102-upper.bin\n", {} },                      // no value
        { "zarquin-102-upper.bin 0x\n", {} },
        { "zarquin-102-upper.bin 1 2\n", {} },                  // trailing junk
        { "ZARQUIN-102-UPPER.BIN 1\n", {} },                    // names are exact
        { "zarquin-102-upper.bin 1\nzarquin-102-upper.bin 2\n", {} }, // disagreeing lines
        { "zarquin-102-upper.bin 1\nzarquin-102-upper.bin 0x1\n", { 1u, std::nullopt, std::nullopt, std::nullopt } },
        { "zarquin-102-upper.bin 1\nzarquin-102-upper.bin zz\n", {} }, // a bad repeat spoils the slot
        { "other.bin 5\nvohrn-u26.bin ffffffff\n", { std::nullopt, std::nullopt, std::nullopt, 0xFFFFFFFFu } },
        { "\xEF\xBB\xBFzarquin-102-upper.bin 1\n", { 1u, std::nullopt, std::nullopt, std::nullopt } }, // byte-order mark
        { "zarquin-102-upper.bin 1\n\xEF\xBB\xBFvohrn-u25.bin 2\n", { 1u, std::nullopt, std::nullopt, std::nullopt } }, // only at the start
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseRomChecksums (c.text), c.expected) << c.text;
}

TEST (IdentifyRom, FillsTheFirstEmptySlotOfMatchingSizeAndChecksum)
{
    const test::SyntheticRomSet set;
    RomChecksums expected;
    for (std::size_t i = 0; i < 4; ++i)
        expected[i] = test::SyntheticRomSet::zlibCrc (set.files[i]);

    FoundRoms found;
    identifyRom (set.files[1], expected, found);
    EXPECT_TRUE (found[0].empty());
    EXPECT_EQ (found[1], set.files[1]);

    // A second copy does not replace the first; a wrong byte matches nothing.
    auto altered = set.files[2];
    // Flipping one bit keeps the size right, so only the checksum can reject this copy.
    altered[100] ^= 1;
    identifyRom (altered, expected, found);
    EXPECT_TRUE (found[2].empty());

    // The right bytes with a byte missing or one added have the wrong size.
    auto shorter = set.files[0];
    shorter.pop_back();
    identifyRom (shorter, expected, found);
    EXPECT_TRUE (found[0].empty());

    // File 1 is offered again here although its slot is already full, so the pass also covers a
    // duplicate.
    for (const auto& file : set.files)
        identifyRom (file, expected, found);
    EXPECT_TRUE (allRomsFound (found));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (found[i], set.files[i]);
}

TEST (IdentifyRom, SlotWithoutExpectedChecksumNeverMatches)
{
    const test::SyntheticRomSet set;
    RomChecksums expected;
    // Slots 1 to 3 keep no expected checksum, so the files that belong there must be turned away
    // even though their sizes fit.
    expected[0] = test::SyntheticRomSet::zlibCrc (set.files[0]);

    FoundRoms found;
    for (const auto& file : set.files)
        identifyRom (file, expected, found);

    EXPECT_EQ (found[0], set.files[0]);
    EXPECT_TRUE (found[1].empty());
    EXPECT_TRUE (found[2].empty());
    EXPECT_FALSE (allRomsFound (found));
}

TEST (JoinProgramRom, InterleavesUpperAtEvenOffsets)
{
    // The 9 shows that a successful join replaces the old contents instead of appending to them.
    std::vector<uint8_t> out { 9 };
    EXPECT_TRUE (joinProgramRom (out, { 1, 3, 5 }, { 2, 4, 6 }));
    EXPECT_EQ (out, (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6 }));

    const test::SyntheticRomSet set;
    EXPECT_TRUE (joinProgramRom (out, set.files[0], set.files[1]));
    EXPECT_EQ (out, set.programImage);

    // The 9 is now a marker: halves of unequal length and two empty halves are both refused, and a
    // refusal must leave the output untouched.
    out = { 9 };
    EXPECT_FALSE (joinProgramRom (out, { 1, 2 }, { 3 }));
    EXPECT_FALSE (joinProgramRom (out, {}, {}));
    EXPECT_EQ (out, (std::vector<uint8_t> { 9 }));
}

TEST (RomChecksums, EveryNamedSlotCountsAsListedEvenWithoutAValidValue)
{
    struct Case
    {
        const char* text;
        std::array<bool, 4> listed;
    };

    // A name inside a comment line or an unknown name lists nothing. A known name counts even with
    // its value absent, as for vohrn-u26.bin, or with two lines that disagree, as for
    // vohrn-u25.bin.
    const Case cases[] = {
        { "# zarquin-102-upper.bin 1\n\nother.bin 2\n", {} },
        { "zarquin-102-lower.bin 1\nvohrn-u26.bin\n", { false, true, false, true } },
        { "vohrn-u25.bin 1\nvohrn-u25.bin 2\n", { false, false, true, false } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseRomChecksumList (c.text).listed, c.listed) << c.text;
}
