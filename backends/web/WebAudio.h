#pragma once
// The game's sound in the browser, with WebAudio. Groups, variations, buses, volumes and
// pitches come from the sound bank of the designer data, with the desktop's rules: a group
// played without a variation picks one at random; the music is one loop at a time, never
// restarted by a second request; a muted bus keeps playing silently.
//
// Browsers start sound only in a user gesture: the page unlocks it on the first press.
// Effects asked for before that are dropped; loops start silently and are heard once unlocked.

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace td::web {

class WebAudio : public IAudio {
public:
    static constexpr const char* kMusicBus = "Music";

    /// The bank may still be empty (filled as the data loads); it outlives this.
    WebAudio(const SoundBank& bank, Log& log, std::uint32_t seed);

    /// Starts fetching and decoding every sound (after the first frame: it must not delay it).
    void LoadAll();
    /// Holds every sound while the page is hidden.
    void SetPaused(bool paused);
    void SetGamePaused(bool paused) override;

    void Play(const std::string& group, const std::string& variation, float volume,
              std::optional<float> pitch) override;
    void StopAll(const std::string& group) override;
    void MuteBus(const std::string& bus) override;
    void UnmuteBus(const std::string& bus) override;
    bool IsBusMuted(const std::string& bus) const override { return muted_.count(bus) != 0; }

private:
    bool hidden_ = false;
    bool gamePaused_ = false;

    int BusIndex(const std::string& bus);
    int GroupIndex(const std::string& group) const;
    void Warn(const std::string& text);

    const SoundBank& bank_;
    Log& log_;
    std::mt19937 random_;
    std::vector<std::string> buses_;
    std::set<std::string> muted_;
    std::set<std::string> warned_;
};

} // namespace td::web
