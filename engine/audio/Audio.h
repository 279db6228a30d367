#pragma once
// Audio interface: sounds are played by group and optional variation; buses can be muted.
// Groups, variations, files and buses are designer data known to the backend.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace td {

struct SoundGroup {
    std::string bus;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    /// Variation name and file (relative to the assets folder), in data order.
    std::vector<std::pair<std::string, std::string>> variations;
};

struct SoundBank {
    std::vector<std::string> buses;
    std::map<std::string, SoundGroup> groups;
};

/// The sound a backend plays for a request: the group and one of its variations (a random one
/// when no variation is named), or what to warn about when the bank has no such sound.
struct SoundChoice {
    const SoundGroup* group = nullptr;
    const std::pair<std::string, std::string>* variation = nullptr; // name and file
    std::string problem;
};

/// pickIndex(n) returns a number in [0, n) for a request that names no variation.
template <class PickIndex>
SoundChoice ChooseSound(const SoundBank& bank, const std::string& group,
                        const std::string& variation, PickIndex&& pickIndex) {
    SoundChoice choice;
    auto g = bank.groups.find(group);
    if (g == bank.groups.end() || g->second.variations.empty()) {
        choice.problem = "Cannot play the sound group \"" + group + "\": there is no such group";
        return choice;
    }
    const auto& variations = g->second.variations;
    if (variation.empty()) {
        choice.variation = &variations[pickIndex(variations.size())];
    } else {
        for (auto& v : variations)
            if (v.first == variation) choice.variation = &v;
        if (!choice.variation) {
            choice.problem = "Cannot play \"" + variation + "\" of the sound group \"" + group +
                             "\": there is no such variation";
            return choice;
        }
    }
    choice.group = &g->second;
    return choice;
}

/// A sound named in designer data: `{"group": "Effects", "variation": "lose"}`; no variation
/// lets the backend pick one of the group's.
struct SoundCue {
    std::string group;
    std::string variation;
};

class FieldReader;
/// Reads a SoundCue; the group is required.
void ReadDesignerValue(FieldReader& reader, SoundCue& cue);

class IAudio {
public:
    virtual ~IAudio() = default;
    /// An empty variation lets the backend pick one of the group's variations. Without a pitch
    /// the group's configured pitch applies.
    virtual void Play(const std::string& group, const std::string& variation = {},
                      float volume = 1.0f, std::optional<float> pitch = std::nullopt) = 0;
    /// Stops every playing instance of the group.
    virtual void StopAll(const std::string& group) = 0;
    virtual void MuteBus(const std::string& bus) = 0;
    virtual void UnmuteBus(const std::string& bus) = 0;
    virtual bool IsBusMuted(const std::string& bus) const = 0;
    /// Holds every sound where it is while the game is paused (music too), and lets it go on.
    /// Separate from a front end's own hold in the background: either one holds the sound.
    virtual void SetGamePaused(bool /*paused*/) {}
};

/// Plays nothing and keeps no state: a game built without sound.
class NullAudio : public IAudio {
public:
    void Play(const std::string&, const std::string&, float, std::optional<float>) override {}
    void StopAll(const std::string&) override {}
    void MuteBus(const std::string&) override {}
    void UnmuteBus(const std::string&) override {}
    bool IsBusMuted(const std::string&) const override { return false; }
};

/// Remembers every call; for tests and the headless runner.
class RecordingAudio : public IAudio {
public:
    struct Call {
        enum class Kind { Play, Stop, Mute, Unmute, Pause, Unpause } kind;
        std::string name;      // group or bus
        std::string variation; // Play only
        float volume = 1.0f;
        std::optional<float> pitch;
        friend bool operator==(const Call&, const Call&) = default;
    };

    void Play(const std::string& group, const std::string& variation, float volume,
              std::optional<float> pitch) override;
    void StopAll(const std::string& group) override;
    void MuteBus(const std::string& bus) override;
    void UnmuteBus(const std::string& bus) override;
    bool IsBusMuted(const std::string& bus) const override;
    void SetGamePaused(bool paused) override;

    /// The calls in order: every one of a short session, the last kKeptCalls at least of a
    /// long one (a game left running would otherwise grow without end).
    const std::vector<Call>& Calls() const { return calls_; }
    /// "group" or "group/variation" of every Play in Calls, in order.
    std::vector<std::string> Played() const;
    void Clear() { calls_.clear(); }

    static constexpr std::size_t kKeptCalls = 4096;

private:
    void Keep(Call call);

    std::vector<Call> calls_;
    std::vector<std::string> muted_;
};

} // namespace td
