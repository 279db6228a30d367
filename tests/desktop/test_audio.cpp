/*
 * Checks the sound backend without a sound card: what MixerAudio plays, how loud and how fast, how
 * its buses mute and when its device for short sounds opens and closes, and then that VorbisStream
 * decodes files to their end. The Sound tests run once with each SDL driver and read the outcome
 * from the voices that Playing() lists. They open the device themselves, as some change the sound
 * bank or play something before that. Time stands still unless a test moves the fixture's now, so
 * a quiet second passes without waiting.
 */
#ifdef TILEDRIFT_HAS_SDL
#include "app/common/GameApp.h"
#include "backends/sdl/MixerAudio.h"
#include "backends/sdl/VorbisStream.h"
#include "desktop/SdlSupport.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace td::test {
namespace {

using sdl::MixerAudio;
namespace fs = std::filesystem;

/// SDL's warning that its disk driver is in use, on every device opened.
void QuietAudioLog(void* previous, int category, SDL_LogPriority priority, const char* message) {
    // Messages of the audio category are dropped, real ones included; the others go on to the
    // output function that was set before, which SetUp passes in as previous.
    if (category == SDL_LOG_CATEGORY_AUDIO) return;
    auto* output = reinterpret_cast<SDL_LogOutputFunction>(previous);
    if (output) output(nullptr, category, priority, message);
}

/// The shipped sound bank played on a driver that offers one device (dummy:
/// the short sounds share the music's) or several (disk, into /dev/null: they get their own).
struct Sound : ::testing::TestWithParam<const char*> {
    GameData data;
    Log log;
    // Built from log, so it has to be declared after it; audio comes later still and is destroyed
    // before both.
    LogCapture capture{log};
    std::unique_ptr<MixerAudio> audio;
    double now = 100;
    SDL_LogOutputFunction logOutput = nullptr;
    void* logData = nullptr;

    bool OwnDevice() const { return std::string(GetParam()) == "disk"; }
    void SetUp() override {
        EnsureSdl();
        // Has to follow EnsureSdl, whose first call sets the driver to "dummy" and would undo the
        // choice of "disk".
        setenv("SDL_AUDIODRIVER", GetParam(), 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        // The function in use is fetched before it is replaced: QuietAudioLog forwards to it, and
        // TearDown puts it back.
        SDL_LogGetOutputFunction(&logOutput, &logData);
        SDL_LogSetOutputFunction(QuietAudioLog, reinterpret_cast<void*>(logOutput));
        TypeRegistry registry;
        RegisterGameTypes(registry);
        ASSERT_FALSE(LoadGameData(registry, TILEDRIFT_ASSETS, data));
        audio = std::make_unique<MixerAudio>(log, 7);
        // Reads now through this at each call, so audio sees a change to now at once.
        audio->clock = [this] { return now; };
    }
    void TearDown() override {
        // The mixer goes first, while the log filter is still in place to swallow what closing its
        // devices may log.
        audio.reset();
        SDL_LogSetOutputFunction(logOutput, logData);
        // EnsureSdl sets the driver only once per process, so later tests rely on this line to get
        // the dummy driver back.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void Open() { ASSERT_TRUE(audio->Open(data.sounds, data.root)); }
    // The voices are copies, so a test can stop a group and still compare what was playing.
    std::vector<MixerAudio::Voice> Voices(const std::string& group) {
        std::vector<MixerAudio::Voice> out;
        for (auto& v : audio->Playing())
            if (v.group == group) out.push_back(v);
        return out;
    }
};

// Stopping the group after each play leaves back() as the sound just started. With three
// variations picked evenly, 30 plays miss a given one with a chance of (2/3)^30, about 5 in a
// million.
TEST_P(Sound, AGroupPlayedWithoutAVariationPicksOneOfItsVariations) {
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

TEST_P(Sound, VolumeIsTheGroupsTimesThePlaysAndPitchIsTheGroupsUnlessGiven) {
    // The pitch is changed before Open, which is where audio is handed the bank.
    data.sounds.groups["Effects"].pitch = 1.25f;
    Open();
    audio->Play("Effects", "lose", 0.5f, std::nullopt);
    auto configured = Voices("Effects");
    ASSERT_EQ(configured.size(), 1u);
    EXPECT_FLOAT_EQ(configured[0].volume, 0.9f * 0.5f);
    // SDL_mixer's full volume is 128, so 0.9 * 0.5 = 0.45 gives 57.6, rounded to 58.
    EXPECT_EQ(configured[0].mixerVolume, int(std::lround(0.45 * 128)));
    EXPECT_FLOAT_EQ(configured[0].pitch, 1.25f);
    audio->StopAll("Effects");

    // A pitch of 1.0 given with the play replaces the group's 1.25, which makes this the unchanged
    // length the other two are measured against.
    audio->Play("Effects", "lose", 1.0f, 1.0f);
    auto plain = Voices("Effects");
    audio->StopAll("Effects");
    audio->Play("Effects", "lose", 1.0f, 2.0f);
    auto faster = Voices("Effects");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(faster.size(), 1u);
    // Twice the pitch plays the same sound in half the time.
    EXPECT_NEAR(double(faster[0].samples), double(plain[0].samples) / 2.0, 2);
    // The group's pitch shortens the sound as a given one does: at 1.25 it has four fifths of the
    // samples. The slack of 2 leaves room for rounding.
    EXPECT_NEAR(double(configured[0].samples), double(plain[0].samples) / 1.25, 2);
}

TEST_P(Sound, StoppingAGroupStopsOnlyItsSounds) {
    Open();
    audio->Play("clock countdown", {}, 1.0f, std::nullopt);
    audio->Play("clock countdown", {}, 1.0f, std::nullopt);
    audio->Play("Effects", "lose", 1.0f, std::nullopt);
    // Playing a short loop again adds a second voice, unlike the music, which is not doubled.
    ASSERT_EQ(Voices("clock countdown").size(), 2u);
    // A looping voice does not end by itself, so the empty list further down can only come from
    // StopAll.
    EXPECT_TRUE(Voices("clock countdown")[0].loop);
    audio->StopAll("clock countdown");
    EXPECT_TRUE(Voices("clock countdown").empty());
    EXPECT_EQ(Voices("Effects").size(), 1u);
}

TEST_P(Sound, TheMusicLoopsOnItsBusWhichMutesWithoutStopping) {
    Open();
    audio->Play("music", "loop", 1.0f, std::nullopt);
    EXPECT_TRUE(Voices("music").empty()); // a long loop starts once decoded, off the frame
    // Waits for the decoding, so that the checks below do not depend on how fast it runs.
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
    // The volume from before the mute is back, 0.45 * 128 rounded to 58, without a new call to
    // Play.
    EXPECT_EQ(Voices("music")[0].mixerVolume, int(std::lround(0.45 * 128)));
    audio->Play("music", "loop", 1.0f, std::nullopt); // playing already: not restarted, not doubled
    EXPECT_EQ(Voices("music").size(), 1u);
}

// audio gets the sound bank only in Open, so earlier plays can be no more than remembered by name.
// Playing() stays empty until then, and both the mute and the two sounds take effect afterwards.
TEST_P(Sound, WhatHappensBeforeTheDeviceOpensIsCarriedOutWhenItDoes) {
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

// The first play names a group that does not exist, the second a missing variation of a real
// group. Three rounds give two messages, one for each mistake, in the order they were first made.
TEST_P(Sound, UnknownSoundsAreReportedOnceAndTheGameGoesOn) {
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

TEST_P(Sound, ShortSoundsHaveADeviceOfTheirOwnOnlyWhileTheySound) {
    Open();
    audio->Play("music", "loop", 1.0f, std::nullopt);
    audio->FinishLoading();
    EXPECT_FALSE(audio->EffectsDeviceOpen());
    EXPECT_EQ(audio->NextPollIn(), std::nullopt); // the music alone: the loop may sleep on
    audio->MuteBus("Effects");
    audio->Play("Effects", "lose", 1.0f, std::nullopt);
    // On the disk driver the play itself opens the second device; on dummy there is none to open,
    // and the sound joins the music's.
    EXPECT_EQ(audio->EffectsDeviceOpen(), OwnDevice());
    ASSERT_EQ(Voices("Effects").size(), 1u);
    EXPECT_EQ(Voices("Effects")[0].mixerVolume, 0); // muted from its start, on either device
    audio->UnmuteBus("Effects");
    EXPECT_EQ(Voices("Effects")[0].mixerVolume, int(std::lround(0.9 * 128)));
    // The rest follows the second device as it closes and reopens, which the dummy driver does not
    // have.
    if (!OwnDevice()) return;

    // Playing: looked at again once it has ended (0.8 s, and a buffer's lag at most).
    std::optional<double> next = audio->NextPollIn();
    ASSERT_TRUE(next);
    EXPECT_GT(*next, 0.05);
    EXPECT_LT(*next, 0.8 + 0.05);
    audio->Play("clock countdown", {}, 1.0f, std::nullopt);
    EXPECT_EQ(audio->NextPollIn(), std::nullopt); // a loop: until the game stops it
    audio->StopAll("clock countdown");
    audio->StopAll("Effects");
    // StopAll leaves the device open. This Poll finds nothing sounding and starts the quiet second
    // at now = 100.
    audio->Poll();
    EXPECT_EQ(audio->NextPollIn(), 1.0); // quiet from now, for a second
    // At 100.5 only half of the second is over, so the device must still be open.
    now += 0.5;
    audio->Poll();
    EXPECT_TRUE(audio->EffectsDeviceOpen());
    // Held in the background, the device stays however long that lasts.
    audio->SetPaused(true);
    // Now 105.5, far past the second. While paused, Poll neither closes the device nor asks to be
    // called again.
    now += 5;
    audio->Poll();
    EXPECT_TRUE(audio->EffectsDeviceOpen());
    EXPECT_EQ(audio->NextPollIn(), std::nullopt);
    audio->SetPaused(false);
    audio->Poll();
    // One full second after the first Poll since resuming, at 106.5, the device has to be closed.
    now += 1;
    audio->Poll();
    EXPECT_FALSE(audio->EffectsDeviceOpen());
    EXPECT_EQ(audio->NextPollIn(), std::nullopt);
    EXPECT_EQ(Voices("music").size(), 1u); // on its own device all along

    // The next sound opens it again and plays at once.
    audio->Play("match", "match_2", 1.0f, 1.5f);
    EXPECT_TRUE(audio->EffectsDeviceOpen());
    ASSERT_EQ(Voices("match").size(), 1u);
    EXPECT_EQ(Voices("match")[0].variation, "match_2");
    EXPECT_FLOAT_EQ(Voices("match")[0].pitch, 1.5f);
}

TEST_P(Sound, WithoutADeviceTheGameRunsSilent) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // Called directly and not through the fixture's Open(), which asserts success. The unknown
    // driver name takes effect because SDL reads the variable when audio starts, not in EnsureSdl.
    bool opened = audio->Open(data.sounds, data.root);
    EXPECT_FALSE(opened);
    audio->Play("Effects", "lose", 1.0f, std::nullopt);
    audio->MuteBus("Music");
    EXPECT_TRUE(audio->IsBusMuted("Music"));
    // The failed Open gives the only line: the play and the mute after it add none.
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
    // rfind from position 0 can match only at the start, so this checks how the message begins.
    EXPECT_EQ(capture.Texts()[0].rfind("No sound: the audio device cannot be opened", 0), 0u)
        << capture.Texts()[0];
}

/// Every sample a stream gives, read a piece at a time.
std::vector<Sint16> ReadAll(sdl::VorbisStream& stream, std::size_t piece) {
    // Bytes are gathered first and turned into samples at the end, so a piece may stop in the
    // middle of a sample. Read returning 0 ends the loop.
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> buffer(piece);
    for (std::size_t n; (n = stream.Read(buffer.data(), piece)) > 0;)
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    std::vector<Sint16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::unique_ptr<sdl::VorbisStream> OpenMono(const std::string& file, std::string& error) {
    // Signed 16-bit samples in the machine's own byte order, so ReadAll can copy the bytes
    // straight into Sint16. With one channel a frame is one sample of two bytes.
    return sdl::VorbisStream::Open(file, AUDIO_S16SYS, 1, 44100, error);
}

TEST(VorbisStream, GivesEveryFrameOfTheFileHoweverItIsReadAndThenNoMore) {
    EnsureSdl();
    // The music, the longest sound and the shortest, in pieces of a device's buffer and odd ones.
    for (auto [name, piece] :
         {std::pair{"music_loop.ogg", 16384}, {"clock_countdown.ogg", 2048}, {"match_1.ogg", 6}}) {
        SCOPED_TRACE(name);
        std::string file = std::string(TILEDRIFT_ASSETS) + "/sounds/" + name, error;
        auto stream = OpenMono(file, error);
        ASSERT_TRUE(stream) << error;
        std::vector<Sint16> samples = ReadAll(*stream, std::size_t(piece));
        EXPECT_EQ(samples.size(), stream->Frames());
        EXPECT_EQ(stream->Error(), "");
        std::uint8_t more[4];
        EXPECT_EQ(stream->Read(more, sizeof more), 0u); // ended, and stays so
        std::vector<std::uint8_t> whole;
        EXPECT_EQ(sdl::DecodeWhole(file, AUDIO_S16SYS, 1, 44100, whole), "");
        // The same file decoded in one go must match byte for byte. The sizes are asserted first,
        // or memcmp could read past the end of samples.
        ASSERT_EQ(whole.size(), samples.size() * 2);
        EXPECT_EQ(std::memcmp(whole.data(), samples.data(), whole.size()), 0);
    }
}

TEST(VorbisStream, OtherChannelsAndRatesAreConvertedAndOtherFilesRefused) {
    EnsureSdl();
    // The process id in the name keeps test processes that run at once out of each other's folder.
    fs::path folder =
        fs::temp_directory_path() / ("tiledrift-vorbis-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string stereo = (folder / "stereo.ogg").string();
    auto made =
        RunCommand("sox -n -r 22050 -c 2 '" + stereo + "' synth 0.5 sine 440 sine 660 vol 0.5");
    ASSERT_EQ(made.status, 0) << made.output;
    std::string error;
    auto converted = OpenMono(stereo, error);
    ASSERT_TRUE(converted) << error;
    // Half a second is 11025 stereo frames at 22050 Hz and has to become 22050 mono frames at
    // 44100 Hz.
    EXPECT_NEAR(double(converted->Frames()), 44100 * 0.5, 1);
    std::vector<Sint16> samples = ReadAll(*converted, 4096);
    // What is really read may differ from that length by up to 64 samples, a wider margin than for
    // the count Frames() gives.
    EXPECT_NEAR(double(samples.size()), 44100 * 0.5, 64);
    // The right length alone would also fit silence; a sample above 8000 of at most 32767 shows
    // that the tone came through.
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](Sint16 v) { return v > 8000; }));

    std::ofstream(folder / "text.ogg") << "not a sound";
    for (auto [file, why] :
         {std::pair{(folder / "text.ogg").string(), "it is not Ogg Vorbis"},
          {(folder / "missing.ogg").string(), "it cannot be read"},
          {std::string(TILEDRIFT_ASSETS) + "/sprites/star.png", "it is not Ogg Vorbis"}}) {
        // Emptied for each file, so a reason left by the one before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(OpenMono(file, error)) << file;
        EXPECT_EQ(error, why) << file;
    }
    fs::remove_all(folder);
}

// The driver's name ends each test's name, in place of a bare index. gtest accepts only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Drivers, Sound, ::testing::Values("dummy", "disk"),
                         [](const auto& driver) { return std::string(driver.param); });

} // namespace
} // namespace td::test
#endif
