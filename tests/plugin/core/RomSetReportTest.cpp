/*
 * Offers ROM files to a report under their own names and checks which are taken, what is noted
 * about the refused ones, and the message made from those notes. A taken file goes into its slot
 * of FoundRoms, and its checksum into takenByName. A refusal leaves a problem, a folder and the
 * details in the report's slot. The message reads both, so it describes only slots that are still
 * empty.
 */
#include "plugin/core/RomSetReport.h"

#include "support/SyntheticRomSet.h"

#include <gtest/gtest.h>

using namespace zarquin;
using Problem = RomSetReport::Problem;
using State = RomChecksumFileState;

TEST (RomSetReport, AFileIsTakenUnderItsNameOnlyWhenTheChecksumFileDoesNotListItsSlot)
{
    const test::SyntheticRomSet set;
    const auto& wave = set.files[2];
    const auto crc = test::SyntheticRomSet::zlibCrc (wave);
    const std::vector<uint8_t> shortWave (wave.begin(), wave.end() - 1);

    struct Case
    {
        const char* what;
        State state;
        const char* checksums;
        // A reference, so wave and shortWave have to outlive the table.
        const std::vector<uint8_t>& candidate;
        bool taken;
        Problem problem;
    };

    // The candidate is for slot 2, whose file name is vohrn-u25.bin, so a line for vohrn-u26.bin
    // does not concern it. A line for its own name that is wrong or malformed refuses the file. An
    // unreadable checksum file refuses it too, while an absent one does not.
    const Case cases[] = {
        { "no checksum file", State::absent, "", wave, true, Problem::none },
        { "a file that lists other slots only", State::read, "vohrn-u26.bin 1\n", wave, true, Problem::none },
        { "a listed checksum that differs", State::read, "vohrn-u25.bin 00000001\n", wave, false, Problem::checksumDiffers },
        { "a malformed line", State::read, "vohrn-u25.bin zz\n", wave, false, Problem::checksumInvalid },
        { "an unreadable checksum file", State::unreadable, "", wave, false, Problem::noChecksum },
        { "one byte short", State::absent, "", shortWave, false, Problem::wrongSize },
    };

    for (const auto& c : cases)
    {
        // Each case needs a new report, because a refusal noted for a slot is not replaced by a
        // later one.
        RomSetReport report;
        report.checksumFile = c.state;
        FoundRoms found;
        report.offerUnderCanonicalName (c.candidate, 2, "/pick", parseRomChecksumList (c.checksums), found);

        EXPECT_EQ (! found[2].empty(), c.taken) << c.what;
        EXPECT_EQ (report.takenByName[2], c.taken ? std::optional<uint32_t> (crc) : std::nullopt) << c.what;
        EXPECT_EQ (report.slots[2].problem, c.problem) << c.what;
        EXPECT_EQ (report.slots[2].folder, c.problem == Problem::none ? "" : "/pick") << c.what;
        EXPECT_TRUE (found[0].empty() && found[1].empty() && found[3].empty()) << c.what;
    }

    // The details the message needs: the file's and the listed checksum, the size found.
    RomSetReport report;
    FoundRoms found;
    // The list gives the checksum as a plain 1, without leading zeros, and it is read as the
    // number 1.
    report.offerUnderCanonicalName (wave, 2, "/pick", parseRomChecksumList ("vohrn-u25.bin 1"), found);
    EXPECT_EQ (report.slots[2].crc, crc);
    EXPECT_EQ (report.slots[2].expectedCrc, 1u);
    report.offerUnderCanonicalName (shortWave, 3, "/pick", {}, found);
    // One byte less than the full 524288.
    EXPECT_EQ (report.slots[3].size, 524287u);

    // The first refusal stays; a filled slot takes nothing more.
    report.offerUnderCanonicalName (shortWave, 2, "/roms", {}, found);
    EXPECT_EQ (report.slots[2].problem, Problem::checksumDiffers);
    EXPECT_EQ (report.slots[2].folder, "/pick");
    found[1] = set.files[1];
    // A different file is offered for slot 1, so an overwrite would show in the comparison.
    report.offerUnderCanonicalName (set.files[0], 1, "/pick", {}, found);
    EXPECT_EQ (found[1], set.files[1]);
    EXPECT_FALSE (report.takenByName[1].has_value());
}

TEST (RomSetReport, TheMissingRomMessageSaysWhatIsMissingAndWhereTheChecksumFileIs)
{
    RomSetReport report;
    report.checksumFolder = "/home/u/.config/Pellwick/Corvane";
    // The values are the problem, the folder, the size, the file's checksum and the listed one;
    // those left out keep their defaults.
    report.slots[1] = { Problem::wrongSize, "/pick", 1000 };
    report.slots[2] = { Problem::checksumDiffers, "/pick", 524288, 0x1234abcd, 0x89abcdef };
    report.slots[3] = { Problem::unreadable, "/home/u/.config/Pellwick/Corvane/roms" };

    // All four slots are empty. Slot 0 has no problem noted, so it is reported as not found, and
    // the others follow in slot order, each with its own reason.
    FoundRoms found;
    EXPECT_EQ (report.missingRomMessage (found),
               "Not found: zarquin-102-upper.bin.\n"
               "zarquin-102-lower.bin in /pick has 1000 bytes instead of 65536.\n"
               "vohrn-u25.bin in /pick was found, but its CRC-32 is 1234abcd, not the 89abcdef that rom-checksums.txt gives.\n"
               "vohrn-u26.bin in /home/u/.config/Pellwick/Corvane/roms could not be read.\n"
               "\nThe ROM files are recognised by the CRC-32 that rom-checksums.txt in /home/u/.config/Pellwick/Corvane"
               " gives for each, under any name, loose or in a zip. A file without a line there is taken only under"
               " its own name, and its CRC-32 is then added.");

    // A checksum file that could not be read is named as such.
    RomSetReport unreadable;
    unreadable.checksumFile = State::unreadable;
    unreadable.checksumFolder = "/home/u/.config/Pellwick/Corvane";
    // Only the part before the blank line is compared; the general advice comes after it.
    EXPECT_EQ (unreadable.missingRomMessage (found).substr (0, unreadable.missingRomMessage (found).find ("\n\n")),
               "Not found: zarquin-102-upper.bin, zarquin-102-lower.bin, vohrn-u25.bin, vohrn-u26.bin.\n"
               "rom-checksums.txt in /home/u/.config/Pellwick/Corvane could not be read, so no file can be"
               " checked against it or recorded in it.");

    // Filled slots are not mentioned, whatever was noted for them on the way.
    found[1] = { 1 };
    found[2] = { 1 };
    found[3] = { 1 };
    // Slots 1 to 3 still carry their problems from above but now hold data, and a single byte is
    // enough to count as filled. That leaves slot 0 as the only one described.
    report.slots[0] = { Problem::checksumInvalid, "/pick" };
    const auto text = report.missingRomMessage (found);
    EXPECT_EQ (text.substr (0, text.find ("\n\n")),
               "zarquin-102-upper.bin in /pick was found, but its line in rom-checksums.txt is not a valid CRC-32.");
}
