#include "backends/sdl/MixerAudio.h"

#include "backends/sdl/WorkerThread.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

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

/// SDL_mixer, loaded when the device opens rather than with the game: with it come forty
/// libraries (decoders and synthesisers the game never uses, their sound servers' clients),
/// whose loading would otherwise delay the first frame.
struct MixerLibrary {
    void* handle = nullptr;
    decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&::Mix_GroupAvailable) GroupAvailable = nullptr;
    decltype(&::Mix_GroupOldest) GroupOldest = nullptr;
    decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&::Mix_Init) Init = nullptr;
    decltype(&::Mix_LoadWAV) LoadWAV = nullptr;
    decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&::Mix_Pause) Pause = nullptr;
    decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&::Mix_Playing) Playing = nullptr;
    decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&::Mix_Quit) Quit = nullptr;
    decltype(&::Mix_Resume) Resume = nullptr;
    decltype(&::Mix_Volume) Volume = nullptr;

    /// Null, with the reason in error, when the library or one of its functions is missing.
    static const MixerLibrary* Get(std::string& error) {
        static std::string failure;
        static const MixerLibrary* library = []() -> const MixerLibrary* {
            static MixerLibrary m;
            for (const char* name : {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"})
                if ((m.handle = SDL_LoadObject(name))) break;
            if (!m.handle) {
                failure = SDL_GetError();
                return nullptr;
            }
            bool complete = true;
            auto bind = [&](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    SDL_LoadFunction(m.handle, name));
                complete = complete && function;
            };
            bind(m.AllocateChannels, "Mix_AllocateChannels");
            bind(m.CloseAudio, "Mix_CloseAudio");
            bind(m.FreeChunk, "Mix_FreeChunk");
            bind(m.GroupAvailable, "Mix_GroupAvailable");
            bind(m.GroupOldest, "Mix_GroupOldest");
            bind(m.HaltChannel, "Mix_HaltChannel");
            bind(m.Init, "Mix_Init");
            bind(m.LoadWAV, "Mix_LoadWAV");
            bind(m.OpenAudio, "Mix_OpenAudio");
            bind(m.Pause, "Mix_Pause");
            bind(m.PlayChannel, "Mix_PlayChannel");
            bind(m.Playing, "Mix_Playing");
            bind(m.QuerySpec, "Mix_QuerySpec");
            bind(m.Quit, "Mix_Quit");
            bind(m.Resume, "Mix_Resume");
            bind(m.Volume, "Mix_Volume");
            if (!complete) failure = "SDL_mixer lacks a function the game uses";
            return complete ? &m : nullptr;
        }();
        if (!library) error = failure;
        return library;
    }
};

const MixerLibrary& Mix() {
    std::string error;
    return *MixerLibrary::Get(error); // only called once Open has found the library
}

int ToMixerVolume(float volume) {
    return std::clamp(int(std::lround(volume * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME);
}

void SDLCALL MixEffects(void* voices, Uint8* stream, int len) {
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
    for (auto& [file, loading] : loading_) {
        Mix_Chunk* chunk = loading.get(); // decoding needs the device: finish it first
        if (chunk) Mix().FreeChunk(chunk);
    }
    if (!open_) return;
    CloseEffects(true); // before the sounds it plays are freed
    if (closing_.valid()) closing_.get();
    Mix().HaltChannel(-1);
    for (auto& [key, chunk] : chunks_)
        Mix().FreeChunk(chunk);
    Mix().CloseAudio();
    Mix().Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::Open(const SoundBank& bank, const std::filesystem::path& dataRoot) {
    if (open_ || failed_) return open_;
    bank_ = bank;
    root_ = dataRoot;
    std::string missing;
    if (!MixerLibrary::Get(missing)) {
        log_.Warning("No sound: SDL_mixer cannot be loaded (" + missing + ")");
        failed_ = true;
        beforeOpen_.clear();
        return false;
    }
    // Mono, like every sound of the game: half the mixing and the memory of stereo.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        Mix().OpenAudio(44100, AUDIO_S16SYS, 1, kMusicBuffer) != 0) {
        log_.Warning(std::string("No sound: the audio device cannot be opened (") + SDL_GetError() +
                     ")");
        failed_ = true;
        beforeOpen_.clear();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix().Init(MIX_INIT_OGG);
    Mix().AllocateChannels(kChannels);
    Mix().QuerySpec(&frequency_, &format_, &deviceChannels_);
    // The short sounds' device mixes the same samples: it takes the music device's format.
    voices_ = std::make_unique<VoiceMix>(
        kChannels, format_, std::max(1, deviceChannels_) * int(SDL_AUDIO_BITSIZE(format_) / 8),
        SDL_AUDIO_ISSIGNED(format_) ? 0 : 0x80);
    outputChannels_ = format_ == AUDIO_S16SYS ? deviceChannels_ : 0; // pitch needs 16-bit samples
    open_ = true;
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
    if (paused)
        Mix().Pause(-1);
    else
        Mix().Resume(-1);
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
    want.callback = MixEffects;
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

Mix_Chunk* MixerAudio::Chunk(const std::string& file, float pitch) {
    int thousandths = outputChannels_ > 0 ? int(std::lround(pitch * 1000)) : 1000;
    thousandths = std::clamp(thousandths, 50, 20000);
    auto key = std::make_pair(file, thousandths);
    if (auto it = chunks_.find(key); it != chunks_.end()) return it->second;

    Mix_Chunk* chunk = nullptr;
    if (thousandths == 1000) {
        auto path = ResolveAssetPath(root_, file);
        chunk = path ? Mix().LoadWAV(path->string().c_str()) : nullptr;
        if (!chunk) {
            Warn("Cannot load the sound " + file + ": " +
                 (path ? SDL_GetError() : "outside the data folder"));
            return nullptr;
        }
    } else {
        // Played faster or slower: the same samples resampled, linearly, to fewer or more.
        Mix_Chunk* base = Chunk(file, 1.0f);
        if (!base) return nullptr;
        std::size_t frameBytes = std::size_t(outputChannels_) * 2;
        std::size_t frames = base->alen / frameBytes;
        if (frames == 0) return base;
        double step = thousandths / 1000.0;
        std::size_t outFrames = std::max<std::size_t>(1, std::size_t(double(frames) / step));
        auto* out = static_cast<Sint16*>(SDL_malloc(outFrames * frameBytes));
        auto* in = reinterpret_cast<const Sint16*>(base->abuf);
        for (std::size_t i = 0; i < outFrames; ++i) {
            double at = double(i) * step;
            std::size_t j = std::min(frames - 1, std::size_t(at));
            std::size_t k = std::min(frames - 1, j + 1);
            double f = at - double(j);
            for (int c = 0; c < outputChannels_; ++c)
                out[i * outputChannels_ + c] = Sint16(std::lround(
                    in[j * outputChannels_ + c] * (1 - f) + in[k * outputChannels_ + c] * f));
        }
        chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
        chunk->allocated = 1; // SDL_mixer frees the samples with the chunk
        chunk->abuf = reinterpret_cast<Uint8*>(out);
        chunk->alen = Uint32(outFrames * frameBytes);
        chunk->volume = MIX_MAX_VOLUME;
    }
    chunks_[key] = chunk;
    return chunk;
}

int MixerAudio::VolumeOf(const Channel& c) const {
    return IsBusMuted(c.bus) ? 0 : ToMixerVolume(c.volume);
}

void MixerAudio::ApplyVolume(int channel) {
    Mix().Volume(channel, VolumeOf(channels_.at(channel)));
}

void MixerAudio::Start(Channel voice) {
    voice.chunk = Chunk(voice.file, voice.pitch);
    if (!voice.chunk) return;
    if (voice.bus != kMusicBus && OpenEffects()) {
        int slot = -1;
        {
            DeviceLock lock(effects_);
            // At its volume from the start, so a sound on a muted bus never starts audibly.
            slot =
                voices_->Start(voice.chunk->abuf, voice.chunk->alen, voice.loop, VolumeOf(voice));
        }
        if (slot < 0) return;
        idle_.Sounding();
        effectChannels_[slot] = std::move(voice);
        return;
    }
    int channel = Mix().GroupAvailable(-1);
    if (channel < 0) channel = Mix().GroupOldest(-1);
    if (channel < 0) return;
    Mix().HaltChannel(channel);
    channels_[channel] = voice;
    // The volume first, so a sound on a muted bus never starts audibly.
    ApplyVolume(channel);
    if (Mix().PlayChannel(channel, voice.chunk, voice.loop ? -1 : 0) < 0) {
        Warn(std::string("Cannot play a sound: ") + SDL_GetError());
        channels_.erase(channel);
    }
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
    for (auto& [channel, c] : channels_)
        if (same(c) && Mix().Playing(channel)) return;
    if (std::any_of(waiting_.begin(), waiting_.end(), same)) return;
    if (chunks_.count({voice.file, 1000})) {
        Start(std::move(voice));
        return;
    }
    // A long loop: decoded away from the frame loop, started by Poll when it is ready.
    if (!loading_.count(voice.file)) {
        auto path = ResolveAssetPath(root_, voice.file);
        std::string name = path ? path->string() : std::string();
        loading_[voice.file] = std::async(std::launch::async, [name]() -> Mix_Chunk* {
            SdlThreadState sdl;
            return name.empty() ? nullptr : Mix().LoadWAV(name.c_str());
        });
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
        if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        std::string file = it->first;
        Mix_Chunk* chunk = it->second.get();
        it = loading_.erase(it);
        if (chunk)
            chunks_[{file, 1000}] = chunk;
        else
            Warn("Cannot load the sound " + file);
        std::vector<Channel> ready;
        std::erase_if(waiting_, [&](Channel& c) {
            if (c.file != file) return false;
            ready.push_back(std::move(c));
            return true;
        });
        if (chunk)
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
        loading.wait();
    Poll();
}

void MixerAudio::StopAll(const std::string& group) {
    if (!open_) {
        if (!failed_) beforeOpen_.push_back([=, this] { StopAll(group); });
        return;
    }
    for (auto& [channel, voice] : channels_)
        if (voice.group == group) Mix().HaltChannel(channel);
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
    for (auto& [channel, c] : channels_) {
        if (!Mix().Playing(channel)) continue;
        out.push_back({c.group, c.variation, c.bus, c.volume, c.pitch, Mix().Volume(channel, -1),
                       c.chunk->alen / frameBytes, c.loop});
    }
    DeviceLock lock(effects_);
    for (auto& [slot, c] : effectChannels_) {
        if (!voices_->Playing(slot)) continue;
        out.push_back({c.group, c.variation, c.bus, c.volume, c.pitch, voices_->Volume(slot),
                       c.chunk->alen / frameBytes, c.loop});
    }
    return out;
}

} // namespace td::sdl
