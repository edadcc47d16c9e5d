#pragma once

namespace zarquin
{

/** The code a hot loop runs: the AVX2 kernel, or the portable scalar code it is checked against. */
enum class SimdPath
{
    scalar,
    avx2
};

/**
    Chooses the code path of the engine's hot loops at run time. The binaries
    need only baseline x86-64: the AVX2 kernels are compiled per function and
    run only where the CPU (and the operating system) support AVX2 and FMA.

    The scalar path can be forced, so that tests and benchmarks can run and
    compare both on one machine. Every call is lock-free and may be made from
    any thread; render calls read the path once per stretch or block.
*/
class SimdDispatch
{
public:
    /** True when this CPU can run the AVX2 kernels (AVX2 and FMA, YMM state saved by the OS). */
    static bool cpuHasAvx2() noexcept;

    /** Forces the scalar path (true), or lets the CPU decide again (false). */
    static void forceScalar (bool forced) noexcept;

    static bool isScalarForced() noexcept;

    /** The path render calls take now. */
    static SimdPath activePath() noexcept;
};

/** Forces the scalar path (or lets the CPU decide) for a scope, then puts the switch back as it was. */
class ScopedScalarPath
{
public:
    explicit ScopedScalarPath (bool scalar) noexcept : before (SimdDispatch::isScalarForced()) { SimdDispatch::forceScalar (scalar); }
    ~ScopedScalarPath() { SimdDispatch::forceScalar (before); }

    ScopedScalarPath (const ScopedScalarPath&) = delete;
    ScopedScalarPath& operator= (const ScopedScalarPath&) = delete;

private:
    bool before;
};

} // namespace zarquin
