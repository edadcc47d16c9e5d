#pragma once

#include "engine/SoundRecord.h"
#include "plugin/MidiByteRing.h"
#include "plugin/RecordQueue.h"
#include "plugin/UiHandle.h"
#include "plugin/core/DisplaySnapshot.h"
#include "plugin/core/GlobalRecord.h"
#include "plugin/core/MidiMessageFramer.h"
#include "plugin/core/PanelEvent.h"
#include "plugin/core/TrackRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zarquin
{

/**
    What the unit thread and the audio thread hand each other. Each queue and the ring has one
    producer and one consumer and neither side locks or allocates: the unit thread produces the
    records and the panic count, the audio thread the MIDI bytes.
*/
struct UnitLink
{
    /** Changed track sounds; at most 63 wait. */
    RecordQueue<TrackRecord, 64> trackQueue;

    /** The unit-wide settings, of which the audio thread applies only the newest; at most 15 wait. */
    RecordQueue<GlobalRecord, 16> globalQueue;

    /** Every incoming MIDI event's raw bytes, whole or not at all. */
    MidiByteRing midiRing;

    /** The unit's panic count as the unit thread last published it. */
    std::atomic<int32_t> panicCount { 0 };
};

/**
    Runs the unit controller of one processor: owns the `UiHandle` (and through it the `Ui`), the
    unit mutex that guards it, the unit thread that drives it, and the records it publishes for
    the audio thread (`UnitLink`) and the editor (the display snapshot, the panel events).

    The unit thread powers the unit on (`powerOn`), then runs `runCycle` and sleeps 2 ms, over and
    over, until it is stopped. A test may run the same two steps on its own thread instead, while
    no unit thread runs, and so drive the unit cycle by cycle.

    Lock order, for the whole plug-in shell:
    - the processor's ROM loading lock may be held while the unit thread is started;
    - threadMutex serialises every start, stop and join of the unit thread; it is never taken
      while unitMutex or stateMutex is held;
    - unitMutex guards every use of the unit controller; the unit thread takes panelLock or
      snapshotLock only while it holds unitMutex, and never both; the message thread takes
      each of them alone, and unitMutex alone;
    - stateMutex is taken last and never held while waiting for anything else;
    - the audio thread takes none.
*/
class UnitRunner
{
public:
    /** The unit thread's elapsed-time source: any steady clock's reading. */
    using Clock = std::function<std::chrono::steady_clock::duration()>;

    /** A runner with no unit controller yet; an empty clock means the steady clock. */
    explicit UnitRunner (Clock clock = {});

    /** Stops the unit thread before anything it uses goes. */
    ~UnitRunner();

    UnitRunner (const UnitRunner&) = delete;
    UnitRunner& operator= (const UnitRunner&) = delete;

    //==============================================================================
    /**
        Builds the unit controller over the program ROM image, once; later calls change nothing.
        The image must outlive the runner.
    */
    void attach (const std::vector<uint8_t>& programRom);

    /** Starts the unit thread with the waiting unit-UI state, unless one was started already. */
    void startIfIdle();

    /**
        Stops and joins a running unit thread, then starts a new one that powers the unit on with
        the state; until it runs, saveState answers with this state. Only once attached.
    */
    void start (std::vector<uint8_t> state);

    /** Stops and joins the unit thread, if one runs; whether the unit counts as running stays. */
    void stop();

    /**
        A restored unit-UI state (not empty): powers the unit on anew with it once attached;
        before that it waits, and the first start takes it.
    */
    void restoreState (std::vector<uint8_t> state);

    /** The unit-UI state: the waiting one until the unit runs, then the unit's own (under unitMutex). */
    std::vector<uint8_t> saveState();

    /** True once the unit has powered on and runs its cycle. */
    bool isRunning() const noexcept { return running.load(); }

    /** Unit thread bodies running now: 0 or 1. */
    int threadsAlive() const noexcept { return aliveThreads.load(); }

    //==============================================================================
    /**
        The unit thread's first step, with unitMutex held: powers the unit on with the state,
        gives it 7000 ticks, drops the MIDI that arrived meanwhile and the keys left from before,
        takes the first snapshot and queues every track record and the global record. Then marks
        the unit running and takes the origin of its clock; false, and not running, when a stop
        was asked for. Only on the unit thread, or with no unit thread running.
    */
    bool powerOn (std::vector<uint8_t> state);

    /**
        One cycle, with unitMutex held: delivers the panel events and the MIDI messages, ticks
        the unit by the milliseconds elapsed (at most the last 100), takes the snapshot, queues
        what changed and publishes the panic count. Only after powerOn, on the unit thread or with
        no unit thread running.
    */
    void runCycle();

    /**
        Unit thread: moves the queued panel events, oldest first, into `events` (cleared first)
        under the panel lock, so that they can be delivered after the lock is released.
    */
    void takePanelEvents (std::vector<PanelEvent>& events);

    //==============================================================================
    /** Message thread: queues a panel key; codes outside 0..255, and every key while the unit is not running, are dropped. */
    void postPanelEvent (int button, bool pressed);

    /** Message thread: a copy of the unit's latest display. */
    DisplaySnapshot getDisplaySnapshot() const;

    /** Runs f (UiHandle&) under unitMutex and returns what it returns. Only once attached. */
    template <typename Function>
    auto withUnit (Function&& f)
    {
        const std::lock_guard<std::mutex> lock (unitMutex);
        return f (*handle);
    }

    /** The audio thread's side of the queues and the ring. */
    UnitLink& link() noexcept { return unitLink; }

private:
    void startLocked (std::vector<uint8_t> state);
    void stopLocked();
    void threadMain (std::vector<uint8_t> state);

    // Steps of the unit thread, run with unitMutex held.
    void deliverPanelEvents();
    void deliverMidiToUnit();
    void captureDisplay();
    void publishTrackRecords();
    void publishGlobalRecord();

    Clock clock;
    UnitLink unitLink;

    std::unique_ptr<UiHandle> handle;
    std::mutex unitMutex;

    // The unit-UI state that no running unit holds yet: restored before the unit controller
    // exists, or being powered on.
    std::mutex stateMutex;
    std::vector<uint8_t> pendingState;

    std::atomic<bool> running { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<int> aliveThreads { 0 };

    std::mutex threadMutex;
    std::thread thread;

    // Unit thread only.
    MidiMessageFramer midiFramer;
    std::vector<PanelEvent> deliveredPanelEvents;
    std::array<uint8_t, ui::glyphCount * ui::glyphRows> lastGlyphs {};
    int32_t glyphGeneration = 0;
    std::chrono::steady_clock::duration origin {};
    int64_t ticked = 0;     // milliseconds given to the unit since the origin

    // What the unit thread last queued, for its change detection.
    std::array<SoundRecord, 16> lastSentSound {};
    std::array<int32_t, 16> lastSentLocation {};
    std::array<bool, 16> trackSent {};
    GlobalRecord lastSentGlobal {};
    bool globalSent = false;

    juce::SpinLock panelLock;
    std::vector<PanelEvent> panelEvents;

    mutable juce::SpinLock snapshotLock;
    DisplaySnapshot snapshot = DisplaySnapshot::initial();
};

} // namespace zarquin
