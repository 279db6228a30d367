// Fuzz target: a sound file as the desktop plays it (on SDL's dummy device): decoded whole when
// first played, resampled for another pitch, streamed and looped as the music is, and stopped.
// Whatever the file holds, it plays or is reported, and the game goes on.

#include "backends/sdl/MixerAudio.h"
#include "fuzz/FuzzData.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>

namespace {

// Opening and closing the device takes a few buffers' time, so one player serves a run of
// inputs, each under a file name of its own (a player keeps what it decoded until it closes).
constexpr int kInputsAPlayer = 200;

td::SoundBank Bank() {
    td::SoundBank bank;
    bank.buses = {"Effects", td::sdl::MixerAudio::kMusicBus};
    bank.groups["tap"] = {"Effects", 1.0f, 1.0f, false, {}};
    bank.groups["loop"] = {td::sdl::MixerAudio::kMusicBus, 1.0f, 1.0f, true, {}};
    for (int i = 0; i < kInputsAPlayer; ++i)
        for (auto* group : {&bank.groups["tap"], &bank.groups["loop"]})
            group->variations.emplace_back(std::to_string(i),
                                           "sounds/fuzzed-" + std::to_string(i) + ".ogg");
    return bank;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto root = td::fuzz::DataCopy();
    static const td::SoundBank bank = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_CRITICAL);
        return Bank();
    }();
    static td::Log log;
    static std::unique_ptr<td::sdl::MixerAudio> audio;
    static int input = 0;
    if (input % kInputsAPlayer == 0) {
        audio.reset();
        audio = std::make_unique<td::sdl::MixerAudio>(log, 1);
        if (!audio->Open(bank, root)) std::abort(); // the dummy device always opens
    }
    const std::string name = std::to_string(input++ % kInputsAPlayer);
    td::fuzz::WriteFile(root / "sounds" / ("fuzzed-" + name + ".ogg"), data, size);
    audio->Play("tap", name, 1.0f, std::nullopt);
    audio->Play("tap", name, 0.5f, 1.37f);
    audio->Play("loop", name, 1.0f, std::nullopt);
    audio->FinishLoading();
    audio->MuteBus(td::sdl::MixerAudio::kMusicBus);
    audio->UnmuteBus(td::sdl::MixerAudio::kMusicBus);
    audio->StopAll("tap");
    audio->StopAll("loop");
    audio->Poll();
    return 0;
}
