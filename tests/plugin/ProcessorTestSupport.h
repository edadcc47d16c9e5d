#pragma once

#include "plugin/ZarquinAudioProcessor.h"
#include "ui/Ui.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace zarquin::test
{

/** The processor's state as a host stores it. */
inline std::vector<uint8_t> stateOf (ZarquinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

/** Hands a stored state back to the processor, as a host does. */
inline void restoreState (ZarquinAudioProcessor& p, const std::vector<uint8_t>& bytes)
{
    p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
}

/** A unit clock that stands still until a test moves it. */
struct ManualUnitClock
{
    std::shared_ptr<std::atomic<int64_t>> milliseconds = std::make_shared<std::atomic<int64_t>> (1000);

    UnitRunner::Clock clock() const
    {
        return [now = milliseconds] { return std::chrono::steady_clock::duration (std::chrono::milliseconds (now->load())); };
    }

    void advance (int64_t ms) const { milliseconds->fetch_add (ms); }
};

/** Runs f (ui::Ui&) on a runner's unit controller under its unit mutex. */
template <typename Function>
auto withUi (UnitRunner& runner, Function&& f)
{
    return runner.withUnit ([&f] (UiHandle& handle) { return f (handle.getUi()); });
}

template <typename Function>
auto withUi (ZarquinAudioProcessor& p, Function&& f)
{
    return withUi (p.getUnitRunner(), std::forward<Function> (f));
}

/** Waits (for at most 10 s) until the processor's unit thread has powered the unit on. */
inline bool waitUntilRunning (const ZarquinAudioProcessor& p)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! p.isUnitRunning())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/**
    Waits until the processor's unit runs, then stops its unit thread: from then on the test runs
    the unit's cycles itself (UnitRunner::runCycle), the only one to feed the unit and the queues.
    nullptr when the unit did not start.
*/
inline UnitRunner* takeOverUnit (ZarquinAudioProcessor& p)
{
    if (! waitUntilRunning (p))
        return nullptr;

    p.getUnitRunner().stop();
    return &p.getUnitRunner();
}

/** Runs cycles 100 ms apart until the power-on screens are gone (at most 5 s of unit time); false if they stay. */
inline bool passPowerOnScreens (UnitRunner& runner, const ManualUnitClock& clock)
{
    const auto starting = [&runner] { return withUi (runner, [] (ui::Ui& ui) { return ui.startingUp || ui.overlayCount() > 0; }); };

    for (int step = 0; step < 50 && starting(); ++step)
    {
        clock.advance (100);
        runner.runCycle();
    }

    return ! withUi (runner, [] (ui::Ui& ui) { return ui.startingUp; });
}

} // namespace zarquin::test
