#include "support/VoiceEngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zarquin;
using namespace zarquin::test;

// Worked against the fixture's distinct tables: rate R(i) = 211 + 53 i (R(100 + k) is LFO rate k = 291 (k + 1)),
// level curve C(i) = i + i^2 / 128. A voice's pitch is in 1/256 semitone.

namespace
{
    uint8_t u8 (int v) { return static_cast<uint8_t> (v); }

    void noteOn (VoiceEngineHarness& h, int channel, int key, int velocity = 100) { h.midi ({ u8 (0x90 | channel), u8 (key), u8 (velocity) }); }
    void noteOff (VoiceEngineHarness& h, int channel, int key) { h.midi ({ u8 (0x80 | channel), u8 (key), 0 }); }

    SoundRecord withKeyMode (SoundRecord r, int keyMode)
    {
        layerBlock (r, 0)[layerByte::modeAndSource] = u8 (0xC0 | (keyMode << 4) | 15);
        return r;
    }
}

// Velocity switch s: threshold = (18 |s|) & 0x7C; s > 0 plays at or above it, s < 0 below it:
//   s = 3: 54 & 0x7C = 52;  s = -8: 144 & 0x7C = 16;  s = 7: 126 & 0x7C = 124.
// Key range fade f over lo = 40 .. hi = 70 (k the transposed key), the level offset is C(level):
//   f = -50, k = 47: (70 - 47) x 65536 / 30 = 50244; 50 x 50244 >> 16 = 38; -50 + 38 + 127 = 115 -> C = 218
//   f = -50, k >= 70: -50 + 127 = 77 -> C = 123;   k <= 40: 127 -> C = 253
//   f = +50, k = 47: (47 - 40) x 65536 / 30 = 15291; 50 x 15291 >> 16 = 11; 11 - 50 + 127 = 88 -> C = 148
//   f = +50, k = 69: 29 x 65536 / 30 = 63351; 50 x 63351 >> 16 = 48; 48 - 50 + 127 = 125 -> C = 247
//   f = +50, k <= 40: 127 - 50 = 77 -> C = 123;   k >= 70: 127 -> C = 253
//   lo >= hi: 127 whatever the fade, except a hard range (-128), which then holds no key.
TEST (VoiceEngineLayer, VelocitySwitchAndKeyRangeFadeChooseTheLayerAndItsLevel)
{
    constexpr int silent = -1;
    struct Case { const char* what; int velocitySwitch, velocity, fade, lowKey, highKey, transpose, key, levelOffset; };
    const Case cases[] = {
        { "switch 3 at 52", 3, 52, -128, 0, 127, 0, 60, 253 },
        { "switch 3 at 51", 3, 51, -128, 0, 127, 0, 60, silent },
        { "switch -3 at 51", -3, 51, -128, 0, 127, 0, 60, 253 },
        { "switch -3 at 52", -3, 52, -128, 0, 127, 0, 60, silent },
        { "switch -8 at 15", -8, 15, -128, 0, 127, 0, 60, 253 },
        { "switch -8 at 16", -8, 16, -128, 0, 127, 0, 60, silent },
        { "switch 7 at 124", 7, 124, -128, 0, 127, 0, 60, 253 },
        { "switch 7 at 123", 7, 123, -128, 0, 127, 0, 60, silent },
        { "switch 0 at 1", 0, 1, -128, 0, 127, 0, 60, 253 },
        { "hard range, below", 0, 100, -128, 40, 70, 0, 39, silent },
        { "hard range, low end", 0, 100, -128, 40, 70, 0, 40, 253 },
        { "hard range, high end", 0, 100, -128, 40, 70, 0, 70, 253 },
        { "hard range, above", 0, 100, -128, 40, 70, 0, 71, silent },
        { "fade -50 below", 0, 100, -50, 40, 70, 0, 20, 253 },
        { "fade -50 at the low end", 0, 100, -50, 40, 70, 0, 40, 253 },
        { "fade -50 inside", 0, 100, -50, 40, 70, 0, 47, 218 },
        { "fade -50 at the high end", 0, 100, -50, 40, 70, 0, 70, 123 },
        { "fade -50 above", 0, 100, -50, 40, 70, 0, 90, 123 },
        { "fade +50 below", 0, 100, 50, 40, 70, 0, 39, 123 },
        { "fade +50 at the low end", 0, 100, 50, 40, 70, 0, 40, 123 },
        { "fade +50 inside", 0, 100, 50, 40, 70, 0, 47, 148 },
        { "fade +50 near the high end", 0, 100, 50, 40, 70, 0, 69, 247 },
        { "fade +50 at the high end", 0, 100, 50, 40, 70, 0, 70, 253 },
        { "empty range, fading", 0, 100, -50, 70, 40, 0, 60, 253 },
        { "empty range, hard", 0, 100, -128, 70, 40, 0, 60, silent },
        { "fade by the transposed key, up", 0, 100, -50, 40, 70, 10, 37, 218 },
        { "fade by the transposed key, down", 0, 100, 50, 40, 70, -5, 52, 148 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness();
        h->applyGlobalWith ({ { globalBlockByte (1, 5), c.transpose } });
        auto sound = steadyLayerSound (distinctTableWave);
        uint8_t* b = layerBlock (sound, 0);
        b[layerByte::velocitySwitch] = u8 (((c.velocitySwitch & 15) << 4) | 15);
        b[layerByte::keyRangeFade] = u8 (c.fade);
        b[layerByte::lowKey] = u8 (c.lowKey);
        b[layerByte::highKey] = u8 (c.highKey);
        h->setTrackSound (1, sound);

        noteOn (*h, 0, c.key, c.velocity);
        if (c.levelOffset == silent)
        {
            EXPECT_EQ (h->engine.playingList().count, 0);
            continue;
        }
        ASSERT_EQ (h->engine.playingList().count, 1);
        EXPECT_EQ (h->engine.voice (0).levelOffset, c.levelOffset);
    }
}

// MIDI mode 0 lays every note over the layering group, tracks 1-8. Tracks 1-16 and block 0 all have a sound;
// track 2 holds keys 0-59, track 3 keys 60-127, track 5 is not enabled for layering, track 6 plays no notes
// (status 2). A selected track whose key range holds the key sets its bit; the tracks of bits 7 down to 0
// start in that order, so the highest track takes the first free voice (31). The enable flags clear bits
// only when layering respects them. With no bit left among tracks 1-8 block 0 plays its own sound; with no
// bit at all (track 9 sets bit 8, which counts only here) the note is not even held.
TEST (VoiceEngineLayer, LayeringFollowsSelectionKeySplitsAndEnableFlags)
{
    struct Case
    {
        const char* what;
        std::vector<int> selected;
        bool respectEnable;
        int key;
        std::vector<int> tracksByVoice;     ///< the tracks of voices 31, 30, ...
        int heldNotes;                      ///< on block 0
        std::vector<int> tracksWithLastKey;
    };
    const Case cases[] = {
        { "split, upper half", { 1, 2, 3 }, false, 60, { 3, 1 }, 1, { 1, 3 } },
        { "split, lower half", { 1, 2, 3 }, false, 59, { 2, 1 }, 1, { 1, 2 } },
        { "no selected track holds the key", { 2 }, false, 60, {}, 0, {} },
        { "disabled track, flags respected", { 1, 5 }, true, 60, { 1 }, 1, { 1 } },
        { "disabled track, flags ignored", { 1, 5 }, false, 60, { 5, 1 }, 1, { 1, 5 } },
        { "only a disabled track: block 0 plays", { 5 }, true, 60, { 0 }, 1, {} },
        { "only track 9: block 0 plays", { 9 }, false, 60, { 0 }, 1, {} },
        { "a track that plays no notes", { 6 }, false, 60, {}, 1, { 6 } },
        { "one silent, one playing", { 1, 6 }, false, 60, { 1 }, 1, { 1, 6 } },
        { "highest track first", { 4, 8 }, false, 60, { 8, 4 }, 1, { 4, 8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness (32, 0);
        auto record = defaultGlobalRecord (0);
        record[4] = c.respectEnable ? 1 : 0;
        record[11] = u8 (static_cast<int> (c.selected.size()));
        for (std::size_t i = 0; i < c.selected.size(); ++i)
            record[12 + i] = u8 (c.selected[i]);
        record[globalBlockByte (2, 4)] = 59;
        record[globalBlockByte (3, 3)] = 60;
        record[globalBlockByte (5, 9)] = 0;
        record[globalBlockByte (6, 1)] = 0x40 | 0x20;
        h->applyGlobal (record);
        for (int t = 0; t <= 16; ++t)
            h->setTrackSound (t, steadyLayerSound (distinctTableWave));

        noteOn (*h, 3, c.key);
        std::vector<int> tracks;
        for (int v = 31; v >= 0; --v)
            if (h->engine.voice (v).state != VoiceRecord::freeState)
                tracks.push_back (h->engine.voice (v).track);
        EXPECT_EQ (tracks, c.tracksByVoice);
        EXPECT_EQ (h->engine.trackBlock (0).heldNoteCount, c.heldNotes);
        for (int t = 1; t <= 16; ++t)
        {
            const bool keyed = std::find (c.tracksWithLastKey.begin(), c.tracksWithLastKey.end(), t) != c.tracksWithLastKey.end();
            EXPECT_EQ (h->engine.trackBlock (t).lastKey, keyed ? c.key : 0) << "track " << t;
        }
    }
}

// Key mode 1 (retrigger), cut-off rate 30 (R = 1801), glide time G. Key 60 is struck, 50 ticks pass, then key 64.
// The sounding voice is taken over: with a voice free it is cut (its amplitude, 32512, falls at
// R x (0 - 32512) x 2 per update) and the free voice starts; with none free it restarts itself. The new
// voice glides from the old pitch 15360 to 16384 when G is set: step = (1024 x R(40) = 2331 x 2) >> 16 = 72,
// one step already taken by the start's own update (15432). A voice already releasing is cut at rate index
// 10 (R = 741) and the new note does not glide. Releasing key 64 while 60 is held retriggers back to 60
// from 15432: step = (-72 x 4662) >> 16 = -6 (floor), so 15426; the voice of 64 is cut, not released.
TEST (VoiceEngineLayer, RetriggerCutsOrRestartsTheSoundingVoice)
{
    struct Case
    {
        const char* what;
        int polyphony, glideTime;
        bool releaseFirstKey, releaseSecondKey;
        int newVoice, newKey, newPitch, newStep;
        int oldVoice, oldState, oldAmplitudeStep;
    };
    const Case cases[] = {
        { "free voice, no glide", 4, 0, false, false, 2, 64, 16384, 0, 3, VoiceRecord::cutting, -1801 * 65024 },
        { "free voice, glide", 4, 40, false, false, 2, 64, 15432, 72, 3, VoiceRecord::cutting, -1801 * 65024 },
        // Restarted: a fresh attack, whose level 1 equals level 2: step -R(10).
        { "no free voice", 1, 40, false, false, 0, 64, 15432, 72, 0, VoiceRecord::sounding, -741 },
        { "from a releasing voice", 4, 40, true, false, 2, 64, 16384, 0, 3, VoiceRecord::cutting, -741 * 65024 },
        { "back to the held key", 4, 40, false, true, 1, 60, 15426, -6, 2, VoiceRecord::cutting, -1801 * 65024 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness (c.polyphony);
        auto sound = withKeyMode (steadyLayerSound (distinctTableWave), 1);
        sound[soundRecord::glideTimeOffset] = u8 (c.glideTime);
        sound[soundRecord::cutOffRateOffset] = 30;
        h->setTrackSound (1, sound);

        noteOn (*h, 0, 60);
        h->ticks (50);
        if (c.releaseFirstKey)
            noteOff (*h, 0, 60);
        noteOn (*h, 0, 64);
        if (c.releaseSecondKey)
            noteOff (*h, 0, 64);

        const auto& fresh = h->engine.voice (c.newVoice);
        EXPECT_EQ (fresh.state, VoiceRecord::sounding);
        EXPECT_EQ (fresh.startType, 1);
        EXPECT_EQ (fresh.key, c.newKey);
        EXPECT_EQ (fresh.pitch.target, c.newKey * 256);
        EXPECT_EQ (fresh.pitch.current, c.newPitch);
        EXPECT_EQ (fresh.pitch.step, c.newStep);

        const auto& old = h->engine.voice (c.oldVoice);
        EXPECT_EQ (old.state, c.oldState);
        EXPECT_EQ (old.envelopes[2].step, c.oldAmplitudeStep);
        if (c.oldState == VoiceRecord::cutting)
        {
            EXPECT_TRUE (h->engine.releasedList().contains (c.oldVoice));
            EXPECT_EQ (old.envelopes[2].segment, 5);
        }
        else
        {
            EXPECT_EQ (old.envelopes[2].segment, 0);
            EXPECT_EQ (h->engine.releasedList().count, 0);
        }
    }
}

// Key modes 2 and 3 with coarse tune +2: target = key x 256 + 512; glide time 40 (R = 2331, x 2 = 4662).
// Glide step = ((target - start) as 16 bits x 4662) >> 16, floor; the start's own update takes one step.
//   mode 2, first note 60: start = (last key 0 + 2) x 256 = 512; (15360 x 4662) >> 16 = 1092; 512 + 1092 = 1604
//   then 5 ticks: 1604 + 5 x 1092 = 7064; key 64 legato: (16896 - 7064) x 4662 >> 16 = 699, no update yet
//   glide done at 15872, key 55 legato to 14592: (-1280 x 4662) >> 16 = -91.05 -> -92
//   mode 3, first note: no glide; legato to 64: (1024 x 4662) >> 16 = 72
//   glide time 101 reads past the rate table into LFO rate 1 = 582: (15360 x 1164) >> 16 = 272; 512 + 272 = 784
//   key 50 released at once, then 62: the releasing voice is cut and, none being free, started again, gliding
//   from (last key 50 + 2) x 256 = 13312: (3072 x 4662) >> 16 = 218, so 13530 (its own pitch was 512 + 910)
//   MIDI mode 4 counts key mode 0 as 3: the second key is played legato as in mode 3
// A legato note keeps the voice, its sounding key and its envelopes and takes the new key and serial.
// One voice, so every tick updates it.
TEST (VoiceEngineLayer, GlideAndLegatoPitch)
{
    constexpr int none = -1;
    struct Case
    {
        const char* what;
        int midiMode, keyMode, glideTime, firstKey, ticksBetween, secondKey;
        bool releaseFirst;
        int voice, key, soundingKey, target, current, step;
    };
    const Case cases[] = {
        { "first note glides from the last key", 2, 2, 40, 60, 0, none, false, 0, 60, 60, 15872, 1604, 1092 },
        { "legato mid-glide", 2, 2, 40, 60, 5, 64, false, 0, 64, 60, 16896, 7064, 699 },
        { "legato downward", 2, 2, 40, 60, 20, 55, false, 0, 55, 60, 14592, 15872, -92 },
        { "key mode 3 first note", 2, 3, 40, 60, 0, none, false, 0, 60, 60, 15872, 15872, 0 },
        { "key mode 3 legato", 2, 3, 40, 60, 5, 64, false, 0, 64, 60, 16896, 15872, 72 },
        { "glide time above 99", 2, 2, 101, 60, 0, none, false, 0, 60, 60, 15872, 784, 272 },
        { "after a release", 2, 2, 40, 50, 0, 62, true, 0, 62, 62, 16384, 13530, 218 },
        { "MIDI mode 4 plays key mode 0 legato", 4, 0, 40, 60, 5, 64, false, 0, 64, 60, 16896, 15872, 72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness (1, c.midiMode);
        auto sound = withKeyMode (steadyLayerSound (distinctTableWave), c.keyMode);
        layerBlock (sound, 0)[layerByte::coarseTune] = 2;
        sound[soundRecord::glideTimeOffset] = u8 (c.glideTime);
        h->setTrackSound (1, sound);

        noteOn (*h, 0, c.firstKey);
        const int32_t firstSerial = h->engine.voice (0).serial;
        h->ticks (c.ticksBetween);
        const auto segmentsBefore = h->engine.voice (0).envelopes[2].segment;
        if (c.releaseFirst)
            noteOff (*h, 0, c.firstKey);
        if (c.secondKey != none)
            noteOn (*h, 0, c.secondKey);

        const auto& v = h->engine.voice (c.voice);
        EXPECT_EQ (v.state, VoiceRecord::sounding);
        EXPECT_EQ (v.key, c.key);
        EXPECT_EQ (v.soundingKey, c.soundingKey);
        EXPECT_EQ (v.pitch.target, c.target);
        EXPECT_EQ (v.pitch.current, c.current);
        EXPECT_EQ (v.pitch.step, c.step);
        if (c.secondKey != none && ! c.releaseFirst)
        {
            EXPECT_EQ (v.serial, firstSerial + 1);
            EXPECT_EQ (v.startType, c.keyMode == 0 ? 3 : c.keyMode);
            EXPECT_EQ (v.envelopes[2].segment, segmentsBefore);     // the envelopes run on
            EXPECT_EQ (h->engine.playingList().count, 1);
        }
    }
}
