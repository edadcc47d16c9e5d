/*
 * Runs an audio thread, a panel thread, two state threads and a file thread against one processor
 * for three seconds. The main thread meanwhile samples how many unit threads are alive. A shared
 * flag then ends the loops, all threads are joined, and the counters show whether each kind of
 * work kept moving. Random generators are local to their thread and have fixed seeds, so each
 * draws the same sequence in every run, though the interleaving differs.
 */
#include "plugin/ZarquinAudioProcessor.h"

#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

using zarquin::ZarquinAudioProcessor;

// Every thread a host may use at once, for a bounded time, meant to run under ThreadSanitizer
// (and under ASan and UBSan): no report, no stall, never two unit threads.
namespace
{
    // Mixes complete, cut-off and oversized messages. Of the ten kinds, 0 to 3 have their own case
    // and the other six share the default.
    std::vector<uint8_t> randomEvent (std::mt19937& random)
    {
        std::uniform_int_distribution<int> byte (0, 127), kind (0, 9);
        const auto data = [&] { return static_cast<uint8_t> (byte (random)); };

        switch (kind (random))
        {
            case 0:
            {
                // A SysEx dump of some size, sometimes without its end.
                std::vector<uint8_t> sysEx { 0xF0, 0x43 };
                const auto length = std::uniform_int_distribution<int> (0, 3000) (random);
                for (int i = 0; i < length; ++i)
                    sysEx.push_back (data());
                // A fresh draw from 0 to 9: values 0 and 1 leave out the end byte, so about one
                // dump in five stays open.
                if (kind (random) > 1)
                    sysEx.push_back (0xF7);
                return sysEx;
            }
            case 1: return { 0xF8 };
            case 2: return { static_cast<uint8_t> (0xC0 | (data() & 15)), data() };
            case 3: return { static_cast<uint8_t> (0x90 | (data() & 15)), data() };     // short
            // The mask clears bit 4, so the status is 0x80, 0xA0, 0xC0 or 0xE0 plus a channel: a
            // draw of 0x75 becomes 0x65 and gives 0xE5.
            default: return { static_cast<uint8_t> (0x80 | (byte (random) & 0x6F)), data(), data() };
        }
    }
}

TEST (ZarquinAudioProcessorStress, HostThreadsAtOnceLeaveOneUnitThreadAndNoStall)
{
    zarquin::test::TemporaryHome home;
    zarquin::test::PlayableRomSet roms;
    roms.install (home.applicationData());
    const auto folder = juce::File (juce::String (home.path().string()));

    auto processor = std::make_unique<ZarquinAudioProcessor>();
    ASSERT_TRUE (processor->romsLoaded.load());
    // The block size given here is the upper bound for the audio thread, which draws 0 to 1024
    // samples per block.
    processor->prepareToPlay (48000.0, 1024);

    std::atomic<bool> stop { false };
    std::atomic<int> mostUnitThreads { 0 };
    std::atomic<int> blocks { 0 }, restores { 0 }, sysExFiles { 0 };
    auto& p = *processor;

    std::vector<std::thread> threads;

    threads.emplace_back ([&]
    {
        std::mt19937 random (1);
        juce::AudioBuffer<float> buffer (2, 1024);
        while (! stop)
        {
            const auto samples = std::uniform_int_distribution<int> (0, 1024) (random);
            // The last argument lets JUCE keep its allocation when the size changes, so the loop
            // does not go to the heap for every block.
            buffer.setSize (2, samples, false, false, true);
            juce::MidiBuffer midi;
            const auto events = std::uniform_int_distribution<int> (0, 6) (random);
            for (int e = 0; e < events; ++e)
            {
                const auto bytes = randomEvent (random);
                // An empty block would give an upper bound of -1, below the lower one, which the
                // distribution does not allow; max keeps it at 0.
                midi.addEvent (bytes.data(), static_cast<int> (bytes.size()),
                               std::uniform_int_distribution<int> (0, std::max (samples - 1, 0)) (random));
            }
            p.processBlock (buffer, midi);
            ++blocks;
        }
    });

    threads.emplace_back ([&]
    {
        std::mt19937 random (2);
        while (! stop)
        {
            // The range reaches below zero and above 255, so numbers that match no panel control
            // are posted as well.
            p.postPanelEvent (std::uniform_int_distribution<int> (-2, 260) (random), random() % 2 == 0);
            p.getDisplaySnapshot();
            p.outputGain.store (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
            p.polyphony.store (std::uniform_int_distribution<int> (0, 200) (random));
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // Two host threads saving and restoring at once.
    for (unsigned seed : { 3u, 4u })
        threads.emplace_back ([&, seed]
        {
            std::mt19937 random (seed);
            while (! stop)
            {
                juce::MemoryBlock state;
                p.getStateInformation (state);
                // About one pass in three restores the state just read. The other state thread may
                // have restored its own in between, so older states also come back.
                if (random() % 3 == 0)
                {
                    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                    ++restores;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });

    threads.emplace_back ([&]
    {
        std::mt19937 random (5);
        const auto file = folder.getChildFile ("stress.syx");
        while (! stop)
        {
            // Results are dropped because only returning in time matters here. No other thread in
            // the test uses this file.
            p.saveSysExFile (file, random() % 2 == 0);
            p.loadSysExFile (file);
            p.getCurrentSoundName();
            ++sysExFiles;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (std::chrono::steady_clock::now() < end)
    {
        // Keeps the highest count seen, so a second unit thread is noticed even if it has gone
        // again by the end.
        mostUnitThreads = std::max (mostUnitThreads.load(), p.getUnitRunner().threadsAlive());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // No ASSERT may stand between starting the threads and joining them: its early return would
    // destroy joinable threads, which ends the program.
    stop = true;
    for (auto& t : threads)
        t.join();

    // Exactly one: 0 would mean that the unit never ran, 2 that a restart overlapped the old
    // thread.
    EXPECT_EQ (mostUnitThreads.load(), 1);
    EXPECT_GT (blocks.load(), 100);
    // A low floor for slow sanitizer builds. With 3 ms sleeps, two threads make at most about 2000
    // passes in 3 s and a third of them restore, so roughly 650 is the ceiling.
    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (sysExFiles.load(), 10);

    p.getUnitRunner().stop();
    EXPECT_EQ (p.getUnitRunner().threadsAlive(), 0);
}
