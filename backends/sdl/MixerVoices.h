#pragma once
// The short sounds of the desktop game, mixed by the game itself into a device of their own
// that is open only while they play (see MixerAudio). Two parts, both free of any device:
//   - VoiceMix: a fixed number of voices, each samples in the device's format played from
//     their start, once or looped, at a volume; a device's callback mixes them into its buffer.
//   - IdleDevice: when such a device may close (nothing has sounded on it for a while) and when
//     the game must look again, so that the frame loop can sleep until then.

#include <SDL2/SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace td::sdl {

/// Not thread-safe: the owner holds the device's lock around every call made while the device
/// runs (its callback calls Mix with the lock held). The samples outlive their voices.
class VoiceMix {
public:
    /// voices is how many sounds may play at once; frameBytes the size of one sample frame.
    VoiceMix(int voices, SDL_AudioFormat format, int frameBytes, std::uint8_t silence);

    /// Starts samples (whole frames) on a free voice, or on the one started longest ago when
    /// none is free. Returns the voice, or -1 for no samples.
    int Start(const std::uint8_t* samples, std::size_t bytes, bool loop, int volume);
    void Stop(int voice);
    /// Volume 0..SDL_MIX_MAXVOLUME; 0 goes on playing silently.
    void SetVolume(int voice, int volume);
    int Volume(int voice) const { return voices_.at(std::size_t(voice)).volume; }
    bool Playing(int voice) const { return voices_.at(std::size_t(voice)).samples != nullptr; }
    bool AnyPlaying() const;
    void StopAll();
    /// Seconds until every voice has played to its end at rate frames a second: 0 when none
    /// plays, none while a loop plays (it ends only when stopped).
    std::optional<double> SecondsLeft(int rate) const;

    /// Fills out (len bytes) with silence and adds every voice's next samples to it.
    void Mix(std::uint8_t* out, int len);

private:
    struct Voice {
        const std::uint8_t* samples = nullptr; // null: free
        std::size_t bytes = 0, at = 0;
        bool loop = false;
        int volume = SDL_MIX_MAXVOLUME;
        std::uint64_t started = 0;
    };
    std::vector<Voice> voices_;
    SDL_AudioFormat format_;
    int frameBytes_;
    std::uint8_t silence_;
    std::uint64_t starts_ = 0;
};

/// When a device that plays only now and then may close: once nothing has sounded on it for
/// `linger` seconds, which spares reopening it between the taps of a round. Times in seconds
/// on one monotonic clock; pure bookkeeping, the owner opens and closes.
class IdleDevice {
public:
    explicit IdleDevice(double linger) : linger_(linger) {}

    /// playing: a voice plays. held: the sounds are paused (the game is in the background) and
    /// must not be lost. Returns true when the device should close now.
    bool Poll(double now, bool playing, bool held);
    /// Seconds from now until Poll may have something to do; none while it cannot (a loop or
    /// held sounds play, which only a call of the game ends). soundLeft: seconds until what
    /// plays has ended (VoiceMix::SecondsLeft); period: the device's buffer, by which its mix
    /// may lag behind that.
    std::optional<double> NextPoll(double now, bool playing, std::optional<double> soundLeft,
                                   bool held, double period) const;
    /// A sound starts: the device is not idle.
    void Sounding() { quietSince_.reset(); }

private:
    double linger_;
    std::optional<double> quietSince_;
};

} // namespace td::sdl
