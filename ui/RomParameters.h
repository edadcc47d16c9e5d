#pragma once

#include "engine/RomReader.h"
#include "ui/ParameterDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zarquin::ui
{

/** The 256-byte display table T through which several types show (and step) their values. */
constexpr uint32_t displayTableAddress = 0xC1BCA5;
constexpr int displayTableSize = 256;

/** The twelve note letters, one byte each, starting with the letter of note 21. */
constexpr uint32_t noteLetterTableAddress = 0xC060E6;

/** Descriptors whose value text or field differs from their type's rule. */
constexpr uint32_t highLimitTextDescriptor = 0xC07166;   ///< the high limit shows a ROM text
constexpr uint32_t highLimitTextAddress = 0xC05D1B;
constexpr uint32_t suffixAboveTwelveDescriptor = 0xC06E5A; ///< values above 12 show v - 12 and "H"
constexpr uint32_t zoneTextDescriptor = 0xC0728E;        ///< the low limit shows "ZONE"
constexpr uint32_t lowLimitTextDescriptor = 0xC0710E;    ///< the low limit shows a ROM text
constexpr uint32_t lowLimitTextAddress = 0xC05D21;
constexpr uint32_t comparisonPrefixDescriptor = 0xC072BE; ///< type 27 with "<=" / "> " in front
constexpr uint32_t fiveBitListDescriptor = 0xC07AB0;     ///< type 5 kept in bits 0-4 only

/**
    The ROM parameter model: decodes the program ROM's parameter descriptors,
    moves values in and out of the memory bytes they live in, steps them
    within their limits, gives defaults and formats the LCD text of a value.

    It reads the image only through a bounded RomReader, so any image (short,
    empty, hostile) gives odd values but never an out-of-range access; the
    image must outlive this object. ROM texts (descriptor names and the few
    special value texts) come from the text reader given at construction,
    normally readRomText on the same image; without one they are empty.

    String lists are unpacked once per object and cached; the cache is guarded
    by a mutex, so the const methods may be called from several threads. Two
    objects never share cached lists, even on the same image. Not copyable
    (the cache belongs to one image); movable.
*/
class RomParameters
{
public:
    /** Returns the ROM text at a unit address as a display byte stream. */
    using TextReader = std::function<std::string (uint32_t unitAddress)>;

    explicit RomParameters (std::span<const uint8_t> programRom, TextReader readText = {});
    ~RomParameters();

    RomParameters (RomParameters&&) noexcept;
    RomParameters& operator= (RomParameters&&) noexcept;
    RomParameters (const RomParameters&) = delete;
    RomParameters& operator= (const RomParameters&) = delete;

    /** The full descriptor at a unit address: readDescriptor plus the name text and the byte 4 flags. */
    ParameterDescriptor describe (uint32_t address) const;

    /** The record's identifier, limits, list reference, type, layout and name address; no name, no flags. */
    ParameterDescriptor readDescriptor (uint32_t address) const;

    /** Takes the descriptor's value out of its memory byte (sign-extended for the signed fields). */
    static int extractValue (const ParameterDescriptor& descriptor, uint8_t memoryByte) noexcept;

    /** Puts a value into the descriptor's bits of a memory byte, keeping the other bits. */
    static uint8_t insertValue (const ParameterDescriptor& descriptor, uint8_t oldByte, int value) noexcept;

    /** The value one step up (delta > 0) or down (delta < 0) within the limits; never wraps. */
    int stepValue (const ParameterDescriptor& descriptor, int value, int delta) const;

    /** Kind 1: the high limit; kind 2: the low limit; any other kind the middle, low + (high - low + 1) / 2. */
    static int defaultValue (const ParameterDescriptor& descriptor, int kind) noexcept;
    static int defaultValue (int low, int high, int kind) noexcept;

    /** The LCD text of a value (a display byte stream when it comes from a ROM text). */
    std::string valueText (const ParameterDescriptor& descriptor, int value) const;

    /** How many LCD cells to blank before the value text is written. */
    static int clearCells (const ParameterDescriptor& descriptor, int value) noexcept;

    /** The value names of a string-list descriptor: listCount + 4 strings, untrimmed. */
    std::vector<std::string> stringList (const ParameterDescriptor& descriptor) const;

    /** Three characters: letter, octave digit, "#" or space; the note is clamped to 21..108. */
    std::string noteName (int note) const;

    /** Right-aligned, zero-filled decimal of width characters; excess leading digits dropped, v <= 0 gives zeros. */
    static std::string zeroPadded (int64_t value, int width);

    /** Sign ("-" or "+") and the last two digits of T[|v| as an unsigned byte]. */
    std::string tableText (int value) const;

    /** T[index]; the byte at displayTableAddress + index, 0 outside the image. */
    uint8_t displayTable (int64_t index) const noexcept;

    /** The reader of the image this model was built on. */
    const RomReader& rom() const noexcept { return reader; }

private:
    struct ListKey;
    struct ListCache;

    static ListKey listKeyOf (const ParameterDescriptor& descriptor) noexcept;
    std::vector<std::string> unpackList (const ListKey& key) const;
    const std::vector<std::string>& cachedList (const ListKey& key) const;  // caller holds cache->lock
    std::string listEntry (const ParameterDescriptor& descriptor, int index) const;
    std::string romText (uint32_t address) const;

    RomReader reader;
    TextReader readText;
    std::unique_ptr<ListCache> cache;
};

} // namespace zarquin::ui
