/*
 * Decodes parameter descriptors from the program ROM and turns the stored bytes they describe into
 * values and LCD text. A descriptor read by describe drives the rest: extractValue and insertValue
 * move a value out of and into its bits of a memory byte, stepValue changes it within its limits,
 * and valueText formats it by type. String lists are packed as 7-bit characters, so they are
 * unpacked once per list and kept in a cache behind a lock, which lets the const methods fill it.
 * Texts at ROM addresses come through the text reader given at construction.
 */
#include "ui/RomParameters.h"

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

namespace zarquin::ui
{

namespace
{
    constexpr uint8_t indirectMarkerT = 't';
    constexpr uint8_t indirectMarkerU = 'u';
    constexpr uint8_t typeMask = 0x1F;
    constexpr uint8_t fullRedrawBit = 0x20;
    constexpr uint8_t cursorSkipBit = 0x40;
    constexpr uint8_t nameOnlyBit = 0x80;
    constexpr char stringTerminator = 31;
    // Strings unpacked beyond the list's count, so an index up to count + 3 still gives text from
    // the ROM instead of blanks.
    constexpr int extraListStrings = 4;
    constexpr int maxListShift = 7;
    constexpr int maxListWidth = 31;
    constexpr int maxListCount = 255;

    /** Types that step between signed limits: 1, 3, 12, 13, 23, 24, 27. */
    constexpr uint32_t signedTypeMask = 0x980300A;

    /** Bit k set: note k semitones above the first letter of the table is a sharp. */
    constexpr uint32_t sharpNoteMask = 0xA52;

    constexpr int lowestNote = 21;
    constexpr int highestNote = 108;

    /** The bits of the memory byte that hold a value, and whether they are sign-extended. */
    struct Field
    {
        uint8_t mask;
        int shift;
        bool isSigned;
    };

    // Extraction and insertion both take their bits from here, so they cannot disagree about a
    // type's place in the byte. The mask must be one unbroken run of bits starting at the shift,
    // because extractValue derives the sign bit from the number of mask bits.
    Field fieldOf (const ParameterDescriptor& d) noexcept
    {
        switch (d.type)
        {
            case 1: case 3: case 12: case 13:   return { 0xFF, 0, true };
            case 2: case 14: case 28:           return { 0x7F, 0, false };
            case 5:                             return { uint8_t (d.address == fiveBitListDescriptor ? 0x1F : 0xFF), 0, false };
            // A high limit below 16 marks a value that shares its byte: only the low four bits
            // belong to it.
            case 7:                             return { uint8_t (d.high < 16 ? 0x0F : 0x7F), 0, false };
            case 8: case 22: case 26:           return { 0x0F, 0, false };
            case 24:                            return { 0x0F, 0, true };
            case 9: case 21: case 25:           return { 0xF0, 4, false };
            case 23: case 27:                   return { 0xF0, 4, true };
            case 10:                            return { 0xE0, 5, false };
            case 15:                            return { 0x80, 7, false };
            case 19:                            return { 0x30, 4, false };
            case 20:                            return { 0xC0, 6, false };
            case 30:                            return { 0x3F, 0, false };
            default:                            return { 0xFF, 0, false };
        }
    }

    bool isSignedType (uint8_t type) noexcept
    {
        return type < 32 && ((signedTypeMask >> type) & 1u) != 0;
    }

    bool isStringListType (uint8_t type) noexcept
    {
        return type == 5 || type == 8 || type == 9 || type == 15 || type == 19 || type == 20;
    }

    /** The low 8 bits of a value read as a two's-complement byte. */
    int asSignedByte (int64_t v) noexcept { return static_cast<int8_t> (static_cast<uint8_t> (v & 0xFF)); }

    /** The low 8 bits of a value read as an unsigned byte. */
    int asUnsignedByte (int64_t v) noexcept { return static_cast<int> (v & 0xFF); }

    int64_t magnitude (int64_t v) noexcept { return v < 0 ? -v : v; }

    /** Number of digits a value text gets from the high limit read as an unsigned byte. */
    int digitCount (const ParameterDescriptor& d) noexcept
    {
        const auto high = asUnsignedByte (d.high);
        return high < 10 ? 1 : (high < 100 ? 2 : 3);
    }

    char signOf (int64_t v) noexcept { return v < 0 ? '-' : '+'; }

    /** A prefix followed by a number text; built by appending (gcc 12 misreports operator+ here). */
    std::string joined (std::string_view prefix, const std::string& number)
    {
        std::string text (prefix);
        text += number;
        return text;
    }
}

/** What a string list is unpacked from, each field bounded to what a list record can hold. */
struct RomParameters::ListKey
{
    uint32_t address;
    int32_t shift;
    int32_t width;
    int32_t count;

    bool operator< (const ListKey& other) const noexcept
    {
        return std::tie (address, shift, width, count) < std::tie (other.address, other.shift, other.width, other.count);
    }
};

// Held through a pointer because a mutex cannot be moved, while RomParameters can. A moved-from
// object has no cache, which is why stringList and listEntry test for null and then unpack
// directly.
struct RomParameters::ListCache
{
    std::mutex lock;
    std::map<ListKey, std::vector<std::string>> lists;
};

RomParameters::RomParameters (std::span<const uint8_t> programRom, TextReader textReader)
    : reader (programRom), readText (std::move (textReader)), cache (std::make_unique<ListCache>())
{
}

// Defaulted here, where ListCache is a complete type, as the unique_ptr needs in order to delete
// it.
RomParameters::~RomParameters() = default;
RomParameters::RomParameters (RomParameters&&) noexcept = default;
RomParameters& RomParameters::operator= (RomParameters&&) noexcept = default;

ParameterDescriptor RomParameters::readDescriptor (uint32_t address) const
{
    uint8_t b[8];
    // The address is widened first, so a record near the top of the 32-bit range does not wrap
    // around to address 0.
    for (uint32_t i = 0; i < 8; ++i)
        b[i] = reader.byteAt (uint64_t { address } + i);

    ParameterDescriptor d;
    d.address = address;
    d.id = (int32_t { b[0] } << 7) | (b[1] >> 1);

    // Byte 2 does double duty: 't' (0x74) or 'u' (0x75) marks a list and is also the high byte of
    // the list record's offset. These records therefore lie 0x7400 to 0x75FF above the ROM base,
    // and a plain descriptor cannot have 0x74 or 0x75 as its low limit.
    if (b[2] == indirectMarkerT || b[2] == indirectMarkerU)
    {
        const uint32_t record = romBaseAddress + ((uint32_t { b[2] } << 8) | b[3]);
        const auto format = reader.byteAt (record + 2);
        d.indirect = true;
        d.listAddress = romBaseAddress + reader.wordAt (record);
        // The top three bits are the shift and the low five the width: 0x6A gives shift 3 and
        // width 10.
        d.listShift = format >> 5;
        d.listWidth = format & 0x1F;
        d.listCount = reader.byteAt (record + 3);
        d.low = 0;
        d.high = d.listCount - 1;
    }
    else
    {
        d.low = static_cast<int8_t> (b[2]);
        d.high = b[3];
    }

    d.type = b[4] & typeMask;
    d.layout = b[5];

    const uint32_t nameOffset = (uint32_t { b[6] } << 8) | b[7];
    d.nameAddress = nameOffset != 0 ? romBaseAddress + nameOffset : 0;
    return d;
}

ParameterDescriptor RomParameters::describe (uint32_t address) const
{
    auto d = readDescriptor (address);
    // Byte 4 is read again because readDescriptor keeps only its type bits.
    const auto flags = reader.byteAt (uint64_t { address } + 4);
    d.fullRedraw = (flags & fullRedrawBit) != 0;
    d.cursorSkip = (flags & cursorSkipBit) != 0;
    d.nameOnly = (flags & nameOnlyBit) != 0;

    if (d.nameAddress != 0)
        d.name = romText (d.nameAddress);

    return d;
}

int RomParameters::extractValue (const ParameterDescriptor& descriptor, uint8_t memoryByte) noexcept
{
    const auto field = fieldOf (descriptor);
    const int raw = (memoryByte & field.mask) >> field.shift;

    if (! field.isSigned)
        return raw;

    // Sign extension by hand for fields narrower than a byte. Type 24 with byte 0x3D: raw is 13,
    // the sign bit is 8, so the result is 13 - 16 = -3.
    const int bits = std::popcount (field.mask);
    const int signBit = 1 << (bits - 1);
    return (raw & signBit) != 0 ? raw - (1 << bits) : raw;
}

uint8_t RomParameters::insertValue (const ParameterDescriptor& descriptor, uint8_t oldByte, int value) noexcept
{
    const auto field = fieldOf (descriptor);
    // The unsigned cast makes shifting a negative value well defined. Type 23 with old byte 0x35
    // and value -2 gives 0xE5: the upper half is replaced, the lower kept. A value too large for
    // the field loses its upper bits and is not clamped.
    const auto placed = static_cast<uint32_t> (value) << field.shift;
    return static_cast<uint8_t> ((oldByte & ~field.mask) | (placed & field.mask));
}

int RomParameters::stepValue (const ParameterDescriptor& descriptor, int value, int delta) const
{
    int64_t v = value;
    const auto type = descriptor.type;

    // Neighbouring values that look the same on the LCD are skipped. The table is only
    // consulted inside its 256 bytes, and a skip never leaves the field's range: reading
    // the byte before the table could otherwise turn a step down from 0 into a wrap-around.
    const auto inTable = [] (int64_t i) { return i >= 0 && i < displayTableSize; };

    if (type == 2 || (type == 3 && v >= 0))
    {
        const int64_t next = v + delta;
        const int64_t fieldTop = 127;

        // A skip only moves to the neighbour; the normal step below still follows. If entries 10
        // and 11 look the same, stepping up from 10 first goes to 11 and then to 12.
        if (! (delta > 0 && v == 127) && inTable (v) && inTable (next) && next <= fieldTop
            && displayTable (next) == displayTable (v))
            v = next;
    }
    else if (type == 3)
    {
        // Negative values look up their magnitude, which shrinks as the value rises, so delta is
        // subtracted. From -5 with delta 1 the neighbour is 4; if both look the same, v becomes -4
        // here and -3 after the step.
        const int64_t m = asUnsignedByte (-v);
        const int64_t next = m - delta;

        // A magnitude of 128 is allowed because -128 is the lowest signed byte.
        if (inTable (next) && next <= 128 && displayTable (next) == displayTable (m))
            v = asSignedByte (-next);
        else
            v = asSignedByte (-m);
    }

    const int64_t high = asUnsignedByte (descriptor.high);

    if (isSignedType (type))
    {
        const int64_t low = descriptor.low;

        // Only the sign of delta counts from here on, so the step is always by one. A value at or
        // beyond the limit in the direction of the step ends on that limit.
        if (delta < 0)
            v = v > low ? v - 1 : low;
        else if (delta > 0)
            v = v < high ? v + 1 : high;

        return asSignedByte (v);
    }

    // The low limit was sign-extended when decoded, so it is turned back into a byte: -16 stands
    // for 240 here.
    const int64_t low = asUnsignedByte (descriptor.low);
    v = asUnsignedByte (v);

    if (delta < 0 && v > low)
        --v;
    else if (delta > 0 && v < high)
        ++v;

    return static_cast<int> (v);
}

int RomParameters::defaultValue (const ParameterDescriptor& descriptor, int kind) noexcept
{
    return defaultValue (descriptor.low, descriptor.high, kind);
}

int RomParameters::defaultValue (int low, int high, int kind) noexcept
{
    if (kind == 1)
        return high;

    if (kind == 2)
        return low;

    // The middle of the range, rounded up when two values share it: 0..127 gives 64 and -64..63
    // gives 0. The 64-bit sum keeps extreme limits from overflowing.
    return static_cast<int> (int64_t { low } + (int64_t { high } - low + 1) / 2);
}

std::string RomParameters::zeroPadded (int64_t value, int width)
{
    std::string text (static_cast<std::size_t> (std::max (width, 0)), '0');

    // Digits are written from the right, and those that do not fit are lost: 7 with width 3 gives
    // 007, 123 with width 2 gives 23. Zero and negative values give only zeros, so callers add the
    // sign themselves.
    for (auto pos = text.size(); value > 0 && pos > 0; value /= 10)
        text[--pos] = static_cast<char> ('0' + value % 10);

    return text;
}

uint8_t RomParameters::displayTable (int64_t index) const noexcept
{
    // An index reaching below the image base reads 0, like any byte outside the image.
    return index < -int64_t { displayTableAddress }
             ? uint8_t { 0 }
             : reader.byteAt (static_cast<uint64_t> (int64_t { displayTableAddress } + index));
}

std::string RomParameters::tableText (int value) const
{
    // The sign comes from the value and the digits from the table entry for its magnitude. Only
    // tens and units are shown, so the text is always three characters long.
    const int n = displayTable (asUnsignedByte (magnitude (value)));
    std::string text (1, signOf (value));
    text += static_cast<char> ('0' + n / 10 % 10);
    text += static_cast<char> ('0' + n % 10);
    return text;
}

std::string RomParameters::noteName (int note) const
{
    note = std::clamp (note, lowestNote, highestNote);
    const int k = (note - lowestNote) % 12;

    std::string text;
    text += static_cast<char> (reader.byteAt (noteLetterTableAddress + static_cast<uint32_t> (k)));
    // Note 61 gives k = 4 and (61 - 12) / 12 = 4, so the text is the letter at table place 4, then
    // 4, then #. A space replaces the sharp on other notes, which keeps the width at three.
    text += static_cast<char> ('0' + (note - 12) / 12);
    text += ((sharpNoteMask >> k) & 1u) != 0 ? '#' : ' ';
    return text;
}

std::string RomParameters::valueText (const ParameterDescriptor& d, int value) const
{
    const int64_t v = value;
    const int w = digitCount (d);

    switch (d.type)
    {
        case 0: case 14: case 30:
            if (d.address == highLimitTextDescriptor && v == d.high)
                return romText (highLimitTextAddress);
            // With a high limit of 24, the value 15 shows as 03H.
            if (d.address == suffixAboveTwelveDescriptor && v > 12)
                return zeroPadded (v - 12, w) += 'H';
            return zeroPadded (v, w);

        case 1: case 12: case 13:
        {
            const char sign = signOf (v);
            return joined (std::string_view (&sign, 1), zeroPadded (magnitude (v), w));
        }

        case 2:
            return zeroPadded (displayTable (v), 2);

        case 3:
            if (d.address == zoneTextDescriptor && v == d.low)
                return "ZONE";
            if (d.address == lowLimitTextDescriptor && v == d.low)
                return romText (lowLimitTextAddress);
            return tableText (value);

        case 6:
            return noteName (value);

        case 7:
            // Stored from 0 but shown from 1.
            return zeroPadded (v + 1, w);

        case 21: case 22:
            // Spreads a four-bit value over the table's first 128 entries: 0 looks up 0, and 15
            // looks up 120 + 7 = 127.
            return zeroPadded (displayTable (8 * v + v / 2), 2);

        case 23: case 24:
            // Scales a small signed value to table range: 7 looks up entry 126, and -3 looks up 54
            // and gets a minus sign.
            return tableText (asSignedByte (18 * v));

        case 25:
            // The same spreading as for types 21 and 22, but the number itself is shown: 5 gives
            // 042.
            return zeroPadded (8 * v + v / 2, 3);

        case 26:
            return zeroPadded (v, 2);

        case 27:
        {
            const int64_t e = magnitude (asSignedByte (v * 16));
            // The mask rounds down to a multiple of 4. Value 3 gives 48, then 48 + 6 = 54, shown
            // as 052; the prefix makes it +052, or > 052 for the comparison descriptor.
            const int64_t number = (e + e / 8) & 0x7C;
            const char* prefix = d.address == comparisonPrefixDescriptor ? (v < 0 ? "<=" : "> ")
                                                                         : (v < 0 ? "-" : "+");
            return joined (prefix, zeroPadded (number, 3));
        }

        default:
            break;
    }

    // Types 5 and 8, among others, reach this point through the default case; a type with neither
    // a format nor a list shows as empty text.
    if (isStringListType (d.type))
        return listEntry (d, value);

    return {};
}

int RomParameters::clearCells (const ParameterDescriptor& d, int value) noexcept
{
    // Follows the special cases of valueText: the count is 0 while the special text or the H
    // suffix is shown, and fixed otherwise. A change to those conditions there has to be made here
    // too.
    switch (d.address)
    {
        case suffixAboveTwelveDescriptor:      return value < 13 ? 3 : 0;
        case lowLimitTextDescriptor:    return value == d.low ? 0 : 7;
        case highLimitTextDescriptor:   return value == d.high ? 0 : 5;
        case zoneTextDescriptor:        return value == d.low ? 0 : 4;
        default:                        return 0;
    }
}

// Clamping gives unpackList a shift, width and count it can use even when a descriptor was not
// filled by readDescriptor.
RomParameters::ListKey RomParameters::listKeyOf (const ParameterDescriptor& d) noexcept
{
    // The width belongs in the key: two lists may share start and count but not width.
    return { d.listAddress,
             std::clamp (d.listShift, 0, maxListShift),
             std::clamp (d.listWidth, 0, maxListWidth),
             std::clamp (d.listCount, 0, maxListCount) };
}

std::vector<std::string> RomParameters::unpackList (const ListKey& key) const
{
    std::vector<std::string> strings;
    strings.reserve (static_cast<std::size_t> (key.count + extraListStrings));

    // Walks a bit stream in which eight characters take seven bytes. The shift s says how many low
    // bits of the byte at a are still unread after the current character; both advance by one per
    // character.
    uint64_t a = key.address;
    int s = key.shift;
    const auto width = static_cast<std::size_t> (key.width);

    for (int i = 0; i < key.count + extraListStrings; ++i)
    {
        std::string text;

        while (text.size() < width)
        {
            char c;

            if (s == 0 || s == 8)
            {
                // After shift 7, the next character is the low seven bits of the byte just passed,
                // so the address steps back. The increments below then leave it where it was, with
                // a shift of 1.
                s = 0;
                --a;
                c = static_cast<char> (reader.byteAt (a) & 0x7F);
            }
            else
            {
                // Joins the low bits of the previous byte to the high bits of this one. With s =
                // 3, two bits come from the previous byte and five from this one.
                const auto pair = (static_cast<unsigned> (reader.byteAt (a - 1)) << (8 - s)) | (reader.byteAt (a) >> s);
                c = static_cast<char> (pair & 0x7F);
            }

            ++a;

            // Ends a string shorter than the width; the terminator is not stored, and the next
            // string starts with the shift this one had. A string that fills the width ends
            // without a terminator being read.
            if (c == stringTerminator)
                break;

            text += c;
            ++s;
        }

        strings.push_back (std::move (text));
    }

    return strings;
}

// The caller must hold the cache's lock. The reference stays good when other lists are added,
// because inserting into a map does not move its elements.
const std::vector<std::string>& RomParameters::cachedList (const ListKey& key) const
{
    auto found = cache->lists.find (key);

    if (found == cache->lists.end())
        found = cache->lists.emplace (key, unpackList (key)).first;

    return found->second;
}

std::vector<std::string> RomParameters::stringList (const ParameterDescriptor& descriptor) const
{
    const auto key = listKeyOf (descriptor);

    if (cache == nullptr)
        return unpackList (key);

    const std::lock_guard<std::mutex> guard (cache->lock);
    // The copy returned to the caller is made before the guard releases the lock.
    return cachedList (key);
}

std::string RomParameters::listEntry (const ParameterDescriptor& descriptor, int index) const
{
    const auto key = listKeyOf (descriptor);

    const auto pick = [&] (const std::vector<std::string>& strings)
    {
        // Out-of-list values show as blanks of the list's width.
        return index >= 0 && static_cast<std::size_t> (index) < strings.size()
                 ? strings[static_cast<std::size_t> (index)]
                 : std::string (static_cast<std::size_t> (key.width), ' ');
    };

    if (cache == nullptr)
        return pick (unpackList (key));

    const std::lock_guard<std::mutex> guard (cache->lock);
    return pick (cachedList (key));
}

std::string RomParameters::romText (uint32_t address) const
{
    // Without a text reader, each ROM text is empty, including descriptor names.
    return readText ? readText (address) : std::string();
}

} // namespace zarquin::ui
