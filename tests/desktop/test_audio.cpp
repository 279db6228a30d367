#ifdef TILEDRIFT_HAS_SDL
#include "app/common/GameApp.h"
#include "desktop/SdlSupport.h"
#include "platform/sdl/MixerAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace td::test {
namespace {

using sdl::MixerAudio;

/// The shipped sound bank played through SDL_mixer on the dummy audio driver.
struct Sound : ::testing::Test {
    GameData data;
    Log log;
    LogCapture capture{log};
    std::unique_ptr<MixerAudio> audio;

    void SetUp() override {
        EnsureSdl();
        TypeRegistry registry;
        RegisterGameTypes(registry);
        ASSERT_FALSE(LoadGameData(registry, TILEDRIFT_ASSETS, data));
        audio = std::make_unique<MixerAudio>(log, 7);
    }
    void Open() { ASSERT_TRUE(audio->Open(data.sounds, data.root)); }
    std::vector<MixerAudio::Voice> Voices(const std::string& group) {
        std::vector<MixerAudio::Voice> out;
        for (auto& v : audio->Playing())
            if (v.group == group) out.push_back(v);
        return out;
    }
};

TEST_F(Sound, AGroupPlayedWithoutAVariationPicksOneOfItsVariations) {
    Open();
    std::set<std::string> picked;
    for (int i = 0; i < 30; ++i) {
        audio->Play("match", {}, 1.0f, std::nullopt);
        auto voices = audio->Playing();
        ASSERT_FALSE(voices.empty());
        picked.insert(voices.back().variation);
        audio->StopAll("match");
    }
    EXPECT_EQ(picked, (std::set<std::string>{"match_1", "match_2", "match_3"}));
}

TEST_F(Sound, VolumeIsTheGroupsTimesThePlaysAndPitchIsTheGroupsUnlessGiven) {
    data.sounds.groups["Effects"].pitch = 1.25f;
    Open();
    audio->Play("Effects", "lose", 0.5f, std::nullopt);
    auto configured = Voices("Effects");
    ASSERT_EQ(configured.size(), 1u);
    EXPECT_FLOAT_EQ(configured[0].volume, 0.9f * 0.5f);
    EXPECT_EQ(configured[0].mixerVolume, int(std::lround(0.45 * 128)));
    EXPECT_FLOAT_EQ(configured[0].pitch, 1.25f);
    audio->StopAll("Effects");

    audio->Play("Effects", "lose", 1.0f, 1.0f);
    auto plain = Voices("Effects");
    audio->StopAll("Effects");
    audio->Play("Effects", "lose", 1.0f, 2.0f);
    auto faster = Voices("Effects");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(faster.size(), 1u);
    // Twice the pitch plays the same sound in half the time.
    EXPECT_NEAR(double(faster[0].samples), double(plain[0].samples) / 2.0, 2);
    EXPECT_NEAR(double(configured[0].samples), double(plain[0].samples) / 1.25, 2);
}

TEST_F(Sound, StoppingAGroupStopsOnlyItsSounds) {
    Open();
    audio->Play("clock countdown", {}, 1.0f, std::nullopt);
    audio->Play("clock countdown", {}, 1.0f, std::nullopt);
    audio->Play("Effects", "lose", 1.0f, std::nullopt);
    ASSERT_EQ(Voices("clock countdown").size(), 2u);
    EXPECT_TRUE(Voices("clock countdown")[0].loop);
    audio->StopAll("clock countdown");
    EXPECT_TRUE(Voices("clock countdown").empty());
    EXPECT_EQ(Voices("Effects").size(), 1u);
}

TEST_F(Sound, TheMusicLoopsOnItsBusWhichMutesWithoutStopping) {
    Open();
    audio->Play("music", "loop", 1.0f, std::nullopt);
    EXPECT_TRUE(Voices("music").empty()); // a long loop starts once decoded, off the frame
    audio->FinishLoading();
    auto music = Voices("music");
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].bus, "Music");
    EXPECT_TRUE(music[0].loop);
    EXPECT_EQ(music[0].mixerVolume, int(std::lround(0.45 * 128)));

    audio->Play("Effects", "lose", 1.0f, std::nullopt);
    audio->MuteBus("Music");
    EXPECT_TRUE(audio->IsBusMuted("Music"));
    ASSERT_EQ(Voices("music").size(), 1u); // still playing, silently
    EXPECT_EQ(Voices("music")[0].mixerVolume, 0);
    EXPECT_GT(Voices("Effects")[0].mixerVolume, 0); // other buses are not touched

    audio->UnmuteBus("Music");
    EXPECT_FALSE(audio->IsBusMuted("Music"));
    EXPECT_EQ(Voices("music")[0].mixerVolume, int(std::lround(0.45 * 128)));
    audio->Play("music", "loop", 1.0f, std::nullopt); // playing already: not restarted, not doubled
    EXPECT_EQ(Voices("music").size(), 1u);
}

TEST_F(Sound, WhatHappensBeforeTheDeviceOpensIsCarriedOutWhenItDoes) {
    audio->MuteBus("Music");
    audio->Play("music", "loop", 1.0f, std::nullopt);
    audio->Play("clock countdown", {}, 1.0f, std::nullopt);
    EXPECT_TRUE(audio->Playing().empty());
    Open();
    audio->FinishLoading();
    ASSERT_EQ(Voices("music").size(), 1u);
    EXPECT_EQ(Voices("music")[0].mixerVolume, 0); // muted before it ever sounded
    EXPECT_EQ(Voices("clock countdown").size(), 1u);
}

TEST_F(Sound, UnknownSoundsAreReportedOnceAndTheGameGoesOn) {
    Open();
    for (int i = 0; i < 3; ++i) {
        audio->Play("Effect", "lose", 1.0f, std::nullopt);
        audio->Play("Effects", "loose", 1.0f, std::nullopt);
    }
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{
                  "Cannot play the sound group \"Effect\": there is no such group",
                  "Cannot play \"loose\" of the sound group \"Effects\": there is no such "
                  "variation"}));
    EXPECT_TRUE(audio->Playing().empty());
}

TEST_F(Sound, WithoutADeviceTheGameRunsSilent) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    bool opened = audio->Open(data.sounds, data.root);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(opened);
    audio->Play("Effects", "lose", 1.0f, std::nullopt);
    audio->MuteBus("Music");
    EXPECT_TRUE(audio->IsBusMuted("Music"));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(capture.Texts()[0].rfind("No sound: the audio device cannot be opened", 0), 0u)
        << capture.Texts()[0];
}

} // namespace
} // namespace td::test
#endif
