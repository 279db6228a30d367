/*
 * Turns the game's sound requests into calls to the page, which does the playing. Files go by
 * name, but buses and groups go as numbers from BusIndex and GroupIndex, so a later stop or mute
 * must arrive at the same number as the play did. The muted buses and the two reasons to pause are
 * remembered here.
 */
#include "backends/web/WebAudio.h"

#include "backends/web/WebBindings.h"

#include <algorithm>

namespace td::web {

WebAudio::WebAudio(const SoundBank& bank, Log& log, std::uint32_t seed)
    : bank_(bank), log_(log), random_(seed) {
}

void WebAudio::LoadAll() {
    // Variations may share a file; each file is asked for once.
    std::set<std::string> started;
    for (auto& [name, group] : bank_.groups)
        for (auto& [variation, file] : group.variations)
            if (started.insert(file).second) td_audio_load(file.c_str());
}

void WebAudio::SetPaused(bool paused) {
    hidden_ = paused;
    // Sound resumes only when neither reason holds: showing the page again does not wake a paused
    // game.
    td_audio_pause(hidden_ || gamePaused_ ? 1 : 0);
}

void WebAudio::SetGamePaused(bool paused) {
    gamePaused_ = paused;
    td_audio_pause(hidden_ || gamePaused_ ? 1 : 0);
}

int WebAudio::BusIndex(const std::string& bus) {
    // Copied at first use, not in the constructor, when the bank may still be empty. Names are
    // only appended, so numbers already given stay valid.
    if (buses_.empty()) buses_ = bank_.buses;
    auto it = std::find(buses_.begin(), buses_.end(), bus);
    if (it != buses_.end()) return int(it - buses_.begin());
    buses_.push_back(bus);
    return int(buses_.size()) - 1;
}

int WebAudio::GroupIndex(const std::string& group) const {
    auto it = bank_.groups.find(group);
    return it == bank_.groups.end() ? -1 : int(std::distance(bank_.groups.begin(), it));
}

void WebAudio::Warn(const std::string& text) {
    if (warned_.insert(text).second) log_.Warning(text);
}

void WebAudio::Play(const std::string& group, const std::string& variation, float volume,
                    std::optional<float> pitch) {
    SoundChoice choice = ChooseSound(bank_, group, variation, [this](std::size_t n) {
        // Both bounds are inclusive: 3 choices draw 0 to 2.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    });
    if (!choice.group) {
        Warn(choice.problem);
        return;
    }
    const SoundGroup& sounds = *choice.group;
    const std::pair<std::string, std::string>* chosen = choice.variation;
    int bus = BusIndex(sounds.bus);
    // The page learns the bus's mute state before the sound starts on it.
    td_audio_bus(bus, muted_.count(sounds.bus) ? 1 : 0);
    // Volumes multiply (0.5 of 0.5 plays at 0.25), while a given pitch replaces the group's.
    td_audio_play(chosen->second.c_str(), sounds.volume * volume, pitch.value_or(sounds.pitch),
                  sounds.loop ? 1 : 0, bus, GroupIndex(group), sounds.bus == kMusicBus ? 1 : 0);
}

void WebAudio::StopAll(const std::string& group) {
    if (int index = GroupIndex(group); index >= 0) td_audio_stop_group(index);
}

void WebAudio::MuteBus(const std::string& bus) {
    muted_.insert(bus);
    td_audio_bus(BusIndex(bus), 1);
}

void WebAudio::UnmuteBus(const std::string& bus) {
    muted_.erase(bus);
    td_audio_bus(BusIndex(bus), 0);
}

} // namespace td::web
