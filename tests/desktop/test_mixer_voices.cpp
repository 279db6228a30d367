#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/MixerVoices.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace td::sdl {
namespace {

/// Mono 16-bit voices mixed into buffers of a few samples, read back as numbers.
struct Mixing {
    VoiceMix mix{2, AUDIO_S16SYS, 2, 0};
    std::deque<std::vector<Sint16>> sounds; // where they stay while they play

    int Start(std::vector<Sint16> samples, bool loop = false, int volume = SDL_MIX_MAXVOLUME) {
        sounds.push_back(std::move(samples));
        auto& s = sounds.back();
        return mix.Start(reinterpret_cast<const std::uint8_t*>(s.data()), s.size() * 2, loop,
                         volume);
    }
    std::vector<Sint16> Next(int frames) {
        std::vector<Sint16> out(std::size_t(frames), Sint16(12345)); // overwritten
        mix.Mix(reinterpret_cast<std::uint8_t*>(out.data()), frames * 2);
        return out;
    }
};

TEST(VoiceMix, VoicesPlayFromTheirStartOnceOrLoopedAndAddUp) {
    Mixing m;
    EXPECT_EQ(m.Next(3), (std::vector<Sint16>{0, 0, 0})); // nothing plays: silence
    int once = m.Start({100, 200, 300});
    ASSERT_GE(once, 0);
    // Ends inside the buffer and frees its voice; the rest is silence.
    EXPECT_EQ(m.Next(5), (std::vector<Sint16>{100, 200, 300, 0, 0}));
    EXPECT_FALSE(m.mix.Playing(once));
    EXPECT_FALSE(m.mix.AnyPlaying());

    int loop = m.Start({1, 2, 3}, true);
    EXPECT_EQ(m.Next(2), (std::vector<Sint16>{1, 2}));
    EXPECT_EQ(m.Next(5), (std::vector<Sint16>{3, 1, 2, 3, 1})); // wraps, even twice a buffer
    m.Start({1000, 1000});
    EXPECT_EQ(m.Next(3), (std::vector<Sint16>{1002, 1003, 1})); // two voices add
    EXPECT_TRUE(m.mix.Playing(loop));
    m.mix.Stop(loop);
    EXPECT_EQ(m.Next(2), (std::vector<Sint16>{0, 0}));
}

TEST(VoiceMix, AMutedVoicePlaysOnSilentlyAndLoudSoundsClip) {
    Mixing m;
    int muted = m.Start({10, 20, 30, 40}, false, 0);
    EXPECT_EQ(m.Next(2), (std::vector<Sint16>{0, 0}));
    m.mix.SetVolume(muted, SDL_MIX_MAXVOLUME);
    EXPECT_EQ(m.Next(2), (std::vector<Sint16>{30, 40})); // where it would have been
    m.Start({30000, -30000});
    m.Start({30000, -30000});
    EXPECT_EQ(m.Next(2), (std::vector<Sint16>{32767, -32768}));
}

TEST(VoiceMix, WhenEveryVoicePlaysTheOldestGivesWay) {
    Mixing m;
    int first = m.Start({1, 1, 1, 1}, true);
    int second = m.Start({2, 2, 2, 2}, true);
    ASSERT_NE(first, second);
    int third = m.Start({4, 4, 4, 4});
    EXPECT_EQ(third, first);
    EXPECT_EQ(m.Next(1), (std::vector<Sint16>{6}));
    EXPECT_EQ(m.Start({}), -1); // nothing to play takes no voice
    EXPECT_TRUE(m.mix.Playing(second));
}

TEST(VoiceMix, SecondsLeftIsTheLongestSoundsAndNoneForALoop) {
    Mixing m;
    EXPECT_EQ(m.mix.SecondsLeft(10), 0.0);
    m.Start({1, 1, 1, 1, 1, 1});
    m.Start({1, 1});
    m.Next(1);
    EXPECT_EQ(m.mix.SecondsLeft(10), 0.5); // 5 frames at 10 a second
    m.mix.StopAll();
    m.Start({1}, true);
    EXPECT_EQ(m.mix.SecondsLeft(10), std::nullopt);
}

TEST(IdleDevice, ClosesOnceQuietForItsLingerAndSaysWhenToLookAgain) {
    // One poll after another on a device that lingers 1 s, its buffer 0.1 s.
    struct Step {
        const char* what;
        double now;
        bool playing;
        std::optional<double> soundLeft;
        bool held;
        bool closes;
        std::optional<double> nextPoll;
    } steps[] = {
        {"a sound plays: look when it has ended", 0.0, true, 0.5, false, false, 0.6},
        {"it has ended: quiet from now", 0.6, false, 0.0, false, false, 1.0},
        {"quiet, but not long enough", 1.2, false, 0.0, false, false, 0.4},
        {"another sound starts: not quiet any more", 1.5, true, 0.2, false, false, 0.3},
        {"quiet again from its end", 1.8, false, 0.0, false, false, 1.0},
        {"a loop plays: nothing to do until it is stopped", 2.0, true, std::nullopt, false, false,
         std::nullopt},
        {"stopped: quiet from now", 3.0, false, 0.0, false, false, 1.0},
        {"in the background, held: kept open whatever the time", 9.0, false, 0.0, true, false,
         std::nullopt},
        {"back: quiet from now", 9.5, false, 0.0, false, false, 1.0},
        {"quiet for exactly the linger: closes", 10.5, false, 0.0, false, true, 0.0},
    };
    IdleDevice device(1.0);
    for (const Step& s : steps) {
        EXPECT_EQ(device.Poll(s.now, s.playing, s.held), s.closes) << s.what;
        std::optional<double> next = device.NextPoll(s.now, s.playing, s.soundLeft, s.held, 0.1);
        ASSERT_EQ(next.has_value(), s.nextPoll.has_value()) << s.what;
        if (next) {
            EXPECT_NEAR(*next, *s.nextPoll, 1e-9) << s.what;
        }
    }
}

TEST(IdleDevice, ASoundStartedBetweenPollsKeepsItOpen) {
    IdleDevice device(1.0);
    EXPECT_FALSE(device.Poll(0.0, false, false));
    // A sound started and ended between two polls a linger apart: quiet only since this poll.
    device.Sounding();
    EXPECT_FALSE(device.Poll(1.5, false, false));
    EXPECT_TRUE(device.Poll(2.5, false, false));
}

} // namespace
} // namespace td::sdl
#endif
