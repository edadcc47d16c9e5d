#pragma once

#include "engine/EffectRegisters.h"
#include "engine/EffectsDsp.h"
#include "engine/RomReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zarquin
{

/** The ten parameter bytes p0..p9 of an effect program. */
using EffectParameters = std::array<uint8_t, 10>;

/** A complete effect program: number, parameters, output level (0..127) and its register image. */
struct EffectSet
{
    int32_t effect = 0;
    EffectParameters parameters {};
    int32_t level = 0;
    EffectRegisters registers {};
};

/** One timed write of the effect-change script. */
struct EffectEvent
{
    int64_t time = 0;            ///< in 1/1024 of an engine sample, from the start of the change
    int16_t registerIndex = 0;   ///< 0..255, or switchProgram
    int32_t value = 0;

    static constexpr int16_t switchProgram = -1;
};

/** Where the effects processor's tables lie in the program ROM. */
namespace effectRom
{
    constexpr uint64_t effectTypesOffset = 121057;      ///< type byte of effect e at + 16 e (byte 1 of its 16-byte record; byte 0 is its page group)
    constexpr uint32_t effectRecordStride = 16;
    constexpr uint32_t scriptPointersAddress = 0xC1D9AC; ///< 32-bit pointer per type; the script starts 8 bytes after it
    constexpr uint32_t scriptHeaderSize = 8;
    constexpr uint64_t levelTableOffset = 40854;        ///< 128 s16
    constexpr uint64_t pairTableOffset = 41110;         ///< 128 s16
    constexpr uint64_t sourceTableOffset = 43354;       ///< 16 s16
    constexpr uint64_t valueTableOffset = 34054;        ///< u16 values
    constexpr uint32_t registerMapSize = 20;

    /** Image offset of the last byte of each effect's 20-byte register map. */
    constexpr std::array<uint64_t, 13> registerMapEndOffsets {
        112353, 112385, 112353, 112449, 112417, 112417, 112417, 112417, 112417, 112417, 112417, 112417, 112481
    };

    /** Family block of each effect (unit address); effect 10 keeps the block of the effect computed before it. */
    constexpr std::array<uint32_t, 13> familyBlocks {
        0xC1BAF4, 0xC1BAF4, 0xC1BAF4, 0xC1BAF4, 0xC1BB8C, 0xC1BB40, 0xC1BB08,
        0xC1BB24, 0xC1BB5C, 0xC1BB74, 0, 0xC1BB40, 0xC1BBC8
    };
    constexpr uint32_t initialFamilyBlock = 0xC1BAF4;
}

/**
    The firmware side of the unit's effects processor.

    Turns an effect number (0..12) and its ten parameters into the register
    image of the effects DSP, applies the real-time control, and runs the timed
    change from one program to the next (fade, switch, ramps). Owns the DSP.

    Everything runs on the audio thread: nothing here allocates after
    construction, takes a lock or throws. ROM data is read through the bounded
    reader, so any image (short, empty, hostile) gives odd values at worst.
*/
class EffectsProcessor
{
public:
    static constexpr int32_t effectCount = 13;

    /**
        Room for the longest change script any ROM can produce: a fade of at most
        218 events, 11 fixed events, three pair ramps of at most 173 and a level
        ramp of at most 111 (859 in all).
    */
    static constexpr std::size_t eventCapacity = 1024;

    /** Per effect: switch, sets, 118/119 (0 = none), zeroes and ramps, in engine samples from the fade's end + 1445. */
    static constexpr std::array<std::array<int32_t, 5>, 13> effectChangeTimes {{
        { 232, 618, 0, 804, 827 },
        { 220, 594, 0, 764, 786 },
        { 232, 618, 0, 804, 827 },
        { 225, 583, 0, 721, 746 },
        { 212, 839, 0, 1040, 1062 },
        { 225, 733, 868, 912, 937 },
        { 225, 738, 0, 922, 945 },
        { 225, 738, 0, 922, 945 },
        { 203, 587, 0, 688, 713 },
        { 223, 617, 0, 756, 781 },
        { 223, 626, 0, 709, 734 },
        { 222, 738, 869, 913, 938 },
        { 1082, 1167, 0, 1310, 1332 },
    }};

    /** The image must outlive the processor. Reads the delay tables and builds the DSP (the one allocation). */
    explicit EffectsProcessor (std::span<const uint8_t> programRom);
    ~EffectsProcessor();

    EffectsProcessor (const EffectsProcessor&) = delete;
    EffectsProcessor& operator= (const EffectsProcessor&) = delete;

    //==============================================================================
    /**
        The register image of an effect program at an output level (0..127),
        computed after previousEffect. Also updates the family block, the register
        map, pairValue118 and the effect-10 glide. An effect number outside 0..12
        gets only its register script and the common tail.
    */
    EffectRegisters computeRegisters (int32_t effect, const EffectParameters& parameters,
                                      int32_t level, int32_t previousEffect) noexcept;

    /** The real-time control, every 12th control tick: controllers are the engine's ten performance bytes. */
    void updateRealtimeControls (std::span<const uint8_t, 10> controllers) noexcept;

    //==============================================================================
    /**
        Program selection from the global record. lastEffectNumber and
        lastEffectParameters are the engine's memory of what it last handed over;
        they are updated here. Effect numbers above 12 are ignored.
    */
    void applyGlobalSettings (uint8_t effect, std::span<const uint8_t, 10> parameters,
                              uint8_t& lastEffectNumber, EffectParameters& lastEffectParameters) noexcept;

    /** The install at construction: the program at level 127 after effect 1, switched in at once, unmuted. */
    void installInitialProgram (int32_t effect, const EffectParameters& parameters) noexcept;

    /** Rebuilds the change script for pendingSet; does nothing for a pending effect outside 0..12. */
    void scheduleEffectChange() noexcept;

    /** Appends one event; false (and nothing appended) when the queue is full. */
    bool appendEvent (int64_t time, int16_t registerIndex, int32_t value) noexcept;

    /**
        Appends a ramp of register from 0 to target in steps of step every
        interval units, from start; returns the time one interval after its end.
        A 16-bit level above 0x7FFF stops at 0x7FFF and then writes target itself.
    */
    int64_t addRamp (int64_t start, int16_t registerIndex, int32_t target, int32_t step, int32_t interval) noexcept;

    /**
        Advances the change script by one engine sample; call while isChangeRunning(). When the
        script ends, parameters that arrived for the same program after its switch are applied.
    */
    void processEvents() noexcept;

    /** Installs pendingSet at once; muted leaves its level and pair registers at 0. */
    void switchNow (bool muted) noexcept;

    /** Register 127 of registers := the level table's value for level (0..127). */
    void stepLevelRamp (EffectRegisters& registers, int32_t level) const noexcept;

    /**
        The slow level ramp, every 4th control tick: while no change runs and
        the level differs from its target, moves it one step and reloads the DSP.
        Returns true when it stepped.
    */
    bool levelRampTick() noexcept;

    /** The level the slow ramp moves toward (clamped to 0..127); every install sets it to the installed level. */
    void setTargetLevel (int32_t level) noexcept;

    //==============================================================================
    /** True while the change script still has events to run. */
    bool isChangeRunning() const noexcept { return nextEvent < eventCount; }

    std::size_t numEvents() const noexcept { return eventCount; }
    uint64_t nextEventIndex() const noexcept { return nextEvent; }
    std::span<const EffectEvent> events() const noexcept { return { eventQueue.data(), eventCount }; }
    int64_t queueTime() const noexcept { return eventTime; }

    /** The register image the DSP runs. */
    const EffectRegisters& installedRegisters() const noexcept { return registers; }
    const EffectSet& pendingSet() const noexcept { return pending; }

    int32_t currentEffect() const noexcept { return installedEffect; }
    const EffectParameters& currentParameters() const noexcept { return installedParameters; }
    int32_t currentLevel() const noexcept { return installedLevel; }
    int32_t targetLevel() const noexcept { return levelTarget; }

    int32_t realtimeValue() const noexcept { return smoothedValue; }
    int32_t realtimeAccumulator() const noexcept { return accumulator; }
    int32_t pairValue118() const noexcept { return pair118; }
    uint32_t familyBlock() const noexcept { return family; }
    int32_t glideValue() const noexcept { return glide; }

    /** How often this processor has handed registers / delay tables to the DSP. */
    uint64_t registerLoadCount() const noexcept { return registerLoads; }
    uint64_t delayTableLoadCount() const noexcept { return delayTableLoads; }

    const std::array<int16_t, 65>& delayTableA() const noexcept { return tableA; }
    const std::array<int16_t, 65>& delayTableB() const noexcept { return tableB; }

    /** The owned DSP; the engine calls process() on it every sample. */
    EffectsDsp& dsp() noexcept { return *effectsDsp; }
    const EffectsDsp& dsp() const noexcept { return *effectsDsp; }

    /** The effect type byte of an effect (0 outside the image or for a negative number). */
    int32_t effectType (int32_t effect) const noexcept;

private:
    /** What a register operation writes into and which modulation it carries. */
    struct Context
    {
        EffectRegisters& image;
        const EffectParameters& p;
        int32_t modulationId = 0;
        int32_t amount = 0;

        int32_t amountFor (int32_t id) const noexcept { return modulationId == id ? amount : 0; }
    };

    EffectRegisters readRegisterScript (int32_t type) const noexcept;
    void loadRegisterMap (int32_t effect) noexcept;

    /**
        The register operations an effect's program is computed from. Each
        effect runs a list of them in order (a later write to a register wins);
        the realtime control reruns the one that a ROM handler word names, with
        the modulation amount added where the operation's id matches.
    */
    enum class RegisterStep : uint8_t
    {
        pair2Levels,            ///< pair 124/125 (send and dry level of input pair 2) from p8
        pair3Levels,            ///< pair 122/123 (input pair 3) from p9
        coefficientGroup,       ///< M0..M4 from p0 and p1
        point8Group,            ///< M12..M17 from p7
        valueTableAtM10,        ///< M10 = the value table at p2, unmasked
        p3AtM9,                 ///< M9 = p3 << 7
        split6,                 ///< M5 and its complement M6 from p6's high nibble
        registersM8M7,          ///< M8 and its complement M7 from p6's low nibble
        scaledList,             ///< the family block's scaled list, from p2
        tapOffsets,             ///< registers 97..104 and 110 from p7 and p3
        tableValue,             ///< the family block's table value, from p2
        sweepRange,             ///< registers 99, 100, 103, 104 and 141 from p7 (centre) and p3 (depth)
        feedback,               ///< register 134 from p1
        dryShare,               ///< register 136 from p6's low nibble, negated by p2's bit 7
        modulatedDryShare,      ///< register 136 as the realtime control sets it (low 16 bits 0)
        sweepCentre,            ///< register 140 from p7
        sweepDepth,             ///< register 141 from p3
        delayFeedback,          ///< register 129 from p0
        driveLevel,             ///< register 143 from p6's high nibble
        levelStage,             ///< registers 137, 143 and 153 from p3 and p6
        outputFilters,          ///< registers 145 and 146 from p7
        sharesFromP6,           ///< pairValue118 and pair 118/119 from p6's low nibble
        fullShares,             ///< pairValue118 := 127 (the common tail sets the pair)
        glide,                  ///< effect 10's glide set-up and register 142
    };

    /** The steps of an effect (0..12) that follow its two level pairs; none for any other number. */
    static std::span<const RegisterStep> stepsOf (int32_t effect) noexcept;

    /** The step that a realtime handler word of the ROM names; false for a word that names none. */
    static bool stepForHandler (uint16_t word, RegisterStep& step) noexcept;

    void setEffectSteps (Context&, int32_t effect) noexcept;
    void runStep (Context&, RegisterStep) noexcept;

    void setRegisterPair (Context&, int index1, int index2, int32_t x) const noexcept;
    void setCoefficientGroup (Context&) const noexcept;
    void setScaledList (Context&) const noexcept;
    void setTableValue (Context&) const noexcept;
    void setTapOffsets (Context&) const noexcept;
    void setSweepRange (Context&) const noexcept;
    void setPoint8Group (Context&) const noexcept;
    void setSplit6 (Context&) const noexcept;
    void setRegistersM8M7 (Context&) const noexcept;
    void setSharesFromP6 (Context&) noexcept;
    void setUpGlide (Context&) noexcept;

    int32_t glideStep (bool up, int32_t low, int32_t high) noexcept;
    int32_t glideRealtime (const EffectParameters& p, int32_t source) noexcept;
    void applyRealtimeValue (int32_t effect, const EffectParameters& p, int32_t amount, int32_t source) noexcept;

    void install (bool muted) noexcept;
    /** The installed program recomputed with new parameters; its level register stays. */
    void recomputeInPlace (const EffectParameters& p) noexcept;
    void loadDsp() noexcept;

    int32_t levelTableEntry (int32_t level) const noexcept;
    int32_t pairTableEntry (int32_t index) const noexcept;
    int32_t valueTableEntry (int32_t index) const noexcept;

    RomReader rom;
    std::unique_ptr<EffectsDsp> effectsDsp;
    std::array<int16_t, 65> tableA {}, tableB {};

    int32_t installedEffect = 1;
    EffectParameters installedParameters {};
    int32_t installedLevel = 127, levelTarget = 127;
    EffectRegisters registers {};
    EffectSet pending {};

    int32_t smoothedValue = 0;
    int32_t accumulator = 0;
    int32_t pair118 = 0;
    uint32_t family = effectRom::initialFamilyBlock;
    std::array<int32_t, effectRom::registerMapSize> map {};
    int32_t glide = 0, glideSource = 0, glideDirection = 1;

    std::array<EffectEvent, eventCapacity> eventQueue {};
    std::size_t eventCount = 0;
    uint64_t nextEvent = 0;
    int64_t eventTime = 0;

    uint64_t registerLoads = 0, delayTableLoads = 0;
};

} // namespace zarquin
