/*
 * Checks how RomParameters turns descriptor records in a ROM image into limits, names, steps,
 * defaults and display texts. The tests write records, tables and bit-packed strings into a
 * fixture ROM, build a model over it with makeParameters, get a ParameterDescriptor from describe,
 * and pass that to the model's value functions. Value tests are tables of rows, each run by
 * withDescriptor over its own ROM, so rows cannot affect one another. The string list tests also
 * cover what models keep between lookups: lists must stay apart by image and width, and must hold
 * up when several threads ask at once.
 */
#include "support/ParameterRomFixture.h"
#include "ui/RomParameters.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace zarquin;
using zarquin::test::BitField;
using zarquin::test::DescriptorRecord;
using zarquin::test::ParameterRomFixture;
using zarquin::ui::ParameterDescriptor;
using zarquin::ui::RomParameters;

namespace
{
    // Some descriptor addresses change how a value is read or shown, for example
    // fiveBitListDescriptor in the insert test. A row that names no address gets this one, which
    // brings no such special treatment into its expected result.
    constexpr uint32_t plainDescriptor = 0xC07000;

    // T[i] = i, except that T[5] = T[6] = 50 and T[127] = T[128] = T[129] = 99, so those
    // neighbours look alike on the LCD and stepping skips over them.
    std::array<uint8_t, 256> makeDisplayTable()
    {
        std::array<uint8_t, 256> t {};
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t> (i)] = static_cast<uint8_t> (i);
        // Values 5 and 6 give the skipping tests a pair of neighbours in the middle of the range,
        // and 50 differs from the index, so a text made from the raw value instead of the table
        // shows up at once.
        t[5] = t[6] = 50;
        // These three entries lie around the 8-bit limits. A step up from 127, or down from -128,
        // finds a matching neighbour just past the end and must still stop there.
        t[127] = t[128] = t[129] = 99;
        return t;
    }

    void writeCommonTables (ParameterRomFixture& f)
    {
        f.writeDisplayTable (makeDisplayTable());
        // A step down from 0 that looked up T[-1] would see the same text as for 0 and carry on.
        // The rows of types 2 and 3 that start at 0 would then fail.
        f.rom.write8 (ui::displayTableAddress - 1, 0);   // the byte before T equals T[0]
        // One letter per semitone, starting at A for note 21. A repeated letter is the sharp of
        // the one before: note 61 is 40 semitones up, 40 % 12 = 4, which is the second C, so C#.
        f.writeNoteLetters ("AABCCDDEFFGG");
        f.writeRomText (ui::highLimitTextAddress, "OFF");
        f.writeRomText (ui::lowLimitTextAddress, "ALL");
    }

    /** A descriptor with direct limits written at an address. */
    struct DescriptorBytes
    {
        // The rows below fill these fields by position, as type, low, high and an optional
        // address. Reordering them would still compile and silently change what the rows mean.
        int type;
        int low;
        int high;
        uint32_t address = plainDescriptor;
    };

    /** Runs use on a model over a ROM holding the common tables and the one descriptor. */
    template <typename Use>
    void withDescriptor (const DescriptorBytes& bytes, Use&& use)
    {
        // The fixture, model and descriptor live only until use returns, so a callback must not
        // keep references to them. The record has to be written before describe reads it.
        ParameterRomFixture f;
        writeCommonTables (f);
        f.writeDescriptor (bytes.address, bytes.type, bytes.low, bytes.high);
        const auto parameters = f.makeParameters();
        use (parameters, parameters.describe (bytes.address));
    }

    std::string describeRow (const DescriptorBytes& s, int value)
    {
        // The address comes out in decimal, so 0xC07000 appears as 12611584 in a failure trace.
        return "type " + std::to_string (s.type) + " at " + std::to_string (s.address) + " limits "
             + std::to_string (s.low) + ".." + std::to_string (s.high) + " value " + std::to_string (value);
    }
}

// Writes three records byte by byte instead of through the fixture's descriptor helpers, so the
// layout itself is tested. Byte 4 packs the type into its low five bits and the flags into the top
// three: 0xE3 is type 3 with all flags, 0x49 is type 9 with only 0x40 set.
TEST (RomParameters, DescribesDirectAndListRecords)
{
    ParameterRomFixture f;
    writeCommonTables (f);

    // 0x12 << 7 | 0x35 >> 1 = 0x91A; low 0xF6 = -10; high 0xC8 = 200 (unsigned); type 3 with all flags.
    f.rom.writeBytes (0xC07000, std::array<uint8_t, 8> { 0x12, 0x35, 0xF6, 0xC8, 0xE3, 0xA5, 0x5D, 0x1B });
    // 't' 0x20 refers to the list record at 0xC07420; a name-less type 9 entry with only the cursor flag.
    f.rom.writeBytes (0xC07008, std::array<uint8_t, 8> { 0x00, 0x02, 't', 0x20, 0x49, 0x10, 0x00, 0x00 });
    // The bytes 't' 0x20 are 0x74 0x20, the low half of the address 0xC07420. In the third byte
    // the top three bits are the shift and the low five the width: 0xA6 is 101 00110, so 5 and 6.
    f.rom.writeBytes (0xC07420, std::array<uint8_t, 4> { 0x60, 0x00, 0xA6, 0x03 });  // 0xC06000, shift 5, width 6, 3 values
    // 'u' 0x30: a list of no values, so high is -1.
    f.rom.writeBytes (0xC07010, std::array<uint8_t, 8> { 0x00, 0x00, 'u', 0x30, 0x05, 0x00, 0x00, 0x00 });
    // 0x1F is 000 11111, so shift 0 and the largest width the five bits can hold, 31.
    f.rom.writeBytes (0xC07530, std::array<uint8_t, 4> { 0x61, 0x23, 0x1F, 0x00 });

    const auto p = f.makeParameters();

    const auto direct = p.describe (0xC07000);
    EXPECT_EQ (direct.address, 0xC07000u);
    EXPECT_EQ (direct.id, 0x91A);
    EXPECT_EQ (direct.low, -10);
    // The two limit bytes are read differently: low is signed, so 0xF6 is -10, but high is
    // unsigned, so 0xC8 is 200 and not -56.
    EXPECT_EQ (direct.high, 200);
    EXPECT_FALSE (direct.indirect);
    EXPECT_EQ (direct.listAddress, 0u);
    EXPECT_EQ (direct.listCount, 0);
    EXPECT_EQ (direct.type, 3);
    EXPECT_EQ (direct.layout, 0xA5);
    EXPECT_EQ (direct.nameAddress, 0xC05D1Bu);
    // The last two bytes, 0x5D 0x1B, point at the text that writeCommonTables stored as "OFF", so
    // the name is read through the pointer.
    EXPECT_EQ (direct.name, "OFF");
    EXPECT_TRUE (direct.fullRedraw);
    EXPECT_TRUE (direct.cursorSkip);
    EXPECT_TRUE (direct.nameOnly);

    // readDescriptor gives the name's address but neither its text nor the flags, although this
    // record has all three flags set. Code that needs those has to call describe.
    const auto raw = p.readDescriptor (0xC07000);
    EXPECT_EQ (raw.nameAddress, 0xC05D1Bu);
    EXPECT_EQ (raw.name, "");
    EXPECT_FALSE (raw.fullRedraw || raw.cursorSkip || raw.nameOnly);

    const auto list = p.describe (0xC07008);
    EXPECT_EQ (list.id, 1);
    EXPECT_TRUE (list.indirect);
    EXPECT_EQ (list.low, 0);
    // For a list the limits come from the count: 3 values give 0..2.
    EXPECT_EQ (list.high, 2);
    EXPECT_EQ (list.listAddress, 0xC06000u);
    EXPECT_EQ (list.listShift, 5);
    EXPECT_EQ (list.listWidth, 6);
    EXPECT_EQ (list.listCount, 3);
    EXPECT_EQ (list.type, 9);
    // Two zero name bytes mean no name, so the address stays 0 and is not turned into 0xC00000.
    EXPECT_EQ (list.nameAddress, 0u);
    EXPECT_EQ (list.name, "");
    EXPECT_FALSE (list.fullRedraw);
    EXPECT_TRUE (list.cursorSkip);
    EXPECT_FALSE (list.nameOnly);

    const auto empty = p.describe (0xC07010);
    EXPECT_TRUE (empty.indirect);
    EXPECT_EQ (empty.listAddress, 0xC06123u);
    EXPECT_EQ (empty.listShift, 0);
    EXPECT_EQ (empty.listWidth, 31);
    // With low at 0 and high at -1 the range is empty, so code that loops from low to high runs
    // zero times.
    EXPECT_EQ (empty.high, -1);
}

// Each type owns certain bits of a stored byte. extractValue reads them, with sign where the type
// has one, and insertValue returns the byte with only those bits replaced. For type 23, the signed
// high nibble, 0xC3 gives 0xC, which is 12 - 16 = -4; inserting -1 puts 0xF there and keeps the 3,
// giving 0xF3.
TEST (RomParameters, ExtractsAndInsertsOnlyTheValueBits)
{
    struct Case { DescriptorBytes bytes; uint8_t byte; int extracted; int inserted; uint8_t afterInsert; };
    // The type alone does not settle the bits. Type 7 uses four bits with a high limit of 15 but
    // seven with 16, so 0xA9 reads as 9 or as 41. Type 5 takes the whole byte, except at
    // fiveBitListDescriptor, where it takes five bits and 0x25 is cut to 5.
    const Case cases[] = {
        { { 0, 0, 255 },                              0xAB,  171, 0x12,  0x12 },
        { { 4, 0, 255 },                              0x80,  128, 0x01,  0x01 },
        { { 1, -64, 63 },                             0xF0,  -16,   -2,  0xFE },
        { { 3, -128, 127 },                           0x80, -128,  127,  0x7F },
        { { 12, -64, 63 },                            0x3F,   63,   -1,  0xFF },
        { { 2, 0, 127 },                              0xC5,   69,    3,  0x83 },   // bit 7 kept
        { { 14, 0, 127 },                             0x85,    5,  127,  0xFF },
        { { 28, 0, 127 },                             0x7F,  127,    0,  0x00 },
        { { 5, 0, 255 },                              0xE3,  227,    7,  0x07 },
        { { 5, 0, 31, ui::fiveBitListDescriptor },    0xE3,    3,    7,  0xE7 },   // bits 5-7 survive
        { { 5, 0, 31, ui::fiveBitListDescriptor },    0xE3,    3, 0x25,  0xE5 },   // excess value bits dropped
        { { 7, 0, 15 },                               0xA9,    9,    2,  0xA2 },
        { { 7, 0, 16 },                               0xA9,   41,    5,  0x85 },
        { { 8, 0, 15 },                               0x5C,   12,    3,  0x53 },
        { { 26, 0, 15 },                              0x5C,   12,    9,  0x59 },
        { { 22, 0, 15 },                              0xF1,    1,   15,  0xFF },
        { { 9, 0, 15 },                               0x5C,    5,   10,  0xAC },   // bits 0-3 kept
        { { 21, 0, 15 },                              0x5C,    5,    0,  0x0C },
        { { 25, 0, 15 },                              0xFC,   15,    1,  0x1C },
        { { 10, 0, 7 },                               0xB7,    5,    2,  0x57 },
        { { 15, 0, 1 },                               0xB5,    1,    0,  0x35 },
        { { 19, 0, 3 },                               0xE7,    2,    1,  0xD7 },
        { { 20, 0, 3 },                               0x9A,    2,    3,  0xDA },
        { { 23, -8, 7 },                              0xC3,   -4,   -1,  0xF3 },
        { { 23, -8, 7 },                              0xC3,   -4,    7,  0x73 },
        { { 27, -8, 7 },                              0x7F,    7,   -8,  0x8F },
        { { 24, -8, 7 },                              0x59,   -7,   -8,  0x58 },
        { { 24, -8, 7 },                              0xA7,    7,    1,  0xA1 },
        { { 30, 0, 63 },                              0xFF,   63,    0,  0xC0 },
        { { 6, 21, 108 },                             0x3C,   60,   61,  0x3D },
    };

    for (const auto& c : cases)
        withDescriptor (c.bytes, [&] (const RomParameters& p, const ParameterDescriptor& d)
        {
            SCOPED_TRACE (describeRow (c.bytes, c.byte));
            // Both calls start from the same original byte, so a wrong extraction cannot hide
            // behind a matching wrong insertion.
            EXPECT_EQ (p.extractValue (d, c.byte), c.extracted);
            EXPECT_EQ (p.insertValue (d, c.byte, c.inserted), c.afterInsert);
        });
}

// A step moves by delta, then moves on while the new value would show the same text as its
// neighbour. From 5 upwards, type 2 reaches 6, which also shows 50, so the result is 7; from 4 it
// stops at 5, because 4 and 50 differ. Without this a key press would seem to do nothing.
TEST (RomParameters, StepsWithinLimitsAndSkipsValuesThatLookAlike)
{
    struct Case { DescriptorBytes bytes; int value; int delta; int expected; };
    // Below the range the two groups behave differently: an unsigned 5 with limits 10..99 goes up
    // by one to 6 and does not jump to 10, while a signed -20 with limits -10..10 lands on -10
    // even though the step was downwards.
    const Case cases[] = {
        // Unsigned types: no wrap-around, out-of-range values move only towards the range.
        { { 0, 0, 99 },        50, +1,   51 },
        { { 0, 0, 99 },        99, +1,   99 },
        { { 0, 0, 99 },         0, -1,    0 },
        { { 0, 10, 99 },        5, -1,    5 },   // below the low limit: unchanged
        { { 0, 10, 99 },        5, +1,    6 },
        { { 0, 0, 200 },      150, +1,  151 },   // high limit compared unsigned
        { { 0, -1, 200 },     100, -1,  100 },   // low limit 0xFF read as 255
        { { 9, 0, 15 },        15, +1,   15 },
        // Signed types: out-of-range values jump to the limit.
        { { 1, -10, 10 },       0, -1,   -1 },
        { { 1, -10, 10 },     -10, -1,  -10 },
        { { 1, -10, 10 },     -20, -1,  -10 },   // below the low limit: set to it
        { { 1, -10, 10 },      10, +1,   10 },
        { { 1, -10, 10 },      20, +1,   10 },
        { { 12, -64, 63 },      5, +1,    6 },
        { { 13, -64, 63 },    -64, +1,  -63 },
        { { 23, -8, 7 },        7, +1,    7 },
        { { 24, -8, 7 },       -8, -1,   -8 },
        { { 27, -8, 7 },       -3, -1,   -4 },
        // Type 2: T[5] = T[6], so 5 and 6 look alike and a step passes both.
        { { 2, 0, 127 },        5, +1,    7 },
        { { 2, 0, 127 },        6, -1,    4 },
        { { 2, 0, 127 },        4, +1,    5 },
        { { 2, 0, 127 },      127, +1,  127 },   // T[128] = T[127] is never consulted
        { { 2, 0, 127 },      126, +1,  127 },
        { { 2, 0, 127 },        0, -1,    0 },   // the byte before T is never consulted: no wrap to 126
        // Type 3, positive side as type 2; negative side compares T[-v].
        { { 3, -30, 30 },       5, +1,    7 },
        { { 3, -30, 30 },       0, -1,   -1 },   // no skip through the byte before T
        { { 3, -30, 30 },      -6, +1,   -4 },
        { { 3, -30, 30 },      -5, -1,   -7 },
        { { 3, -30, 30 },      -4, -1,   -5 },
        { { 3, -128, 30 },   -128, +1, -126 },   // T[127] = T[128]
        { { 3, -128, 30 },   -128, -1, -128 },   // T[129] = T[128], but -129 is no 8-bit value: no wrap to 126
    };

    for (const auto& c : cases)
        withDescriptor (c.bytes, [&] (const RomParameters& p, const ParameterDescriptor& d)
        {
            SCOPED_TRACE (describeRow (c.bytes, c.value) + " delta " + std::to_string (c.delta));
            EXPECT_EQ (p.stepValue (d, c.value, c.delta), c.expected);
        });
}

// Kind 1 gives the high limit and kind 2 the low one; the other kinds tried, 0 and 7, give the
// middle. The middle is (low + high + 1) / 2, so a half rounds up: 0..127 gives 128 / 2 = 64, and
// -10..11 gives 2 / 2 = 1.
TEST (RomParameters, DefaultIsHighLowOrMiddle)
{
    struct Case { int low; int high; int kind; int expected; };
    const Case cases[] = {
        { 0, 127, 0, 64 },
        { 32, 127, 0, 80 },
        { -64, 63, 0, 0 },
        { -10, 10, 0, 0 },
        { -10, 11, 0, 1 },
        { -8, 7, 0, 0 },
        { 0, 0, 0, 0 },
        { 5, 99, 1, 99 },
        { 5, 99, 2, 5 },
        { 5, 99, 7, 52 },
        { -10, 10, 2, -10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.low) + ".." + std::to_string (c.high) + " kind " + std::to_string (c.kind));
        EXPECT_EQ (RomParameters::defaultValue (c.low, c.high, c.kind), c.expected);
        // The same limits now pass through record bytes in the ROM, so the overload that takes a
        // descriptor has to agree with the one that takes plain numbers.
        withDescriptor ({ 1, c.low, c.high }, [&] (const RomParameters& p, const ParameterDescriptor& d)
        {
            EXPECT_EQ (p.defaultValue (d, c.kind), c.expected);
        });
    }
}

// The text's form depends on the type, the limits and sometimes the address. For type 0 the high
// limit sets the number of digits: 9 gives one, 99 two and 100 three. Types 2 and 3 show the
// display table's entry instead of the value, so 5 reads as 50. Special texts appear at the exact
// limit only: 50 shows "OFF" but 49 shows "49".
TEST (RomParameters, FormatsValueTextsByType)
{
    using namespace zarquin::ui;
    struct Case { DescriptorBytes bytes; int value; const char* expected; };
    // Two rules are worth tracing. Type 23 multiplies by 18 in a signed byte: -8 gives -144, which
    // wraps to 112, and the last two digits show as "+12". Type 27 takes e = 16 x |v| and shows (e
    // + e / 8) & 0x7C: for 3 that is 54 & 0x7C = 52, with the sign put in front.
    const Case cases[] = {
        { { 0, 0, 9 },                          7, "7" },
        { { 0, 0, 99 },                         7, "07" },
        { { 0, 0, 100 },                        7, "007" },
        { { 0, 0, 99 },                       150, "50" },   // hundreds dropped
        { { 0, 0, 99 },                        -3, "00" },
        { { 14, 0, 127 },                      42, "042" },
        { { 30, 0, 63 },                       42, "42" },
        { { 0, 0, 50, highLimitTextDescriptor },  50, "OFF" },
        { { 0, 0, 50, highLimitTextDescriptor },  49, "49" },
        { { 0, 0, 24, suffixAboveTwelveDescriptor },     12, "12" },
        { { 0, 0, 24, suffixAboveTwelveDescriptor },     13, "01H" },
        { { 0, 0, 24, suffixAboveTwelveDescriptor },     24, "12H" },
        { { 1, -64, 63 },                      -5, "-05" },
        { { 1, -64, 63 },                       5, "+05" },
        { { 1, -64, 63 },                       0, "+00" },
        { { 12, -9, 9 },                       -3, "-3" },
        { { 13, -100, 127 },                 -100, "-100" },
        { { 2, 0, 127 },                        5, "50" },
        { { 2, 0, 127 },                      123, "23" },
        { { 3, -30, 30 },                      -5, "-50" },
        { { 3, -30, 30 },                       7, "+07" },
        { { 3, -128, 127 },                   123, "+23" },
        { { 3, -12, 12, zoneTextDescriptor },     -12, "ZONE" },
        { { 3, -12, 12, zoneTextDescriptor },     -11, "-11" },
        { { 3, -20, 20, lowLimitTextDescriptor }, -20, "ALL" },
        { { 3, -20, 20, lowLimitTextDescriptor },   0, "+00" },
        { { 6, 0, 127 },                       61, "C4#" },
        { { 7, 0, 15 },                         0, "01" },
        { { 7, 0, 9 },                          8, "9" },
        { { 21, 0, 15 },                        1, "08" },
        { { 22, 0, 15 },                        3, "25" },   // T[8 * 3 + 1]
        { { 22, 0, 15 },                       15, "99" },   // T[127]
        { { 23, -8, 7 },                        2, "+36" },
        { { 24, -8, 7 },                       -1, "-18" },
        { { 23, -8, 7 },                       -8, "+12" },   // 18 x -8 = -144, as a signed byte 112
        { { 25, 0, 15 },                       15, "127" },
        { { 25, 0, 15 },                        1, "008" },
        { { 26, 0, 15 },                        5, "05" },
        { { 27, -8, 7 },                        3, "+052" },  // e = 48, (48 + 6) & 0x7C
        { { 27, -8, 7 },                       -2, "-036" },
        { { 27, -8, 7 },                        7, "+124" },
        { { 27, -8, 7 },                       -8, "-016" },  // e = 128, 144 & 0x7C
        { { 27, -8, 7, comparisonPrefixDescriptor }, -1, "<=016" },
        { { 27, -8, 7, comparisonPrefixDescriptor },  0, "> 000" },
        { { 4, 0, 99 },                         5, "" },
        { { 10, 0, 7 },                         5, "" },
        { { 11, 0, 99 },                        5, "" },
        { { 16, 0, 99 },                        5, "" },
        { { 28, 0, 99 },                        5, "" },
        { { 31, 0, 99 },                        5, "" },
    };

    for (const auto& c : cases)
        withDescriptor (c.bytes, [&] (const RomParameters& p, const ParameterDescriptor& d)
        {
            SCOPED_TRACE (describeRow (c.bytes, c.value));
            EXPECT_EQ (p.valueText (d, c.value), c.expected);
        });
}

// Where a value can be replaced by a special text, the shorter form has to wipe what the longer
// one left on the LCD. clearCells gives the number of cells, and 0 while the special text itself
// is showing. The number belongs to the descriptor address, not to the text's length: "ALL" has
// three letters but its descriptor clears 7 cells.
TEST (RomParameters, ClearsTheCellsOfLongerAlternativeTexts)
{
    using namespace zarquin::ui;
    struct Case { DescriptorBytes bytes; int value; int expected; };
    const Case cases[] = {
        { { 0, 0, 24, suffixAboveTwelveDescriptor },     12, 3 },
        { { 0, 0, 24, suffixAboveTwelveDescriptor },     13, 0 },
        { { 3, -20, 20, lowLimitTextDescriptor }, -20, 0 },
        { { 3, -20, 20, lowLimitTextDescriptor }, -19, 7 },
        { { 0, 0, 50, highLimitTextDescriptor },  50, 0 },
        { { 0, 0, 50, highLimitTextDescriptor },   0, 5 },
        { { 3, -12, 12, zoneTextDescriptor },     -12, 0 },
        { { 3, -12, 12, zoneTextDescriptor },       3, 4 },
        { { 0, 0, 99 },                             3, 0 },
    };

    for (const auto& c : cases)
        withDescriptor (c.bytes, [&] (const RomParameters& p, const ParameterDescriptor& d)
        {
            SCOPED_TRACE (describeRow (c.bytes, c.value));
            EXPECT_EQ (p.clearCells (d, c.value), c.expected);
        });
}

// zeroPadded keeps the last digits that fit, so 1234 at width 2 is "34"; a negative number counts
// as 0, and width 0 gives an empty text.
TEST (RomParameters, NumberForms)
{
    struct Padded { int value; int width; const char* expected; };
    const Padded padded[] = {
        { 0, 3, "000" }, { 7, 1, "7" }, { 42, 3, "042" }, { 1234, 2, "34" }, { -5, 2, "00" }, { 5, 0, "" },
    };
    for (const auto& c : padded)
        EXPECT_EQ (RomParameters::zeroPadded (c.value, c.width), c.expected) << c.value << " width " << c.width;

    ParameterRomFixture f;
    writeCommonTables (f);
    const auto p = f.makeParameters();

    // The sign comes from the value and the digits from T[|v|], which is why -5 reads "-50". The
    // index is cut to a byte first, so 256 looks up T[0].
    struct Table { int value; const char* expected; };
    const Table table[] = {
        { 0, "+00" }, { 7, "+07" }, { -5, "-50" }, { 123, "+23" }, { 200, "+00" },   // T[200] = 200: hundreds dropped
        { -56, "-56" }, { 256, "+00" }, { -129, "-99" },                              // |v| as a byte: T[0], T[129]
    };
    for (const auto& c : table)
        EXPECT_EQ (p.tableText (c.value), c.expected) << c.value;
}

// Notes outside 21..108 are moved to the nearest end before naming. The octave number changes at C
// and not at A, as note / 12 - 1: 23 is B0 and 24 is C1. Notes that are not sharps get a trailing
// space, so these names all fill three cells.
TEST (RomParameters, NamesNotesWithinThePianoRange)
{
    ParameterRomFixture f;
    writeCommonTables (f);
    const auto p = f.makeParameters();

    struct Case { int note; const char* expected; };
    const Case cases[] = {
        { 21, "A0 " }, { 22, "A0#" }, { 23, "B0 " }, { 24, "C1 " }, { 25, "C1#" }, { 27, "D1#" },
        { 30, "F1#" }, { 32, "G1#" }, { 60, "C4 " }, { 61, "C4#" }, { 108, "C8 " },
        { 0, "A0 " }, { -40, "A0 " }, { 127, "C8 " }, { 1000, "C8 " },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.noteName (c.note), c.expected) << c.note;
}

// A list holds four strings more than its value count, packed as 7-bit characters without byte
// alignment. In the lists tested here the first bit lies 1 - shift bits from the list address,
// with shift 0 acting as 8: shift 1 starts at the address itself, shift 7 six bits before it, and
// shift 0 seven bits before it.
TEST (RomParametersStringList, DecodesHandPackedSevenBitStrings)
{
    ParameterRomFixture f;
    constexpr uint32_t listStart = 0xC06000;
    // Code 31 ends a string early, and the pad is the extra bit that passes with it. The last
    // string needs no pad, because nothing is read after it.
    const BitField term { 31, 7 }, pad { 0, 1 };

    // Shift 1 starts the stream at the top bit of the first list byte. A terminator takes its
    // 7 bits and one more (the address moves on but the shift does not); a string that reaches
    // the width of 3 needs none.
    f.rom.writeBytes (listStart, test::packBits (0, {
        { 'A', 7 }, { 'B', 7 }, term, pad,
        { 'C', 7 }, { 'D', 7 }, { 'E', 7 },
        { 'F', 7 }, term, pad,
        term, pad,
        { 'G', 7 }, { 'H', 7 }, term, pad,
        { 'I', 7 }, term }));
    f.writeListRecord ('t' << 8 | 0x00, listStart, 1, 3, 2);   // 2 values, so 6 strings
    f.writeListDescriptor (0xC07000, 5, 't' << 8 | 0x00);

    // Shift 0 starts at the second bit of the byte before the list.
    f.rom.writeBytes (0xC060FF, test::packBits (1, {
        { 'x', 7 }, { 'y', 7 }, { 'z', 7 }, term, pad, { 'w', 7 }, term, pad, term, pad, term, pad, term }));
    f.writeListRecord ('t' << 8 | 0x10, 0xC06100, 0, 4, 0);   // no values: the four extra strings
    f.writeListDescriptor (0xC07008, 8, 't' << 8 | 0x10);

    const auto p = f.makeParameters();
    // "CDE" is followed directly by "F" because it filled the width of 3. The fourth string is a
    // terminator alone, so it is empty but still counts.
    EXPECT_EQ (p.stringList (p.describe (0xC07000)), (std::vector<std::string> { "AB", "CDE", "F", "", "GH", "I" }));
    EXPECT_EQ (p.stringList (p.describe (0xC07008)), (std::vector<std::string> { "xyz", "w", "", "" }));
}

TEST (RomParametersStringList, TerminatorAtAByteBoundaryEmptiesTheRest)
{
    ParameterRomFixture f;
    // Shift 7 starts at bit 5 of the byte before the list: "A" fills that byte's low six bits
    // and the list byte's top bit, so the terminator starts at the list byte's second bit,
    // where the shift has reached 8. The position then stays put: every later string is empty.
    f.rom.writeBytes (0xC060FF, test::packBits (2, { { 'A', 7 }, { 31, 7 }, { 0, 1 }, { 'Z', 7 }, { 'Z', 7 } }));
    f.writeListRecord ('u' << 8 | 0x00, 0xC06100, 7, 4, 1);
    f.writeListDescriptor (0xC07000, 9, 'u' << 8 | 0x00);

    const auto p = f.makeParameters();
    // One value and four extras make five strings. The two Z characters are there to be missed: a
    // reader that moved on past the terminator would show them in the second string.
    EXPECT_EQ (p.stringList (p.describe (0xC07000)), (std::vector<std::string> { "A", "", "", "", "" }));
}

// The listed types look their text up in the list by value. An index within the list gives that
// string, even an empty extra one, while an index outside it gives blanks.
TEST (RomParametersStringList, ListTypesShowTheValuesStringOrBlanks)
{
    ParameterRomFixture f;
    writeCommonTables (f);
    constexpr uint32_t listStart = 0xC06000;
    const BitField term { 31, 7 }, pad { 0, 1 };
    // "OFF" fills the width of 3 and needs no terminator, "ON" does, and four lone terminators
    // supply the extra strings. That makes indexes 0 to 5 valid.
    f.rom.writeBytes (listStart, test::packBits (0, {
        { 'O', 7 }, { 'F', 7 }, { 'F', 7 },
        { 'O', 7 }, { 'N', 7 }, term, pad,
        term, pad, term, pad, term, pad, term, pad }));
    f.writeListRecord ('t' << 8 | 0x40, listStart, 1, 3, 2);

    const int listTypes[] = { 5, 8, 9, 15, 19, 20 };
    // Records are 8 bytes long, so the six lie at 0xC07000 to 0xC07028, clear of the list record
    // at 0xC07440.
    for (int i = 0; i < 6; ++i)
        f.writeListDescriptor (0xC07000 + 8 * static_cast<uint32_t> (i), listTypes[i], 't' << 8 | 0x40);

    const auto p = f.makeParameters();
    for (int i = 0; i < 6; ++i)
    {
        const auto d = p.describe (0xC07000 + 8 * static_cast<uint32_t> (i));
        SCOPED_TRACE ("type " + std::to_string (listTypes[i]));
        EXPECT_EQ (d.high, 1);
        EXPECT_EQ (p.valueText (d, 0), "OFF");
        EXPECT_EQ (p.valueText (d, 1), "ON");
        EXPECT_EQ (p.valueText (d, 5), "");        // the four extra strings belong to the list
        EXPECT_EQ (p.valueText (d, 6), "   ");     // beyond it: listWidth blanks
        EXPECT_EQ (p.valueText (d, -1), "   ");
        EXPECT_EQ (p.stepValue (d, 1, +1), 1);
        // The middle of 0..1 rounds up: (0 + 1 + 1) / 2 = 1.
        EXPECT_EQ (p.defaultValue (d, 0), 1);
    }
}

// A cache keyed only by start, shift and count would return the first image's strings for the
// second, or strings of two characters where one was asked for. The image and the width must
// therefore be part of what tells lists apart.
TEST (RomParametersStringList, ListsAreKeptApartByImageAndWidth)
{
    // Two images with the same list record but different strings, as two units or two test
    // ROMs in one process would have.
    ParameterRomFixture first, second;
    first.rom.writeBytes (0xC06000, test::packBits (0, { { 'A', 7 }, { 'B', 7 } }));
    second.rom.writeBytes (0xC06000, test::packBits (0, { { 'Y', 7 }, { 'Z', 7 } }));
    for (auto* f : { &first, &second })
    {
        f->writeListRecord ('t' << 8 | 0x00, 0xC06000, 1, 2, 0);
        f->writeListDescriptor (0xC07000, 5, 't' << 8 | 0x00);
        // Same start, shift and count, one character per string.
        f->writeListRecord ('t' << 8 | 0x08, 0xC06000, 1, 1, 0);
        f->writeListDescriptor (0xC07008, 5, 't' << 8 | 0x08);
    }

    const auto p1 = first.makeParameters();
    const auto p2 = second.makeParameters();
    // The order matters: the first model's list is looked up before the second's, so a cache
    // wrongly shared between them would already hold "AB" when "YZ" is expected.
    EXPECT_EQ (p1.stringList (p1.describe (0xC07000))[0], "AB");
    EXPECT_EQ (p2.stringList (p2.describe (0xC07000))[0], "YZ");
    EXPECT_EQ (p1.stringList (p1.describe (0xC07008))[0], "A");
    EXPECT_EQ (p1.stringList (p1.describe (0xC07008))[1], "B");
    EXPECT_EQ (p1.valueText (p1.describe (0xC07000), 0), "AB");
    EXPECT_EQ (p2.valueText (p2.describe (0xC07008), 0), "Y");
}

TEST (RomParameters, ShortAndHostileImagesStayInBounds)
{
    // A three-byte image: everything else reads as 0.
    const std::vector<uint8_t> tiny { 0x01, 0x02, 0x03 };
    // The image is a named variable that outlives the model, so the checks hold whether or not the
    // model keeps a reference to it.
    const RomParameters p (tiny);

    const auto d = p.describe (0xC07000);
    EXPECT_EQ (d.id, 0);
    EXPECT_EQ (d.high, 0);
    EXPECT_EQ (d.name, "");
    // The letter table lies outside the image, so the letter is a zero byte. The length of 3 is
    // given because a zero byte would otherwise end the text, and the literal is split because
    // "\04" would be read as one octal escape.
    EXPECT_EQ (p.noteName (60), std::string ("\0" "4 ", 3));
    EXPECT_EQ (p.displayTable (-1), 0);
    EXPECT_EQ (p.displayTable (std::numeric_limits<int64_t>::min()), 0);

    // A hand-made descriptor far outside anything a record can hold is bounded to the record's ranges.
    ParameterDescriptor wild;
    wild.type = 5;
    wild.listAddress = 0xFFFFFFFF;
    wild.listShift = 1000;
    wild.listWidth = 1 << 30;
    wild.listCount = 1 << 30;
    const auto strings = p.stringList (wild);
    // The count is limited to 255, the most a record's byte can hold, and the four extra strings
    // make 259.
    EXPECT_EQ (strings.size(), 259u);
    // Zero is an ordinary character here and not the terminator 31, so each string read from the
    // missing data runs to the full width, itself limited to 31.
    EXPECT_EQ (strings[0], std::string (31, '\0'));
    EXPECT_EQ (p.valueText (wild, 1 << 20), std::string (31, ' '));

    // Extreme values through every type never overflow.
    for (int type = 0; type < 32; ++type)
    {
        ParameterDescriptor any;
        any.type = static_cast<uint8_t> (type);
        any.low = -128;
        any.high = 255;
        // The two ends of int are the values where negating or adding one overflows, which is
        // undefined behaviour in C++. The step results are thrown away because only the
        // calculation is under test.
        for (const int v : { std::numeric_limits<int>::min(), -1, 0, std::numeric_limits<int>::max() })
        {
            EXPECT_LE (p.valueText (any, v).size(), 31u);
            static_cast<void> (p.stepValue (any, v, -1));
            static_cast<void> (p.stepValue (any, v, +1));
        }
    }
}

TEST (RomParametersStringList, ConcurrentLookupsAgreeWithSerialOnes)
{
    ParameterRomFixture f;
    // The widest list has 20 strings of 24 characters, which is 3360 bits or 420 bytes, so 600
    // bytes keep the lists within varied data.
    std::vector<uint8_t> letters (600);
    for (std::size_t i = 0; i < letters.size(); ++i)
        letters[i] = static_cast<uint8_t> (0x41 + i % 23);
    f.rom.writeBytes (0xC06000, letters);

    // 24 lists over the same bytes, differing in width and shift.
    std::vector<ParameterDescriptor> lists;
    for (int i = 0; i < 24; ++i)
    {
        ParameterDescriptor d;
        d.type = 5;
        d.listAddress = 0xC06000;
        d.listShift = i % 8;
        d.listWidth = 1 + i;
        d.listCount = 16;
        lists.push_back (d);
    }

    const auto serial = f.makeParameters();
    constexpr std::size_t threadCount = 4;

    // Fresh caches, released together, so the threads build the same lists at the same time
    // (an unguarded cache shows up here under ThreadSanitizer, and as torn lists without it).
    for (int round = 0; round < 20; ++round)
    {
        const auto shared = f.makeParameters();
        // The slots exist before the threads start, and thread t writes only those from t *
        // lists.size() on. No two threads touch the same element and the vector never grows, so
        // the results need no lock.
        std::vector<std::vector<std::string>> results (threadCount * lists.size());
        // The count must equal the number of threads that arrive; with fewer arrivals they would
        // all wait for ever.
        std::latch start (threadCount);
        std::vector<std::thread> threads;
        // The lambda takes t by value because the loop changes it while the threads are already
        // running. The other captures are references, so the threads must be joined before this
        // round's variables go away.
        for (std::size_t t = 0; t < threadCount; ++t)
            threads.emplace_back ([&, t]
            {
                start.arrive_and_wait();
                for (std::size_t i = 0; i < lists.size(); ++i)
                    results[t * lists.size() + i] = shared.stringList (lists[i]);
            });
        for (auto& thread : threads)
            thread.join();

        // The results are grouped by thread, so the remainder gives the list index. The expected
        // strings come from a separate model that only this thread uses.
        for (std::size_t i = 0; i < results.size(); ++i)
            ASSERT_EQ (results[i], serial.stringList (lists[i % lists.size()])) << "round " << round << " list " << i;
    }
}
