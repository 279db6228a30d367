/*
 * Mixes a fixed set of voices into a device's buffer and tracks how long that device has been
 * quiet. A voice is free when its samples pointer is null; Start fills a slot, Mix advances it and
 * frees it at its end. IdleDevice sees only the times and flags handed to it: Poll records when
 * the quiet began, and NextPoll works out from that when to call Poll again.
 */
#include "backends/sdl/MixerVoices.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace td::sdl {

VoiceMix::VoiceMix(int voices, SDL_AudioFormat format, int frameBytes, std::uint8_t silence)
    : voices_(std::size_t(std::max(1, voices))), format_(format),
      frameBytes_(std::max(1, frameBytes)), silence_(silence) {
}

int VoiceMix::Start(const std::uint8_t* samples, std::size_t bytes, bool loop, int volume) {
    // Drops a trailing partial frame: with 2-byte frames, 7 bytes become 6, and 1 byte becomes 0,
    // which is refused.
    bytes -= bytes % std::size_t(frameBytes_);
    if (!samples || bytes == 0) return -1;
    auto voice = std::find_if(voices_.begin(), voices_.end(),
                              [](const Voice& v) { return v.samples == nullptr; });
    // The lowest start number is the oldest voice; its sound is cut off and its slot reused.
    if (voice == voices_.end())
        voice =
            std::min_element(voices_.begin(), voices_.end(),
                             [](const Voice& a, const Voice& b) { return a.started < b.started; });
    *voice = Voice{samples, bytes, 0, loop, std::clamp(volume, 0, SDL_MIX_MAXVOLUME), ++starts_};
    return int(voice - voices_.begin());
}

void VoiceMix::Stop(int voice) {
    voices_.at(std::size_t(voice)) = Voice{};
}

void VoiceMix::SetVolume(int voice, int volume) {
    voices_.at(std::size_t(voice)).volume = std::clamp(volume, 0, SDL_MIX_MAXVOLUME);
}

bool VoiceMix::AnyPlaying() const {
    return std::any_of(voices_.begin(), voices_.end(),
                       [](const Voice& v) { return v.samples != nullptr; });
}

void VoiceMix::StopAll() {
    std::fill(voices_.begin(), voices_.end(), Voice{});
}

std::optional<double> VoiceMix::SecondsLeft(int rate) const {
    std::size_t most = 0;
    for (const Voice& v : voices_) {
        if (!v.samples) continue;
        if (v.loop) return std::nullopt;
        // Voices sound together, so the longest remainder counts, not the sum.
        most = std::max(most, v.bytes - v.at);
    }
    return double(most / std::size_t(frameBytes_)) / double(std::max(1, rate));
}

void VoiceMix::Mix(std::uint8_t* out, int len) {
    std::memset(out, silence_, std::size_t(len));
    for (Voice& v : voices_) {
        std::size_t done = 0;
        // A loop shorter than the buffer wraps within it: 4 bytes into a len of 10 go in as 4, 4
        // and 2. A finished one-shot clears its samples, which ends this loop.
        while (v.samples && done < std::size_t(len)) {
            std::size_t n = std::min(std::size_t(len) - done, v.bytes - v.at);
            // Volume 0 adds nothing, but the voice moves on: a muted bus plays on silently.
            SDL_MixAudioFormat(out + done, v.samples + v.at, format_, Uint32(n), v.volume);
            done += n;
            v.at += n;
            if (v.at < v.bytes) continue;
            if (v.loop)
                v.at = 0;
            else
                v = Voice{};
        }
    }
}

bool IdleDevice::Poll(double now, bool playing, bool held) {
    if (playing || held) {
        quietSince_.reset();
        return false;
    }
    if (!quietSince_) quietSince_ = now;
    return now - *quietSince_ >= linger_;
}

std::optional<double> IdleDevice::NextPoll(double now, bool playing,
                                           std::optional<double> soundLeft, bool held,
                                           double period) const {
    if (held) return std::nullopt;
    if (playing) {
        if (!soundLeft) return std::nullopt;
        return *soundLeft + period;
    }
    // Only Poll starts the quiet period, so it is wanted at once.
    if (!quietSince_) return 0.0;
    // Quiet since 10.0 with a linger of 1.0, asked at 10.4, gives 0.6.
    return std::max(0.0, *quietSince_ + linger_ - now);
}

} // namespace td::sdl
