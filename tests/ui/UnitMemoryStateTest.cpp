/*
 * The tests fix the byte layout that saveState writes and the rules by which loadState accepts,
 * corrects or refuses a blob. A fixture builds one memory filled with known values; each test
 * saves it or a changed copy, or edits the bytes at fixed positions, and then loads the result
 * into a second memory made from the same ROM image. The positions in the tables follow from the
 * fill values, name lengths and list lengths, so a change to the fill or to the format moves them
 * in several tests at once. Two support helpers name the first differing field and the byte range
 * of each field.
 */
#include "ui/UnitMemory.h"

#include "support/StateBlobRanges.h"
#include "support/UnitMemoryComparison.h"
#include "support/UnitRomFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace zarquin;
using ui::UnitMemory;

namespace
{
    /**
        A memory with a distinct, already normalised value in every saved field.
        Its blob is 30261 bytes: the fixed part ends at 17145; 80 presets of 159
        bytes (16-character name, two selected tracks), the live preset of 147
        (5-character name, one track) and the backup of 157 (no tracks) end at
        30169; then the tail laid out in StateBlob.LayoutAtEveryFieldBoundary.
    */
    void fillDistinct (UnitMemory& m)
    {
        // Values must survive loading unchanged: index 2 keeps seven bits, so 0x41 stays below
        // 0x80, and switches such as index 3 and 6 hold 0 or 1. Index 11 is taken whole, hence
        // 0xF0.
        m.globals = { 5, 2, 0x41, 0, 1, 1, 0, 1, 0, 1, 1, 0xF0, 12, 7, 8, 9, 1, 0 };
        for (std::size_t i = 0; i < m.sounds.size(); ++i)
            for (std::size_t k = 0; k < 204; ++k)
                m.sounds[i][k] = static_cast<uint8_t> (i * 3 + k * 5 + 11);
        for (std::size_t k = 0; k < 204; ++k)
            m.editBuffer[k] = static_cast<uint8_t> (0xFF - k);
        m.soundEdited = true;

        for (std::size_t i = 0; i < m.tracks.size(); ++i)
        {
            auto& slot = m.tracks[i];
            for (std::size_t k = 0; k < 32; ++k)
                slot[k] = static_cast<uint8_t> (i * 16 + k + 0x20);
            // The two 16-byte blocks of a slot follow the same rules: bytes 0 and 10 keep two bits
            // and byte 7 is a switch. Without this masking, loading would alter the values and the
            // round trip would not compare equal.
            for (std::size_t block : { 0u, 16u })
            {
                slot[block + 0] &= 3;
                slot[block + 7] = (i & 1) != 0 ? 1 : 0;
                slot[block + 10] &= 3;
            }
            slot[32] = (i & 1) != 0 ? 1 : 0;
            slot[33] = static_cast<uint8_t> (i & 3);
            slot[34] = (i & 2) != 0 ? 1 : 0;
            // Byte 35 is not part of the blob, which stores 35 bytes per slot; 1 is the value
            // loading gives it.
            slot[35] = 1;
        }
        m.currentTrack = 6;

        for (std::size_t n = 0; n < m.presets.size(); ++n)
        {
            auto& p = m.presets[n];
            // The prefix has 14 characters and the number runs from 10 to 89, so two digits always
            // make 16. A one-digit number would shorten a preset and shift each later offset.
            p.name = "Preset number " + std::to_string (10 + n % 90);
            for (std::size_t j = 0; j < 8; ++j)
                for (std::size_t k = 0; k < 16; ++k)
                    p.blocks[j][k] = static_cast<uint8_t> (n + j * 16 + k);
            for (auto& b : p.blocks)
            {
                b[0] &= 3;
                b[7] &= 1;
                b[10] &= 3;
            }
            // For n = 0 or 8 this gives track 1 twice. The list is saved as it stands, duplicates
            // included, which keeps the count at 2 and the preset at 159 bytes.
            p.selectedTracks = { 1, static_cast<uint8_t> (n % 8 + 1) };
            p.effectProgram = static_cast<uint8_t> (n % 13);
            for (std::size_t k = 0; k < 10; ++k)
                p.effectParams[k] = static_cast<uint8_t> (n + 100 + k);
        }
        // The live preset and the backup are independent copies, taken once the bank is filled.
        // Their different name and track lengths show that a reader follows the length bytes and
        // not a fixed preset size.
        m.presetBuffer = m.presets[3];
        m.presetBuffer.name = "short";
        m.presetBuffer.selectedTracks = { 4 };
        m.presetBackup = m.presets[9];
        m.presetBackup.selectedTracks.clear();

        m.currentPreset = 77;
        m.presetEdited = true;
        m.effectProgram = 9;
        m.effectParams = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        // Deliberately unsorted: the blob has to keep the order 3, 1, 16.
        m.selectedTracks = { 3, 1, 16 };
        m.pagePositions = { 4, 0, 2 };
        // The map sorts its keys, so 7 is written before 0x1234 whatever the order here. A key
        // takes two bytes, high byte first, followed by its one-byte value.
        m.entryPositions = { { 0x1234, 3 }, { 7, 9 } };
        m.soundSubPage = 0x31;
        m.trackSubPage = 0x32;
        m.wavePageTable = 0x33;
        m.soundLayer = 0x34;
        m.drumRange = 0x35;
        m.drumNote = 0x36;
        for (std::size_t l = 0; l < 3; ++l)
            for (std::size_t k = 0; k < 5; ++k)
                m.layerMemory[l][k] = static_cast<uint8_t> (0x40 + 5 * l + k);
        m.soloMask = 0x5A;
        m.soloSavedBits = 0x5B;
        m.namedValues = { { "system.operation", { 2 } }, { "editTrackEntries", { 1, 2, 3 } } };
    }

    // Gives every test its own filled source memory, so a test may change it freely.
    class StateBlob : public ::testing::Test
    {
    protected:
        StateBlob() { fillDistinct (source); }

        UnitMemory freshMemory() const { return UnitMemory (fixture.rom.image()); }

        // Must stay declared before source: members are initialised in declaration order, and
        // source is built from this image.
        test::UnitRomFixture fixture;
        UnitMemory source { fixture.rom.image() };
    };

    // The tail after the presets adds 92 bytes to 30169: 13 for the preset state and effect, 4 + 4
    // + 7 for the lists, 6 single bytes, 15 for the layers, 2 for solo and 1 + 21 + 19 for the
    // named values.
    constexpr std::size_t blobSize = 30261;
}

TEST_F (StateBlob, LayoutAtEveryFieldBoundary)
{
    const auto blob = source.saveState();
    // Stops the test on a wrong size, because the loop below indexes the blob without a bounds
    // check.
    ASSERT_EQ (blob.size(), blobSize);

    struct Case { std::size_t position; int expected; const char* field; };
    // Positions come from the record sizes: sounds[79][203] is 24 + 79 * 204 + 203 = 16343, slot 1
    // starts at 16549 + 35 = 16584, and preset 79 at 17145 + 79 * 159 = 29706. Checking both ends
    // of a field exposes a missing or extra byte.
    const Case cases[] = {
        { 0, 'Z', "magic" }, { 1, 'Q', "magic" }, { 2, 'N', "magic" }, { 3, 'U', "magic" }, { 4, 'I', "magic" },
        { 5, 2, "version" },
        { 6, 5, "globals[0]" }, { 8, 0x41, "globals[2]" }, { 17, 0xF0, "globals[11]" }, { 23, 0, "globals[17]" },
        { 24, 11, "sounds[0][0]" }, { 227, (203 * 5 + 11) & 0xFF, "sounds[0][203]" },
        { 228, 14, "sounds[1][0]" }, { 16343, (79 * 3 + 203 * 5 + 11) & 0xFF, "sounds[79][203]" },
        { 16344, 0xFF, "editBuffer[0]" }, { 16547, 0xFF - 203, "editBuffer[203]" },
        { 16548, 1, "soundEdited" },
        { 16549, 0x20 & 3, "slot 0 A[0]" }, { 16550, 0x21, "slot 0 A[1]" }, { 16564, 0x2F, "slot 0 A[15]" },
        { 16565, 0x30 & 3, "slot 0 B[0]" }, { 16580, 0x3F, "slot 0 B[15]" },
        { 16581, 0, "slot 0 byte 32" }, { 16582, 0, "slot 0 byte 33" }, { 16583, 0, "slot 0 byte 34" },
        { 16584, 0x30 & 3, "slot 1 A[0]" }, { 16585, 0x31, "slot 1 A[1]" },
        { 16616, 1, "slot 1 byte 32" }, { 16617, 1, "slot 1 byte 33" }, { 16618, 0, "slot 1 byte 34" },
        { 17109, 0x120 & 3, "slot 16 A[0]" }, { 17140, 0x13F & 0xFF, "slot 16 B[15]" },
        { 17141, 0, "slot 16 byte 32" }, { 17142, 0, "slot 16 byte 33" }, { 17143, 0, "slot 16 byte 34" },
        { 17144, 6, "currentTrack" },
        { 17145, 16, "preset 0 name length" }, { 17146, 'P', "preset 0 name" }, { 17161, '0', "preset 0 name end" },
        { 17162, 0, "preset 0 block 0 [0]" }, { 17163, 1, "preset 0 block 0 [1]" },
        { 17289, 127, "preset 0 block 7 [15]" },
        { 17290, 2, "preset 0 track count" }, { 17291, 1, "preset 0 tracks" }, { 17292, 1, "preset 0 tracks" },
        { 17293, 0, "preset 0 effect" }, { 17294, 100, "preset 0 params" }, { 17303, 109, "preset 0 params end" },
        { 17304, 16, "preset 1 name length" }, { 17320, '1', "preset 1 name end" },
        { 29706, 16, "preset 79 name length" }, { 29864, 188, "preset 79 params end" },
        { 29865, 5, "live preset name length" }, { 29866, 's', "live preset name" }, { 29870, 't', "live preset name end" },
        { 29871, 3, "live preset block 0 [0]" }, { 29998, (3 + 127) & 0xFF, "live preset block 7 [15]" },
        { 29999, 1, "live preset track count" }, { 30000, 4, "live preset tracks" },
        { 30001, 3, "live preset effect" }, { 30011, 112, "live preset params end" },
        { 30012, 16, "backup name length" }, { 30157, 0, "backup track count" },
        { 30158, 9, "backup effect" }, { 30168, 118, "backup params end" },
        { 30169, 77, "currentPreset" }, { 30170, 1, "presetEdited" }, { 30171, 9, "effectProgram" },
        { 30172, 1, "effectParams[0]" }, { 30181, 10, "effectParams[9]" },
        { 30182, 3, "selectedTracks count" }, { 30183, 3, "selectedTracks" }, { 30185, 16, "selectedTracks end" },
        { 30186, 3, "pagePositions count" }, { 30187, 4, "pagePositions" }, { 30189, 2, "pagePositions end" },
        { 30190, 2, "entryPositions count" },
        { 30191, 0x00, "entry key 7 high" }, { 30192, 0x07, "entry key 7 low" }, { 30193, 9, "entry 7 value" },
        { 30194, 0x12, "entry key 0x1234 high" }, { 30195, 0x34, "entry key low" }, { 30196, 3, "entry value" },
        { 30197, 0x31, "soundSubPage" }, { 30198, 0x32, "trackSubPage" }, { 30199, 0x33, "wavePageTable" },
        { 30200, 0x34, "soundLayer" }, { 30201, 0x35, "drumRange" }, { 30202, 0x36, "drumNote" },
        { 30203, 0x40, "layerMemory[0][0]" }, { 30217, 0x4E, "layerMemory[2][4]" },
        { 30218, 0x5A, "soloMask" }, { 30219, 0x5B, "soloSavedBits" },
        { 30220, 2, "namedValues count" },
        { 30221, 16, "first key length" }, { 30222, 'e', "editTrackEntries" }, { 30237, 's', "key end" },
        { 30238, 3, "first value length" }, { 30239, 1, "first value" }, { 30241, 3, "first value end" },
        { 30242, 16, "second key length" }, { 30243, 's', "system.operation" }, { 30258, 'n', "key end" },
        { 30259, 1, "second value length" }, { 30260, 2, "second value" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (blob[c.position], c.expected) << c.field << " at " << c.position;
}

// The helper sees nothing but the bytes, so it has to walk the length and count bytes to find
// where the variable fields end.
TEST_F (StateBlob, RangesNameTheFieldsOfTheLayout)
{
    const auto blob = source.saveState();
    const auto ranges = test::stateBlobRanges (blob);

    // They tile the blob, in order.
    std::size_t next = 0;
    // Each range must begin where the one before ended, which rules out gaps and overlaps; the
    // last must reach the end of the blob.
    for (const auto& r : ranges)
    {
        EXPECT_EQ (r.offset, next) << r.name;
        next = r.offset + r.size;
    }
    EXPECT_EQ (next, blobSize);

    // Sizes include the length and count bytes: the name is 1 + 16 = 17, entryPositions is 1 + 2 *
    // 3 = 7, and the editTrackEntries value is 1 + 16 + 1 + 3 = 21.
    struct Case { const char* name; std::size_t offset; std::size_t size; };
    const Case cases[] = {
        { "header", 0, 6 }, { "globals", 6, 18 }, { "sounds[79]", 16140, 204 }, { "editBuffer", 16344, 204 },
        { "soundEdited", 16548, 1 }, { "tracks[0].blockA", 16549, 16 }, { "tracks[1].playsEditBuffer", 16616, 1 },
        { "tracks[16].programTakesEffect", 17143, 1 }, { "currentTrack", 17144, 1 },
        { "presets[0].name", 17145, 17 }, { "presets[0].blocks", 17162, 128 }, { "presets[0].selectedTracks", 17290, 3 },
        { "presets[0].effect", 17293, 11 }, { "presets[79].effect", 29854, 11 },
        { "presetBuffer.name", 29865, 6 }, { "presetBuffer.selectedTracks", 29999, 2 },
        { "presetBackup.selectedTracks", 30157, 1 }, { "presetBackup.effect", 30158, 11 },
        { "currentPreset", 30169, 1 }, { "effectParams", 30172, 10 }, { "selectedTracks", 30182, 4 },
        { "pagePositions", 30186, 4 }, { "entryPositions", 30190, 7 }, { "wavePageTable", 30199, 1 },
        { "layerMemory", 30203, 15 }, { "soloSavedBits", 30219, 1 }, { "namedValues.count", 30220, 1 },
        { "namedValues[editTrackEntries]", 30221, 21 }, { "namedValues[system.operation]", 30242, 19 },
    };
    for (const auto& c : cases)
    {
        const auto found = std::find_if (ranges.begin(), ranges.end(), [&] (const auto& r) { return r.name == c.name; });
        ASSERT_NE (found, ranges.end()) << c.name;
        EXPECT_EQ (found->offset, c.offset) << c.name;
        EXPECT_EQ (found->size, c.size) << c.name;
    }

    // A change is reported by the field it falls in; a blob cut short ends in "truncated".
    auto changed = source;
    // The three edits keep every length, so later offsets stay put and no other field is reported.
    // The live preset was copied from preset 3 earlier and does not change with it.
    changed.presets[3].name[2] = 'x';
    changed.tracks[5][33] = 0;
    changed.namedValues["system.operation"] = { 3 };
    EXPECT_EQ (test::changedRanges (blob, changed.saveState()),
               (std::set<std::string> { "presets[3].name", "tracks[5].programChangeBank", "namedValues[system.operation]" }));
    // Byte 16400 lies inside the edit buffer, and the truncated range starts at that field's
    // beginning, 16344, not at the cut.
    const auto cut = test::stateBlobRanges (std::span (blob).first (16400));
    EXPECT_EQ (cut.back().name, "truncated");
    EXPECT_EQ (cut.back().offset, 16344u);
}

TEST_F (StateBlob, SavedBlobLoadsBackEqual)
{
    // Neither of these two is stored. Setting them apart from the target's values shows that they
    // do not travel in the blob.
    source.tracks[5][35] = 0;
    source.noteActivity[2] = 5;
    const auto blob = source.saveState();

    auto loaded = freshMemory();
    loaded.noteActivity[4] = 7;
    loaded.tracks[5][35] = 0;
    ASSERT_TRUE (loaded.loadState (blob));
    // Passes although noteActivity and byte 35 of slot 5 differ by now, so this form of the
    // comparison leaves them out; they are checked separately below.
    EXPECT_EQ (test::firstDifference (source, loaded), "");
    EXPECT_EQ (loaded.tracks[5][35], 1) << "byte 35 is not stored and comes back as 1";
    // The target keeps its own 7, and the source's 5 at index 2 does not arrive.
    EXPECT_EQ (loaded.noteActivity, (std::array<uint8_t, 9> { 0, 0, 0, 0, 7, 0, 0, 0, 0 }));
    EXPECT_EQ (loaded.romBank1, source.romBank1);
    EXPECT_EQ (loaded.saveState(), blob);

    // The factory memory round-trips too, and extra bytes after the named values are ignored.
    auto factoryBlob = freshMemory().saveState();
    factoryBlob.insert (factoryBlob.end(), { 0xDE, 0xAD });
    auto reloaded = freshMemory();
    ASSERT_TRUE (reloaded.loadState (factoryBlob));
    EXPECT_EQ (test::firstDifference (freshMemory(), reloaded, true), "");
}

// Loading is all or nothing: a refused blob must not leave a mix of old and new fields behind.
TEST_F (StateBlob, RejectedBlobsLeaveTheMemoryUnchanged)
{
    const auto good = source.saveState();

    struct Patch { std::size_t position; uint8_t value; const char* what; };
    // Indices out of range are refused here, not corrected. The raised named value count shows up
    // only when the reader runs past the end, after every earlier field has been read, so nothing
    // may be stored before that point.
    const Patch patches[] = {
        { 0, 'z', "magic byte 0" }, { 3, 'u', "magic byte 3" }, { 4, 'J', "magic byte 4" },
        { 5, 1, "version 1" }, { 5, 3, "version 3" },
        { 17144, 0, "current track 0" }, { 17144, 9, "current track 9" },
        { 30169, 80, "current preset 80" }, { 30169, 0xFF, "current preset 255" },
        { 30220, 3, "one named value more than the blob holds" },
    };
    // Cut just before each field and inside the variable-length ones.
    const std::size_t cuts[] = { 0, 4, 5, 6, 23, 24, 16344, 16548, 16549, 16584, 17143, 17144, 17145, 17146,
                                 17162, 17290, 17293, 17304, 29865, 30012, 30169, 30172, 30182, 30185, 30186,
                                 30190, 30194, 30197, 30219, 30220, 30221, 30238, 30242, 30259, 30260 };

    auto target = freshMemory();
    // These differ from the good blob, which holds 5 in globals[0] and has no system.storage
    // entry, so a partial load would show.
    target.globals[0] = 9;
    target.namedValues["system.storage"] = { 1 };
    target.noteActivity[1] = 3;
    const UnitMemory before = target;

    for (const auto& p : patches)
    {
        // A fresh copy per case keeps the patches from adding up, so a refusal can be tied to one
        // byte.
        auto blob = good;
        blob[p.position] = p.value;
        EXPECT_FALSE (target.loadState (blob)) << p.what;
        EXPECT_EQ (test::firstDifference (target, before, true), "") << p.what;
    }
    for (auto cut : cuts)
    {
        const std::vector<uint8_t> blob (good.begin(), good.begin() + static_cast<std::ptrdiff_t> (cut));
        EXPECT_FALSE (target.loadState (blob)) << "cut at " << cut;
        EXPECT_EQ (test::firstDifference (target, before, true), "") << "cut at " << cut;
    }

    // The same target still accepts the unpatched blob, which shows that the refusals came from
    // the changes and left no lasting state.
    EXPECT_TRUE (target.loadState (good));
}

// Unlike a bad header or current index, the values patched here are brought into range or dropped,
// and the load succeeds.
TEST_F (StateBlob, LoaderNormalisesAndBoundsIndices)
{
    auto blob = source.saveState();
    struct Patch { std::size_t position; uint8_t value; };
    // The patches keep every length, so they can share one blob. Switches test for non-zero, not
    // for the low bit: 0x80 and 0x10 both become 1. Two-bit fields are masked: 0xFE gives 2 and
    // 0xFD gives 1.
    const Patch patches[] = {
        { 12, 5 },          // global 6, a switch
        { 17, 0xF0 },       // global 11, a value
        { 9, 0x80 },        // global 3, a switch
        { 8, 0xC8 },        // global 2, the controller number
        { 16548, 9 },       // soundEdited
        { 16619, 0xFF }, { 16626, 0x10 }, { 16629, 0x0E }, { 16632, 0xFF },    // slot 2 block A bytes 0, 7, 10, 13
        { 16635, 6 },                                                           // slot 2 block B byte 0
        { 16651, 5 }, { 16652, 0xFE }, { 16653, 0x80 },                         // slot 2 bytes 32, 33, 34
        { 17162, 0xFD }, { 17169, 2 }, { 17172, 7 },                            // preset 0 block 0 bytes 0, 7, 10
        { 17291, 0 }, { 17292, 17 },                                            // preset 0 tracks outside 1..16
        { 30170, 4 },       // presetEdited
        { 30171, 0xFF },    // effect program, taken whole
        { 30183, 0 },       // selected track 0
        { 30194, 0x00 }, { 30195, 0x07 },                                       // entry key 7 repeated
    };
    for (const auto& p : patches)
        blob[p.position] = p.value;
    // The second named value gets the first one's key and so replaces it.
    const std::string key = "editTrackEntries";
    // Both keys have 16 characters, so the copy fits exactly over the old key at 30243 and its
    // length byte stays right.
    std::copy (key.begin(), key.end(), blob.begin() + 30243);

    auto m = freshMemory();
    ASSERT_TRUE (m.loadState (blob));
    EXPECT_EQ (m.globals[6], 1);
    EXPECT_EQ (m.globals[11], 0xF0);
    EXPECT_EQ (m.globals[3], 1);
    EXPECT_EQ (m.globals[2], 0x48);
    EXPECT_TRUE (m.soundEdited);
    const auto& slot = m.tracks[2];
    EXPECT_EQ (slot[0], 3);
    EXPECT_EQ (slot[7], 1);
    EXPECT_EQ (slot[10], 2);
    EXPECT_EQ (slot[13], 0xFF);
    EXPECT_EQ (slot[16], 2);
    EXPECT_EQ (slot[32], 1);
    EXPECT_EQ (slot[33], 2);
    EXPECT_EQ (slot[34], 1);
    EXPECT_EQ (m.presets[0].blocks[0][0], 1);
    EXPECT_EQ (m.presets[0].blocks[0][7], 1);
    EXPECT_EQ (m.presets[0].blocks[0][10], 3);
    EXPECT_TRUE (m.presets[0].selectedTracks.empty());
    EXPECT_TRUE (m.presetEdited);
    EXPECT_EQ (m.effectProgram, 0xFF);
    // Track 0 is dropped and the rest keep their order. For a repeated key the later entry wins,
    // so key 7 ends with 3 instead of 9.
    EXPECT_EQ (m.selectedTracks, (std::vector<uint8_t> { 1, 16 }));
    EXPECT_EQ (m.entryPositions, (std::map<int, uint8_t> { { 7, 3 } }));
    EXPECT_EQ (m.namedValues, (std::map<std::string, std::vector<uint8_t>> { { "editTrackEntries", { 2 } } }));

    // What the loader made of it saves and loads back unchanged.
    auto again = freshMemory();
    // The dropped entries make this blob shorter than the first one; normalising a second time
    // must change nothing.
    ASSERT_TRUE (again.loadState (m.saveState()));
    EXPECT_EQ (test::firstDifference (m, again), "");
}

// A key with a zero-length value is skipped without failing the load, and the entry before it is
// unaffected.
TEST_F (StateBlob, EmptyNamedValueReadsAsMissing)
{
    auto blob = source.saveState();
    blob[30259] = 0;        // "system.operation" with no bytes; its old byte is left over at the end
    auto m = freshMemory();
    ASSERT_TRUE (m.loadState (blob));
    EXPECT_EQ (m.namedValues.count ("system.operation"), 0u);
    EXPECT_EQ (m.namedValues.at ("editTrackEntries"), (std::vector<uint8_t> { 1, 2, 3 }));
}

// The memory is filled beyond what the format can hold. The writer has to trim or correct it,
// since a count byte ends at 255 and the loader refuses a bad current index.
TEST_F (StateBlob, WriterKeepsEveryListWithinItsCountByte)
{
    auto m = freshMemory();
    m.globals[6] = 5;
    m.globals[2] = 0xC8;
    m.tracks[3][0] = 0xFF;
    m.tracks[3][33] = 0xFE;
    // Values like these would make the blob unloadable if written as they are; 12 is saved as 1
    // and 200 as 0.
    m.currentTrack = 12;
    m.currentPreset = 200;
    m.selectedTracks.assign (300, 2);
    // The two invalid tracks are removed before the list is cut: 298 valid ones remain and 255 are
    // saved. Cutting first would leave 253.
    m.selectedTracks[0] = 0;
    m.selectedTracks[1] = 40;
    m.presets[5].name.assign (300, 'n');
    m.presets[6].selectedTracks = { 0, 4, 17 };
    m.pagePositions.assign (300, 1);
    for (int key = 0; key < 300; ++key)
        m.entryPositions[key * 3] = static_cast<uint8_t> (key);
    // Neither key fits in two unsigned bytes, so both are left out and must not use up a place:
    // with -5 counted, the last saved key would be 253 * 3 instead of 254 * 3.
    m.entryPositions[-5] = 1;
    m.entryPositions[70000] = 1;
    for (int i = 0; i < 300; ++i)
        m.namedValues["value." + std::to_string (1000 + i)] = { static_cast<uint8_t> (i) };
    m.namedValues["a.empty"] = {};
    // An overlong key drops its entry, while the overlong value below is cut to 255 bytes and
    // kept.
    m.namedValues[std::string (300, 'k')] = { 1 };
    m.namedValues["a.long"] = std::vector<uint8_t> (300, 7);

    const auto blob = m.saveState();
    auto loaded = freshMemory();
    ASSERT_TRUE (loaded.loadState (blob));

    EXPECT_EQ (loaded.globals[6], 1);
    EXPECT_EQ (loaded.globals[2], 0x48);
    EXPECT_EQ (loaded.tracks[3][0], 3);
    EXPECT_EQ (loaded.tracks[3][33], 2);
    EXPECT_EQ (loaded.currentTrack, 1);
    EXPECT_EQ (loaded.currentPreset, 0);
    EXPECT_EQ (loaded.selectedTracks, std::vector<uint8_t> (255, 2));
    EXPECT_EQ (loaded.presets[5].name, std::string (255, 'n'));
    EXPECT_EQ (loaded.presets[6].selectedTracks, (std::vector<uint8_t> { 4 }));
    EXPECT_EQ (loaded.pagePositions, std::vector<uint8_t> (255, 1));
    ASSERT_EQ (loaded.entryPositions.size(), 255u);
    EXPECT_EQ (loaded.entryPositions.begin()->first, 0);
    EXPECT_EQ (loaded.entryPositions.rbegin()->first, 254 * 3);

    // Key order: "a.long" first, then the first 254 of the "value." entries; the empty and the long key are left out.
    ASSERT_EQ (loaded.namedValues.size(), 255u);
    EXPECT_EQ (loaded.namedValues.at ("a.long"), std::vector<uint8_t> (255, 7));
    EXPECT_EQ (loaded.namedValues.count ("a.empty"), 0u);
    EXPECT_EQ (loaded.namedValues.count (std::string (300, 'k')), 0u);
    // One place goes to a.long, so 254 remain for value.1000 to value.1253.
    EXPECT_EQ (loaded.namedValues.rbegin()->first, "value.1253");

    // The loaded memory holds corrected values, so equal bytes prove that the writer had corrected
    // them already and did not leave it to the loader.
    EXPECT_EQ (loaded.saveState(), blob);
}
