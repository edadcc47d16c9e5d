/*
 * Checks the CRC-32 against the standard check value for the digits 1 to 9, against zero for empty
 * input, and against zlib on whole synthetic ROM files.
 */
#include "plugin/core/Crc32.h"

#include "support/SyntheticRomSet.h"

#include <gtest/gtest.h>

#include <string_view>

TEST (Crc32, CheckValueAndEmpty)
{
    constexpr std::string_view check = "123456789";
    EXPECT_EQ (zarquin::crc32 ({ reinterpret_cast<const uint8_t*> (check.data()), check.size() }), 0xCBF43926u);
    EXPECT_EQ (zarquin::crc32 ({}), 0u);
}

TEST (Crc32, EqualsZlibOnTheSyntheticRomFiles)
{
    const zarquin::test::SyntheticRomSet set;

    for (const auto& file : set.files)
        EXPECT_EQ (zarquin::crc32 (file), zarquin::test::SyntheticRomSet::zlibCrc (file));
}
