#pragma once
// The game's sound on the desktop: Ogg Vorbis files decoded with libvorbisfile, mixed by the
// game itself (MixerVoices.h) on SDL's audio devices. Groups, variations, buses, volumes and
// pitches come from the sound bank of the designer data.
//
// Every sound is decoded once and mixed from memory (the game's sounds are mono, and so is the
// mix). Effects are decoded when first played; the long loops of the bus "Music" are decoded
// on a worker thread and start when ready. A muted bus keeps playing silently, so the music
// resumes where it is when unmuted. Pitch is played by resampling a sound once per pitch.
//
// What a sound costs at rest is the device's thread waking for every buffer, not the mixing,
// and a short buffer wakes it often. So two devices: the music on one with a long buffer (a
// tenth of a second late matters nothing to a loop); every other bus on one with a short
// buffer for taps, opened when a sound starts and closed once nothing has sounded on it for a
// moment. (SDL_mixer would bring forty libraries, about 3 MiB resident, for Vorbis alone.)

#include "backends/sdl/MixerVoices.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace td::sdl {

/// Opens and closes SDL's audio subsystem itself; main thread only. Calls made before Open are
/// kept and carried out on Open (the device is opened after the first frame, so that it never
/// delays it); without a device the game runs silent.
class MixerAudio : public IAudio {
public:
    static constexpr const char* kMusicBus = "Music";

    /// seed picks the variations of groups played without one.
    explicit MixerAudio(Log& log, std::uint32_t seed = std::random_device{}());
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    /// Opens the audio device for a sound bank whose files lie in dataRoot. Returns false (and
    /// logs why) when there is no device.
    bool Open(const SoundBank& bank, const std::filesystem::path& dataRoot);
    bool IsOpen() const { return open_; }
    /// Starts the sounds whose decoding has finished and closes the device of short sounds once
    /// it has been quiet for a while; called once a frame.
    void Poll();
    /// Seconds until Poll has work although nothing asks for a frame (the device of short
    /// sounds to close); none while it has none. The frame loop sleeps no longer than this.
    std::optional<double> NextPollIn() const;
    /// The device of short sounds is open (for tests and measurements).
    bool EffectsDeviceOpen() const { return effects_ != 0; }
    /// Sounds are being decoded: Poll has work in the coming frames.
    bool Loading() const { return !loading_.empty(); }
    /// Waits for every decoding under way, then polls (for tests and measurements).
    void FinishLoading();
    /// Holds every sound while the game is in the background.
    void SetPaused(bool paused);
    void SetGamePaused(bool paused) override;

    void Play(const std::string& group, const std::string& variation, float volume,
              std::optional<float> pitch) override;
    void StopAll(const std::string& group) override;
    void MuteBus(const std::string& bus) override;
    void UnmuteBus(const std::string& bus) override;
    bool IsBusMuted(const std::string& bus) const override { return muted_.count(bus) != 0; }

    /// Seconds on a monotonic clock; tests set their own. Main thread only.
    std::function<double()> clock;

    /// A sound now playing, as the mixer has it.
    struct Voice {
        std::string group;
        std::string variation;
        std::string bus;
        float volume = 1; // the group's volume times the volume it was played at
        float pitch = 1;
        int mixerVolume = 0;     // 0..128 as set on its voice: 0 while its bus is muted
        std::size_t samples = 0; // length of what plays, in sample frames
        bool loop = false;
    };
    std::vector<Voice> Playing() const;

private:
    void Hold(bool paused);

    /// Decoded samples in the devices' format.
    using Samples = std::vector<std::uint8_t>;
    struct Channel {
        std::string group, variation, bus, file;
        float volume = 1, pitch = 1;
        bool loop = false;
        const Samples* chunk = nullptr;
    };
    const Samples* Chunk(const std::string& file, float pitch);
    void Start(Channel voice);
    bool OpenEffects();
    /// Hands the device of short sounds to a thread that closes it; wait: until it has.
    void CloseEffects(bool wait);
    int VolumeOf(const Channel& c) const;
    void ApplyVolume(int channel);
    /// Every sound of the bus at its volume as the bus's mute now has it, on both devices.
    void ApplyBusVolume(const std::string& bus);
    void Warn(const std::string& text);
    double Now() const;

    SoundBank bank_;
    std::filesystem::path root_;
    Log& log_;
    std::minstd_rand random_;
    bool open_ = false;
    bool failed_ = false;
    int outputChannels_ = 1; // of 16-bit samples, which pitch is resampled for; 0 for others
    int deviceChannels_ = 1;
    int frequency_ = 0;
    std::uint16_t format_ = 0;
    std::uint32_t music_ = 0; // the music's device, open from Open on
    std::unique_ptr<VoiceMix> musicVoices_;
    // The device of short sounds: closed while it is quiet; after it failed to open once, they
    // play on the music's device instead.
    std::uint32_t effects_ = 0;
    bool effectsFailed_ = false;
    /// Held: in the background or the game paused.
    bool paused_ = false;
    bool inBackground_ = false;
    bool gamePaused_ = false;
    double effectsPeriod_ = 0;
    std::unique_ptr<VoiceMix> voices_;
    std::future<void> closing_;             // the device of short sounds being closed
    std::map<int, Channel> effectChannels_; // by voice
    IdleDevice idle_;
    std::vector<std::function<void()>> beforeOpen_;
    std::map<std::pair<std::string, int>, Samples> chunks_; // file, pitch in thousandths
    struct Decoding {
        Samples samples;   // set by the decoding thread
        std::string error; // why it cannot be decoded, if it cannot
        // Destroyed first: its destructor waits for that thread.
        std::future<void> done;
    };
    std::map<std::string, std::unique_ptr<Decoding>> loading_; // file
    std::vector<Channel> waiting_;                             // for a file being loaded
    std::map<int, Channel> channels_;                          // by voice of the music's device
    std::set<std::string> muted_;
    std::set<std::string> warned_;
};

} // namespace td::sdl
