// Feeds unit-UI state blobs to UnitMemory::loadState. The input is either a raw blob or, when its
// first byte is odd, a list of edits (position high, position low scaled, value) and a cut applied
// to a valid saved blob, so that the fuzzer reaches past the header and the fixed-size part.
// A rejected blob must leave the memory unchanged; an accepted one must save and load back equal.

#include "support/UnitMemoryComparison.h"
#include "support/UnitRomFixture.h"
#include "ui/UnitMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace
{
    using zarquin::ui::UnitMemory;

    struct Setup
    {
        Setup()
        {
            UnitMemory rich (fixture.rom.image());
            rich.currentTrack = 3;
            rich.selectedTracks = { 3, 5 };
            rich.pagePositions = { 1, 2, 3 };
            rich.entryPositions = { { 0x1234, 2 }, { 40, 1 } };
            rich.namedValues = { { "system.storage", { 1 } }, { "editTrackEntries", { 0, 1, 2 } } };
            validBlob = rich.saveState();
        }

        zarquin::test::UnitRomFixture fixture;
        std::vector<uint8_t> validBlob;
    };

    const Setup& setup()
    {
        static const Setup s;
        return s;
    }

    [[noreturn]] void fail (const char* what, const std::string& field)
    {
        std::fprintf (stderr, "%s: %s\n", what, field.c_str());
        std::abort();
    }

    std::vector<uint8_t> makeBlob (const uint8_t* data, std::size_t size)
    {
        if (size == 0 || (data[0] & 1) == 0)
            return std::vector<uint8_t> (data, data + size);

        auto blob = setup().validBlob;
        std::size_t i = 1;
        if (i + 1 < size)
        {
            // A cut point anywhere in the blob, or none, plus up to 255 extra bytes.
            const std::size_t cut = (std::size_t { data[i] } << 8 | data[i + 1]) * blob.size() / 0xFFFF;
            if (cut < blob.size())
                blob.resize (cut);
            else
                blob.resize (blob.size() + (data[i] & 0x0F));
            i += 2;
        }
        for (; i + 2 < size; i += 3)
        {
            if (blob.empty())
                break;
            const std::size_t position = (std::size_t { data[i] } << 8 | data[i + 1]) * blob.size() / 0x10000;
            blob[position] = data[i + 2];
        }
        return blob;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto& s = setup();
    const auto blob = makeBlob (data, size);

    UnitMemory memory (s.fixture.rom.image());
    memory.namedValues["before"] = { 9 };
    memory.noteActivity[3] = 4;
    const UnitMemory before = memory;

    if (! memory.loadState (blob))
    {
        if (const auto d = zarquin::test::firstDifference (memory, before, true); ! d.empty())
            fail ("rejected blob changed the memory", d);
        return 0;
    }

    const auto saved = memory.saveState();
    UnitMemory reloaded (s.fixture.rom.image());
    reloaded.noteActivity = memory.noteActivity;
    if (! reloaded.loadState (saved))
        fail ("saved blob was rejected", "");
    if (const auto d = zarquin::test::firstDifference (memory, reloaded, true); ! d.empty())
        fail ("saved blob loaded back different", d);
    if (reloaded.saveState() != saved)
        fail ("second save differs", "");
    return 0;
}
