#include "plugin/UnitRunner.h"

#include <algorithm>

namespace zarquin
{

namespace
{
    constexpr std::size_t panelEventReserve = 64;
    constexpr int powerOnTicks = 7000;
    constexpr int64_t catchUpLimitMilliseconds = 100;
    constexpr auto cyclePause = std::chrono::milliseconds (2);
    constexpr int trackCount = 16;

    std::chrono::steady_clock::duration steadyClockReading()
    {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
}

UnitRunner::UnitRunner (Clock unitClock)
    : clock (unitClock ? std::move (unitClock) : Clock (steadyClockReading))
{
    panelEvents.reserve (panelEventReserve);
    deliveredPanelEvents.reserve (panelEventReserve);
}

UnitRunner::~UnitRunner()
{
    stop();
}

//==============================================================================
void UnitRunner::attach (const std::vector<uint8_t>& programRom)
{
    // Under stateMutex: a state restored from now on powers the unit on instead of waiting.
    const std::lock_guard<std::mutex> lock (stateMutex);

    if (handle == nullptr)
        handle = UiHandle::create (programRom);
}

void UnitRunner::startIfIdle()
{
    const std::lock_guard<std::mutex> threadLock (threadMutex);

    // A restore on another thread may have started the unit with its state already.
    if (thread.joinable())
        return;

    std::vector<uint8_t> state;

    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        state = pendingState;
    }

    startLocked (std::move (state));
}

void UnitRunner::start (std::vector<uint8_t> state)
{
    const std::lock_guard<std::mutex> threadLock (threadMutex);
    startLocked (std::move (state));
}

void UnitRunner::stop()
{
    const std::lock_guard<std::mutex> threadLock (threadMutex);
    stopLocked();
}

void UnitRunner::restoreState (std::vector<uint8_t> state)
{
    {
        const std::lock_guard<std::mutex> lock (stateMutex);

        if (handle == nullptr)
        {
            pendingState = std::move (state);
            return;
        }
    }

    start (std::move (state));
}

std::vector<uint8_t> UnitRunner::saveState()
{
    {
        // Until the unit runs, the state waiting for it (or being powered on) is the unit's.
        const std::lock_guard<std::mutex> lock (stateMutex);

        if (! running.load())
            return pendingState;
    }

    return withUnit ([] (UiHandle& unit) { return unit.saveState(); });
}

void UnitRunner::startLocked (std::vector<uint8_t> state)
{
    stopLocked();

    {
        // The old thread is joined, so nothing can mark the unit running before the new one
        // has powered on; until then saveState answers with this state.
        const std::lock_guard<std::mutex> lock (stateMutex);
        running.store (false);
        pendingState = state;
    }

    thread = std::thread ([this, s = std::move (state)]() mutable { threadMain (std::move (s)); });
}

void UnitRunner::stopLocked()
{
    stopRequested.store (true);

    if (thread.joinable())
        thread.join();

    stopRequested.store (false);
}

void UnitRunner::threadMain (std::vector<uint8_t> state)
{
    juce::Thread::setCurrentThreadName ("Corvane unit");

    ++aliveThreads;
    const juce::ScopeGuard leaving { [this] { --aliveThreads; } };

    if (! powerOn (std::move (state)))
        return;

    while (! stopRequested.load())
    {
        runCycle();

        if (stopRequested.load())
            break;

        std::this_thread::sleep_for (cyclePause);
    }
}

//==============================================================================
bool UnitRunner::powerOn (std::vector<uint8_t> state)
{
    {
        const std::lock_guard<std::mutex> lock (unitMutex);
        handle->powerOn (std::move (state));
        handle->tick (powerOnTicks);

        // MIDI that arrived while the unit powered on never reaches it, nor do keys left over
        // from a unit that ran before a restart.
        unitLink.midiRing.discardAll();
        takePanelEvents (deliveredPanelEvents);
        deliveredPanelEvents.clear();

        captureDisplay();
        trackSent.fill (false);
        globalSent = false;
        publishTrackRecords();
        publishGlobalRecord();
        handle->takeMidiOutput();
    }

    {
        const std::lock_guard<std::mutex> lock (stateMutex);

        if (stopRequested.load())
            return false;

        running.store (true);
        pendingState.clear();
    }

    origin = clock();
    ticked = 0;
    return true;
}

void UnitRunner::runCycle()
{
    const std::lock_guard<std::mutex> lock (unitMutex);

    deliverPanelEvents();
    deliverMidiToUnit();

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (clock() - origin).count();

    // After a stall the unit gets only the last 100 ms; the rest of the gap is lost.
    ticked = std::max (ticked, elapsed - catchUpLimitMilliseconds);

    if (elapsed > ticked)
    {
        handle->tick (static_cast<int> (elapsed - ticked));
        ticked = elapsed;
    }

    captureDisplay();
    publishTrackRecords();
    publishGlobalRecord();
    unitLink.panicCount.store (handle->getPanicCount());

    // The instrument sends no MIDI of its own; the unit's outgoing bytes must not pile up.
    handle->takeMidiOutput();
}

void UnitRunner::takePanelEvents (std::vector<PanelEvent>& events)
{
    events.clear();
    const juce::SpinLock::ScopedLockType lock (panelLock);
    std::swap (events, panelEvents);
}

void UnitRunner::deliverPanelEvents()
{
    // Swapped out under the spin lock and delivered after it, so the editor never waits on the unit.
    takePanelEvents (deliveredPanelEvents);

    for (const auto& event : deliveredPanelEvents)
        handle->buttonEvent (static_cast<uint8_t> (event.button), event.pressed);
}

void UnitRunner::deliverMidiToUnit()
{
    unitLink.midiRing.readAll ([this] (const uint8_t* data, int size)
                               { midiFramer.append ({ data, static_cast<std::size_t> (size) }); });

    midiFramer.deliver ([this] (const uint8_t* data, int length) { handle->receiveMidi (data, length); });
}

void UnitRunner::captureDisplay()
{
    const auto& state = handle->getDisplayState();

    if (state.glyphs != lastGlyphs)
    {
        ++glyphGeneration;
        lastGlyphs = state.glyphs;
    }

    const auto next = DisplaySnapshot::fromDisplayState (state, handle->getLedStates(), glyphGeneration);

    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    snapshot = next;
}

void UnitRunner::publishTrackRecords()
{
    for (int track = 1; track <= trackCount; ++track)
    {
        const auto* sound = handle->soundForTrack (track);

        if (sound == nullptr)
            continue;

        const auto location = handle->getTrackLocation (track);
        const auto t = static_cast<std::size_t> (track - 1);

        if (trackSent[t] && *sound == lastSentSound[t] && location == lastSentLocation[t])
            continue;

        // A full queue: this track and the following ones are looked at again next cycle.
        if (! unitLink.trackQueue.push ({ track, location, *sound }))
            return;

        lastSentSound[t] = *sound;
        lastSentLocation[t] = location;
        trackSent[t] = true;
    }
}

void UnitRunner::publishGlobalRecord()
{
    const auto record = handle->getGlobalRecord();

    if (globalSent && record == lastSentGlobal)
        return;

    // A full queue retries next cycle, as the record still differs from the one last sent.
    if (! unitLink.globalQueue.push (record))
        return;

    lastSentGlobal = record;
    globalSent = true;
}

//==============================================================================
void UnitRunner::postPanelEvent (int button, bool pressed)
{
    // The unit thread hands the code on as a byte; the unit itself drops codes it does not know.
    if (button < 0 || button > 255)
        return;

    // Keys pressed while no unit runs (no ROM set, or one powering on) would otherwise pile up
    // and all reach the unit once it starts.
    if (! running.load())
        return;

    const juce::SpinLock::ScopedLockType lock (panelLock);
    panelEvents.push_back ({ static_cast<int32_t> (button), pressed });
}

DisplaySnapshot UnitRunner::getDisplaySnapshot() const
{
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    return snapshot;
}

} // namespace zarquin
