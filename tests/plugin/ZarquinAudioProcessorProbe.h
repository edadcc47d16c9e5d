#pragma once

#include "plugin/ZarquinAudioProcessor.h"
#include "ui/Ui.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using zarquin::ZarquinAudioProcessor;

/**
    Reaches into a processor for tests: its engine, queues and unit thread. Whatever a test does
    as the producer of a queue it does only after stopUnit, so each queue keeps one producer.
*/
struct ZarquinAudioProcessorProbe
{
    static zarquin::SoundEngine& engine (ZarquinAudioProcessor& p) { return *p.engine; }

    static void stopUnit (ZarquinAudioProcessor& p) { p.stopUnitThread(); }

    static bool pushGlobal (ZarquinAudioProcessor& p, const zarquin::GlobalRecord& r) { return p.globalQueue.push (r); }
    static bool pushTrack (ZarquinAudioProcessor& p, const zarquin::TrackRecord& r) { return p.trackQueue.push (r); }
    static int tracksWaiting (ZarquinAudioProcessor& p) { return p.trackQueue.getNumReady(); }
    static int globalsWaiting (ZarquinAudioProcessor& p) { return p.globalQueue.getNumReady(); }
    static void setPanicCount (ZarquinAudioProcessor& p, int32_t count) { p.panicCount.store (count); }

    static std::size_t panelEventsWaiting (ZarquinAudioProcessor& p)
    {
        const juce::SpinLock::ScopedLockType lock (p.panelLock);
        return p.panelEvents.size();
    }

    /** Takes every byte waiting in the MIDI ring (as its consumer: only while the unit is stopped). */
    static std::vector<uint8_t> takeRing (ZarquinAudioProcessor& p)
    {
        std::vector<uint8_t> bytes;
        p.midiRing.readAll ([&] (const uint8_t* data, int size) { bytes.insert (bytes.end(), data, data + size); });
        return bytes;
    }

    /** Runs f on the unit controller under the unit mutex. */
    template <typename F>
    static auto withUi (ZarquinAudioProcessor& p, F&& f)
    {
        const std::lock_guard<std::mutex> lock (p.unitMutex);
        return f (p.uiHandle->getUi());
    }

    static uint64_t cycles (const ZarquinAudioProcessor& p) { return p.unitCycles.load(); }
    static int unitThreadsAlive (const ZarquinAudioProcessor& p) { return p.unitThreadsAlive.load(); }

    /** Waits (for at most 10 s) until the unit runs. */
    static bool waitUntilRunning (const ZarquinAudioProcessor& p)
    {
        return waitFor ([&] { return p.isUnitRunning(); });
    }

    /** Waits until n more cycles have finished, so that at least n - 1 whole cycles ran after the call. */
    static bool waitForCycles (const ZarquinAudioProcessor& p, uint64_t n)
    {
        const auto target = cycles (p) + n;
        return waitFor ([&] { return cycles (p) >= target; });
    }

    template <typename Condition>
    static bool waitFor (Condition&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }
};

/** A clock that stands still until a test moves it. */
struct ManualUnitClock
{
    std::shared_ptr<std::atomic<int64_t>> milliseconds = std::make_shared<std::atomic<int64_t>> (1000);

    ZarquinAudioProcessor::UnitClock clock() const
    {
        return [now = milliseconds] { return std::chrono::steady_clock::duration (std::chrono::milliseconds (now->load())); };
    }

    void advance (int64_t ms) const { milliseconds->fetch_add (ms); }
};
