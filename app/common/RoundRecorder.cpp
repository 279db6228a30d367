/*
 * Writes a recording as lines of words and records a ranked round while a scene plays it. The
 * hooks set by Attach append a frame per advance and put presses and keys into the newest frame.
 * Clicks and early advert closes wait as pending until the next frame takes them. OnEvent turns
 * recording on at StartGame and off at GameOver, and Restart empties the recorder for another
 * round.
 */
#include "app/common/Recording.h"

#include "engine/core/Scene.h"
#include "events/GameEvent.h"

#include <algorithm>
#include <cstdio>

// What a ranked round needs of recordings, apart from the rest: the browser links this alone,
// without the files, streams and threads of session recordings.

namespace td {

// Nine significant digits are enough to read any finite float back exactly: 0.1f becomes
// 0.100000001, while 0.5f stays 0.5.
std::string RecordingFloatText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// Lines are split at spaces, so a space, control character or non-ASCII byte inside a word would
// break the format.
bool RecordingWord(std::string_view word) {
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (unsigned char)c > ' ' && (unsigned char)c < 0x7f; });
}

std::string RecordingText(const Recording& r) {
    // The words may view temporaries such as a std::to_string result, which live only until the
    // calling statement ends, so they are copied into out at once.
    auto line = [](std::string& out, std::initializer_list<std::string_view> words) {
        bool first = true;
        for (std::string_view w : words) {
            if (!first) out += ' ';
            out += w;
            first = false;
        }
        out += '\n';
    };
    std::string out;
    line(out, {kRecordingMagic, std::to_string(Recording::kFormat)});
    line(out, {"version", r.version});
    line(out, {"data", r.dataHash});
    line(out, {"seed", std::to_string(r.seed)});
    line(out, {"test-ads", r.testAds ? "1" : "0"});
    if (r.roundAlone) line(out, {"round"});
    if (r.score) line(out, {"score", std::to_string(*r.score)});
    for (const auto& [key, value] : r.preferences)
        line(out, {"pref", key, value ? std::to_string(*value) : "none"});
    for (const auto& f : r.frames) {
        std::string elapsed = RecordingFloatText(f.elapsed);
        // A slept stretch is a single idle line with its count; the continue leaves out everything
        // else the frame holds.
        if (f.slept > 0) {
            if (f.background)
                line(out, {"idle", std::to_string(f.slept), elapsed, "background"});
            else
                line(out, {"idle", std::to_string(f.slept), elapsed});
            continue;
        }
        // Clicks and closes precede their frame line, presses and keys follow it: "click
        // PlayButton", "frame 0.5", "press 1.5 2".
        if (f.closeAdvert) line(out, {"close-advert"});
        for (const auto& name : f.clicks)
            line(out, {"click", name});
        if (f.background)
            line(out, {"frame", elapsed, "background"});
        else
            line(out, {"frame", elapsed});
        for (Vec2 p : f.presses)
            line(out, {"press", RecordingFloatText(p.x), RecordingFloatText(p.y)});
        for (GameKey key : f.keys)
            line(out, {"key", GameKeyName(key)});
    }
    return out;
}

RoundRecorder::RoundRecorder(std::string version, std::string dataHash, bool testAds) {
    round_.version = std::move(version);
    round_.dataHash = std::move(dataHash);
    round_.testAds = testAds;
    round_.roundAlone = true;
}

// The hooks capture this, so the recorder must outlive their use by the scene. Handlers set
// earlier are kept and still called; attaching twice would record each frame twice.
void RoundRecorder::Attach(Scene& scene) {
    auto before = scene.beforeAdvance;
    scene.beforeAdvance = [this, before](Scene& s, float elapsed) {
        if (before) before(s, elapsed);
        if (!recording_) return;
        round_.frames.push_back(
            {elapsed, s.InBackground(), pendingClose_, std::move(pendingClicks_), {}, 0});
        pendingClose_ = false;
        // A moved-from vector has no guaranteed content, so it is cleared before new clicks are
        // added.
        pendingClicks_.clear();
    };
    // A round alone lists every frame: a run the front end slept through is that many frames
    // that had nothing to do, and plays the same when run. One that would make the round longer
    // than any round is no ranked round.
    auto beforeSkip = scene.beforeSkip;
    scene.beforeSkip = [this, beforeSkip](Scene& s, std::int64_t frames, float seconds) {
        if (beforeSkip) beforeSkip(s, frames, seconds);
        if (!recording_) return;
        // Tested before the loop, so a skip that is too long adds no frames, and a GameOver after
        // it finds recording off and sets no score.
        if (round_.frames.size() + std::size_t(frames) > kMostFrames) {
            recording_ = false;
            return;
        }
        // The first frame takes what is pending: with one click waiting and three frames skipped,
        // the other two get none.
        for (std::int64_t i = 0; i < frames; ++i) {
            round_.frames.push_back(
                {seconds, s.InBackground(), pendingClose_, std::move(pendingClicks_), {}, 0});
            pendingClose_ = false;
            pendingClicks_.clear();
        }
    };
    auto inner = scene.uiPressHandler;
    scene.uiPressHandler = [this, inner](Scene& s, Vec2 at) {
        // Until the first advance after StartGame there is no frame to hold a press, and it is not
        // recorded. Storing it before the inner handler keeps a press whose handling ends the
        // round.
        if (recording_ && !round_.frames.empty()) round_.frames.back().presses.push_back(at);
        if (inner) inner(s, at);
    };
    auto innerKey = scene.uiKeyHandler;
    scene.uiKeyHandler = [this, innerKey](Scene& s, GameKey key) {
        if (recording_ && !round_.frames.empty()) round_.frames.back().keys.push_back(key);
        if (innerKey) innerKey(s, key);
    };
}

void RoundRecorder::OnEvent(const GameEvent& event, const EventPayload& payload,
                            const Services& services) {
    // done_ keeps a finished round from being overwritten by another StartGame until Restart.
    if (event.name == "StartGame" && !recording_ && !done_) {
        // Without a round seed the round would hang on what was played before it.
        if (!services.roundSeed) return;
        round_.seed = *services.roundSeed;
        recording_ = true;
    } else if (event.name == "GameOver" && recording_) {
        round_.score = payload.sentInt;
        recording_ = false;
        done_ = true;
    }
}

// Version, data hash and the two flags set by the constructor stay; the next accepted StartGame
// replaces the seed.
void RoundRecorder::Restart() {
    round_.frames.clear();
    round_.score.reset();
    recording_ = done_ = pendingClose_ = false;
    pendingClicks_.clear();
}

void RoundRecorder::Clicked(const std::string& objectName) {
    if (recording_ && RecordingWord(objectName) && objectName.size() <= 200)
        pendingClicks_.push_back(objectName);
}

void RoundRecorder::AdvertClosedEarly() {
    // A flag, not a count: several closes before the next frame are recorded as one.
    if (recording_) pendingClose_ = true;
}

} // namespace td
