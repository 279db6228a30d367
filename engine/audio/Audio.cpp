/*
 * Reads a sound cue from designer data, checking its variation against the group it names, and
 * implements an audio backend that makes no sound but logs its calls. Requests become records in
 * one list, from which Played builds its names, while the muted buses are kept in a list of their
 * own.
 */
#include "engine/audio/Audio.h"

#include "engine/data/Registry.h"

#include <algorithm>

namespace td {

void ReadDesignerValue(FieldReader& r, SoundCue& cue) {
    r.AllowMembers({"group", "variation"});
    const SoundGroup* group = nullptr;
    // Has to be read before the variation, whose check looks through the group pointer set here.
    r.Member(
        "group",
        [&] {
            ReadValue(r, cue.group);
            if (cue.group.empty()) r.Fail("a sound needs its group");
            // The groups of the sound bank are assets of this kind.
            group = static_cast<const SoundGroup*>(r.ReadAsset("SoundGroup"));
        },
        true);
    // A cue that is read again without a variation must not keep its old one.
    cue.variation.clear();
    r.Member("variation", [&] {
        ReadValue(r, cue.variation);
        auto& variations = group->variations;
        if (std::none_of(variations.begin(), variations.end(),
                         [&](const auto& v) { return v.first == cue.variation; })) {
            std::vector<std::string> known;
            for (const auto& v : variations)
                known.push_back(v.first);
            r.Fail("no variation \"" + cue.variation + "\" in the sound group \"" + cue.group +
                   "\"" + DidYouMean(cue.variation, known));
        }
    });
}

void RecordingAudio::Play(const std::string& group, const std::string& variation, float volume,
                          std::optional<float> pitch) {
    Keep({Call::Kind::Play, group, variation, volume, pitch});
}

void RecordingAudio::StopAll(const std::string& group) {
    Keep({Call::Kind::Stop, group, {}, 1.0f, std::nullopt});
}

void RecordingAudio::MuteBus(const std::string& bus) {
    Keep({Call::Kind::Mute, bus, {}, 1.0f, std::nullopt});
    // A bus is listed once however often it is muted, so a single unmute is enough.
    if (!IsBusMuted(bus)) muted_.push_back(bus);
}

void RecordingAudio::SetGamePaused(bool paused) {
    calls_.push_back(
        {paused ? Call::Kind::Pause : Call::Kind::Unpause, {}, {}, 1.0f, std::nullopt});
}

void RecordingAudio::UnmuteBus(const std::string& bus) {
    Keep({Call::Kind::Unmute, bus, {}, 1.0f, std::nullopt});
    std::erase(muted_, bus);
}

// At 8192 records the oldest 4096 are dropped, and the new one makes 4097.
void RecordingAudio::Keep(Call call) {
    // The older half goes at once, so that keeping costs the same per call at any length.
    if (calls_.size() >= 2 * kKeptCalls)
        calls_.erase(calls_.begin(), calls_.begin() + std::ptrdiff_t(calls_.size() - kKeptCalls));
    calls_.push_back(std::move(call));
}

// Answers from the muted list rather than the log, so trimming or clearing the calls does not
// change it.
bool RecordingAudio::IsBusMuted(const std::string& bus) const {
    return std::find(muted_.begin(), muted_.end(), bus) != muted_.end();
}

std::vector<std::string> RecordingAudio::Played() const {
    std::vector<std::string> out;
    for (auto& c : calls_)
        if (c.kind == Call::Kind::Play)
            out.push_back(c.variation.empty() ? c.name : c.name + "/" + c.variation);
    return out;
}

} // namespace td
