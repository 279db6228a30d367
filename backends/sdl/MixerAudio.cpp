#include "backends/sdl/MixerAudio.h"

#include "backends/sdl/VorbisStream.h"
#include "backends/sdl/WorkerThread.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <utility>

namespace td::sdl {

namespace {
constexpr int kChannels = 24;
// Buffers in sample frames: the music's long one (186 ms) wakes its device's thread five times
// a second instead of forty, which is what the menu at rest costs; a change to the music (the
// switch, a pause) is heard up to two buffers later. The short sounds' keeps a tap's sound as
// prompt as the tap (23 ms).
constexpr int kMusicBuffer = 8192;
constexpr int kEffectsBuffer = 1024;
// How long the device of short sounds stays open after the last one ended: a round's taps
// come sooner, the menu is at rest well before.
constexpr double kEffectsLinger = 1.0;

int ToMixerVolume(float volume) {
    return std::clamp(int(std::lround(volume * SDL_MIX_MAXVOLUME)), 0, SDL_MIX_MAXVOLUME);
}

void SDLCALL MixVoices(void* voices, Uint8* stream, int len) {
    static_cast<VoiceMix*>(voices)->Mix(stream, len);
}

/// Holds a device's lock, which its callback runs under, for the length of a scope.
struct DeviceLock {
    SDL_AudioDeviceID device;
    explicit DeviceLock(SDL_AudioDeviceID d) : device(d) {
        if (device) SDL_LockAudioDevice(device);
    }
    ~DeviceLock() {
        if (device) SDL_UnlockAudioDevice(device);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};
} // namespace

MixerAudio::MixerAudio(Log& log, std::uint32_t seed)
    : log_(log), random_(seed), idle_(kEffectsLinger) {
}

double MixerAudio::Now() const {
    if (clock) return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MixerAudio::~MixerAudio() {
    loading_.clear(); // waits for the decoding under way
    if (!open_) return;
    CloseEffects(true); // before the sounds it plays are freed
    if (closing_.valid()) closing_.get();
    SDL_CloseAudioDevice(music_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::Open(const SoundBank& bank, const std::filesystem::path& dataRoot) {
    if (open_ || failed_) return open_;
    bank_ = bank;
    root_ = dataRoot;
    // Mono, like every sound of the game: half the mixing and the memory of stereo. SDL
    // converts to what the device takes.
    format_ = AUDIO_S16SYS;
    frequency_ = 44100;
    deviceChannels_ = 1;
    musicVoices_ = std::make_unique<VoiceMix>(kChannels, format_, 2, 0);
    SDL_AudioSpec want{};
    want.freq = frequency_;
    want.format = format_;
    want.channels = Uint8(deviceChannels_);
    want.samples = kMusicBuffer;
    want.callback = MixVoices;
    want.userdata = musicVoices_.get();
    SDL_AudioSpec have{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        (music_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0)) == 0) {
        log_.Warning(std::string("No sound: the audio device cannot be opened (") + SDL_GetError() +
                     ")");
        failed_ = true;
        beforeOpen_.clear();
        musicVoices_.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The short sounds' device mixes the same samples: it takes the music device's format.
    voices_ = std::make_unique<VoiceMix>(
        kChannels, format_, std::max(1, deviceChannels_) * int(SDL_AUDIO_BITSIZE(format_) / 8),
        SDL_AUDIO_ISSIGNED(format_) ? 0 : 0x80);
    outputChannels_ = format_ == AUDIO_S16SYS ? deviceChannels_ : 0; // pitch needs 16-bit samples
    open_ = true;
    SDL_PauseAudioDevice(music_, paused_ ? 1 : 0);
    auto pending = std::move(beforeOpen_);
    beforeOpen_.clear();
    for (auto& call : pending)
        call();
    return true;
}

void MixerAudio::SetPaused(bool paused) {
    inBackground_ = paused;
    Hold(inBackground_ || gamePaused_);
}

void MixerAudio::SetGamePaused(bool paused) {
    gamePaused_ = paused;
    Hold(inBackground_ || gamePaused_);
}

void MixerAudio::Hold(bool paused) {
    paused_ = paused;
    if (!open_) return;
    SDL_PauseAudioDevice(music_, paused ? 1 : 0);
    if (effects_) SDL_PauseAudioDevice(effects_, paused ? 1 : 0);
}

bool MixerAudio::OpenEffects() {
    if (effects_) return true;
    if (effectsFailed_ || !voices_) return false;
    // Its voices are this device's too: the one closing must have stopped.
    if (closing_.valid()) closing_.get();
    SDL_AudioSpec want{};
    want.freq = frequency_;
    want.format = format_;
    want.channels = Uint8(std::max(1, deviceChannels_));
    want.samples = kEffectsBuffer;
    want.callback = MixVoices;
    want.userdata = voices_.get();
    SDL_AudioSpec have{};
    // No changes allowed: the decoded samples are in exactly this format.
    effects_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!effects_) {
        // Some backends (SDL's dummy one among them) offer a single device.
        effectsFailed_ = true;
        log_.Info(std::string("Short sounds share the music's audio device: ") + SDL_GetError());
        return false;
    }
    effectsPeriod_ = double(have.samples) / double(std::max(1, have.freq));
    SDL_PauseAudioDevice(effects_, paused_ ? 1 : 0);
    return true;
}

void MixerAudio::CloseEffects(bool wait) {
    if (!effects_) return;
    {
        DeviceLock lock(effects_);
        voices_->StopAll(); // silence from now until the device has gone
    }
    effectChannels_.clear();
    SDL_AudioDeviceID device = std::exchange(effects_, 0);
    // Closing lets the device play out two buffers first (and a sound server may take longer):
    // a stall that the frame loop must not wait for.
    closing_ = std::async(std::launch::async, [device] {
        SdlThreadState sdl;
        SDL_CloseAudioDevice(device);
    });
    if (wait) closing_.get();
}

void MixerAudio::Warn(const std::string& text) {
    if (warned_.insert(text).second) log_.Warning(text);
}

const MixerAudio::Samples* MixerAudio::Chunk(const std::string& file, float pitch) {
    int thousandths = outputChannels_ > 0 ? int(std::lround(pitch * 1000)) : 1000;
    thousandths = std::clamp(thousandths, 50, 20000);
    auto key = std::make_pair(file, thousandths);
    if (auto it = chunks_.find(key); it != chunks_.end()) return &it->second;

    Samples samples;
    if (thousandths == 1000) {
        auto path = ResolveAssetPath(root_, file);
        std::string error =
            path ? DecodeWhole(path->string(), format_, deviceChannels_, frequency_, samples)
                 : "outside the data folder";
        if (!error.empty()) {
            Warn("Cannot load the sound " + file + ": " + error);
            return nullptr;
        }
    } else {
        // Played faster or slower: the same samples resampled, linearly, to fewer or more.
        const Samples* base = Chunk(file, 1.0f);
        if (!base) return nullptr;
        std::size_t frameBytes = std::size_t(outputChannels_) * 2;
        std::size_t frames = base->size() / frameBytes;
        if (frames == 0) return base;
        double step = thousandths / 1000.0;
        std::size_t outFrames = std::max<std::size_t>(1, std::size_t(double(frames) / step));
        samples.resize(outFrames * frameBytes);
        auto* out = reinterpret_cast<Sint16*>(samples.data());
        auto* in = reinterpret_cast<const Sint16*>(base->data());
        for (std::size_t i = 0; i < outFrames; ++i) {
            double at = double(i) * step;
            std::size_t j = std::min(frames - 1, std::size_t(at));
            std::size_t k = std::min(frames - 1, j + 1);
            double f = at - double(j);
            for (int c = 0; c < outputChannels_; ++c)
                out[i * outputChannels_ + c] = Sint16(std::lround(
                    in[j * outputChannels_ + c] * (1 - f) + in[k * outputChannels_ + c] * f));
        }
    }
    return &(chunks_[key] = std::move(samples));
}

int MixerAudio::VolumeOf(const Channel& c) const {
    return IsBusMuted(c.bus) ? 0 : ToMixerVolume(c.volume);
}

void MixerAudio::ApplyVolume(int channel) {
    DeviceLock lock(music_);
    musicVoices_->SetVolume(channel, VolumeOf(channels_.at(channel)));
}

void MixerAudio::Start(Channel voice) {
    voice.chunk = Chunk(voice.file, voice.pitch);
    if (!voice.chunk) return;
    if (voice.bus != kMusicBus && OpenEffects()) {
        int slot = -1;
        {
            DeviceLock lock(effects_);
            // At its volume from the start, so a sound on a muted bus never starts audibly.
            slot = voices_->Start(voice.chunk->data(), voice.chunk->size(), voice.loop,
                                  VolumeOf(voice));
        }
        if (slot < 0) return;
        idle_.Sounding();
        effectChannels_[slot] = std::move(voice);
        return;
    }
    int slot = -1;
    {
        DeviceLock lock(music_);
        // At its volume from the start, so a sound on a muted bus never starts audibly.
        slot = musicVoices_->Start(voice.chunk->data(), voice.chunk->size(), voice.loop,
                                   VolumeOf(voice));
    }
    if (slot >= 0) channels_[slot] = std::move(voice);
}

void MixerAudio::Play(const std::string& group, const std::string& variation, float volume,
                      std::optional<float> pitch) {
    if (failed_) return;
    if (!open_) {
        beforeOpen_.push_back([=, this] { Play(group, variation, volume, pitch); });
        return;
    }
    SoundChoice choice = ChooseSound(bank_, group, variation, [this](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    });
    if (!choice.group) {
        Warn(choice.problem);
        return;
    }
    const SoundGroup& sounds = *choice.group;
    const std::pair<std::string, std::string>* chosen = choice.variation;
    Channel voice{group,
                  chosen->first,
                  sounds.bus,
                  chosen->second,
                  sounds.volume * volume,
                  pitch.value_or(sounds.pitch),
                  sounds.loop,
                  nullptr};

    if (sounds.bus != kMusicBus) {
        Start(std::move(voice));
        return;
    }
    // Music: one loop at a time, never restarted by a second request.
    auto same = [&](const Channel& c) {
        return c.group == voice.group && c.variation == voice.variation;
    };
    {
        DeviceLock lock(music_);
        for (auto& [channel, c] : channels_)
            if (same(c) && musicVoices_->Playing(channel)) return;
    }
    if (std::any_of(waiting_.begin(), waiting_.end(), same)) return;
    if (chunks_.count({voice.file, 1000})) {
        Start(std::move(voice));
        return;
    }
    // A long loop: decoded away from the frame loop, started by Poll when it is ready. Whole,
    // once: decoding it as it plays costs more of a core at rest than its mixing (0.15 % more,
    // measured), which is not worth its 1.7 MiB.
    if (!loading_.count(voice.file)) {
        auto path = ResolveAssetPath(root_, voice.file);
        auto loading = std::make_unique<Decoding>();
        Decoding* l = loading.get();
        l->done = std::async(std::launch::async, [l, name = path ? path->string() : std::string(),
                                                  format = format_, channels = deviceChannels_,
                                                  rate = frequency_] {
            SdlThreadState sdl;
            l->error = name.empty() ? "outside the data folder"
                                    : DecodeWhole(name, format, channels, rate, l->samples);
        });
        loading_[voice.file] = std::move(loading);
    }
    waiting_.push_back(std::move(voice));
}

void MixerAudio::Poll() {
    if (effects_) {
        bool playing = false;
        {
            DeviceLock lock(effects_);
            playing = voices_->AnyPlaying();
        }
        if (idle_.Poll(Now(), playing, paused_)) CloseEffects(false);
    }
    for (auto it = loading_.begin(); it != loading_.end();) {
        if (it->second->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        std::string file = it->first;
        std::unique_ptr<Decoding> loaded = std::move(it->second);
        it = loading_.erase(it);
        loaded->done.get();
        bool ok = loaded->error.empty();
        if (ok)
            chunks_[{file, 1000}] = std::move(loaded->samples);
        else
            Warn("Cannot load the sound " + file + ": " + loaded->error);
        std::vector<Channel> ready;
        std::erase_if(waiting_, [&](Channel& c) {
            if (c.file != file) return false;
            ready.push_back(std::move(c));
            return true;
        });
        if (ok)
            for (Channel& voice : ready)
                Start(std::move(voice));
    }
}

std::optional<double> MixerAudio::NextPollIn() const {
    if (!effects_) return std::nullopt;
    bool playing = false;
    std::optional<double> left;
    {
        DeviceLock lock(effects_);
        playing = voices_->AnyPlaying();
        left = voices_->SecondsLeft(frequency_);
    }
    return idle_.NextPoll(Now(), playing, left, paused_, effectsPeriod_);
}

void MixerAudio::FinishLoading() {
    for (auto& [file, loading] : loading_)
        loading->done.wait();
    Poll();
}

void MixerAudio::StopAll(const std::string& group) {
    if (!open_) {
        if (!failed_) beforeOpen_.push_back([=, this] { StopAll(group); });
        return;
    }
    {
        DeviceLock lock(music_);
        std::erase_if(channels_, [&](const auto& entry) {
            if (entry.second.group != group) return false;
            musicVoices_->Stop(entry.first);
            return true;
        });
    }
    {
        DeviceLock lock(effects_);
        std::erase_if(effectChannels_, [&](const auto& entry) {
            if (entry.second.group != group) return false;
            voices_->Stop(entry.first);
            return true;
        });
    }
    std::erase_if(waiting_, [&](const Channel& c) { return c.group == group; });
}

void MixerAudio::MuteBus(const std::string& bus) {
    muted_.insert(bus);
    ApplyBusVolume(bus);
}

void MixerAudio::UnmuteBus(const std::string& bus) {
    muted_.erase(bus);
    ApplyBusVolume(bus);
}

void MixerAudio::ApplyBusVolume(const std::string& bus) {
    if (!open_) return;
    for (auto& [channel, voice] : channels_)
        if (voice.bus == bus) ApplyVolume(channel);
    DeviceLock lock(effects_);
    for (auto& [slot, voice] : effectChannels_)
        if (voice.bus == bus) voices_->SetVolume(slot, VolumeOf(voice));
}

std::vector<MixerAudio::Voice> MixerAudio::Playing() const {
    std::vector<Voice> out;
    if (!open_) return out;
    const std::size_t frameBytes = std::size_t(std::max(1, outputChannels_) * 2);
    auto frames = [&](const Channel& c) { return c.chunk->size() / frameBytes; };
    {
        DeviceLock lock(music_);
        for (auto& [channel, c] : channels_) {
            if (!musicVoices_->Playing(channel)) continue;
            out.push_back({c.group, c.variation, c.bus, c.volume, c.pitch,
                           musicVoices_->Volume(channel), frames(c), c.loop});
        }
    }
    DeviceLock lock(effects_);
    for (auto& [slot, c] : effectChannels_) {
        if (!voices_->Playing(slot)) continue;
        out.push_back({c.group, c.variation, c.bus, c.volume, c.pitch, voices_->Volume(slot),
                       frames(c), c.loop});
    }
    return out;
}

} // namespace td::sdl
