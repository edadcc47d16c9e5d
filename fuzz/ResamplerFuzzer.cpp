// Arbitrary rates, buffer sizes and block lengths: prepare either rejects them or render stays in bounds.
#include "engine/Resampler.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace zarquin;
    if (size < 16)
        return 0;
    double hostRate;
    std::memcpy (&hostRate, data, 8);
    int32_t maxBlock;
    std::memcpy (&maxBlock, data + 8, 4);
    // Filter design costs tens of milliseconds: outside the usual band only the rejection paths are fuzzed.
    if (! (hostRate >= 20000.0 && hostRate <= 400000.0))
        hostRate = std::isnan (hostRate) ? hostRate : -std::abs (hostRate);
    maxBlock = maxBlock % 5000;

    static Resampler resampler;
    try
    {
        resampler.prepare (625000.0 / 21.0, hostRate, maxBlock);
    }
    catch (const std::invalid_argument&)
    {
    }

    float value = 0.0f;
    const auto source = [&] (float* left, float* right, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            left[k] = value;
            right[k] = -value;
            value += 0.01f;
        }
    };
    std::vector<float> left (4096), right (4096);
    for (std::size_t at = 12; at + 2 <= size; at += 2)
    {
        const int count = (data[at] << 4 | data[at + 1] >> 4) % 4097;
        resampler.render (source, left.data(), (data[at + 1] & 1) != 0 ? right.data() : nullptr, count);
    }
    return 0;
}
