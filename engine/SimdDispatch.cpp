#include "engine/SimdDispatch.h"

#include <atomic>

namespace zarquin
{

namespace
{
    bool detectAvx2() noexcept
    {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // Also checks that the OS saves the YMM registers; must run before the first query.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
        return false;
#endif
    }

    // Decided once at load time, so that the audio thread never runs a guarded first-time initialisation.
    const bool cpuAvx2 = detectAvx2();

    std::atomic<bool> scalarForced { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "the audio thread reads the switch");
}

bool SimdDispatch::cpuHasAvx2() noexcept { return cpuAvx2; }

void SimdDispatch::forceScalar (bool forced) noexcept { scalarForced.store (forced, std::memory_order_relaxed); }

bool SimdDispatch::isScalarForced() noexcept { return scalarForced.load (std::memory_order_relaxed); }

SimdPath SimdDispatch::activePath() noexcept
{
    return cpuAvx2 && ! isScalarForced() ? SimdPath::avx2 : SimdPath::scalar;
}

} // namespace zarquin
