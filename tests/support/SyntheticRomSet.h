#pragma once

#include "SyntheticRom.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zarquin::test
{

/**
    The four files of a synthetic ROM set (program ROM halves from `SyntheticProgramRom`, two
    wave ROMs from `SyntheticWaveRom`), with helpers that write them and the checksum file the
    loader reads. Checksums come from zlib, independent of the code under test. Header-only so
    that only the programs that use it link zlib.
*/
struct SyntheticRomSet
{
    static constexpr std::array<const char*, 4> canonicalNames {
        "zarquin-102-upper.bin", "zarquin-102-lower.bin", "vohrn-u25.bin", "vohrn-u26.bin"
    };

    std::array<std::vector<uint8_t>, 4> files;
    std::vector<uint8_t> programImage;

    SyntheticRomSet()
    {
        SyntheticProgramRom program;
        program.writeText (0xC00000, "ZQ SYNTHETIC SET", false);
        program.write32 (0xC1FFFC, 0x01020304);
        programImage = program.image();
        files[0] = program.upperHalf();
        files[1] = program.lowerHalf();

        SyntheticWaveRom u25, u26;
        u25.writeRamp (0, SyntheticWaveRom::size);
        u26.writeSine (0, SyntheticWaveRom::size, 64.0);
        files[2] = u25.image();
        files[3] = u26.image();
    }

    static uint32_t zlibCrc (const std::vector<uint8_t>& bytes)
    {
        return static_cast<uint32_t> (::crc32 (::crc32 (0L, Z_NULL, 0), bytes.data(), static_cast<uInt> (bytes.size())));
    }

    /** The checksum file's text: "<name> <crc in hex>" per line. */
    std::string checksumText() const
    {
        std::string text = "# synthetic set\n";

        for (std::size_t i = 0; i < files.size(); ++i)
        {
            char line[80];
            std::snprintf (line, sizeof line, "%s %08x\n", canonicalNames[i], zlibCrc (files[i]));
            text += line;
        }

        return text;
    }

    /** Writes the checksum file into the instrument's folder (created when missing). */
    void writeChecksumFile (const std::filesystem::path& instrumentFolder, const std::string& text) const
    {
        std::filesystem::create_directories (instrumentFolder);
        std::ofstream (instrumentFolder / "rom-checksums.txt", std::ios::binary) << text;
    }

    void writeChecksumFile (const std::filesystem::path& instrumentFolder) const
    {
        writeChecksumFile (instrumentFolder, checksumText());
    }

    static void writeFile (const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories (file.parent_path());
        std::ofstream out (file, std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    }

    /** Writes slot i's file as folder / names[i]. */
    void writeFiles (const std::filesystem::path& folder, const std::array<std::string, 4>& names) const
    {
        for (std::size_t i = 0; i < files.size(); ++i)
            writeFile (folder / names[i], files[i]);
    }

    void writeCanonicalFiles (const std::filesystem::path& folder) const
    {
        writeFiles (folder, { canonicalNames[0], canonicalNames[1], canonicalNames[2], canonicalNames[3] });
    }
};

} // namespace zarquin::test
