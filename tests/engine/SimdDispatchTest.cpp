/*
 * Checks that forcing the scalar path wins over CPU detection, and lets an environment variable
 * throw the same switch during static initialization. The switch is shared by the whole program,
 * so the test puts back the state it found.
 */
#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace zarquin;

namespace
{
    // ZARQUIN_SCALAR_PATH=1 runs this whole test program on the scalar path (ctest runs it both ways).
    const bool scalarPathFromEnvironment = []
    {
        const char* value = std::getenv ("ZARQUIN_SCALAR_PATH");
        const bool forced = value != nullptr && std::strcmp (value, "1") == 0;
        if (forced)
            SimdDispatch::forceScalar (true);
        return forced;
    }();
}

TEST (SimdDispatch, ForcingTheScalarPathOverridesTheCpu)
{
    const bool before = SimdDispatch::isScalarForced();
    EXPECT_EQ (before, scalarPathFromEnvironment);

    SimdDispatch::forceScalar (true);
    EXPECT_EQ (SimdDispatch::activePath(), SimdPath::scalar);

    SimdDispatch::forceScalar (false);
    EXPECT_EQ (SimdDispatch::activePath(), SimdDispatch::cpuHasAvx2() ? SimdPath::avx2 : SimdPath::scalar);

    SimdDispatch::forceScalar (before);
    // Skipping comes last, so the checks and the restore have already run on such a CPU.
    if (! SimdDispatch::cpuHasAvx2())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA: only the scalar path runs here";
}
