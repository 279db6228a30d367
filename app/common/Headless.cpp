/*
 * Runs a game without a window, driven by a timed script, and reports what happens as JSON lines.
 * ScriptReader turns text into steps; Step runs those that are due through RunStep and then
 * advances the test adverts and the scene. Tracing wrappers around the sound and preference
 * backends, a log sink and the event monitor all report through Emit, which stamps each line with
 * frame and time. Load must succeed before stepping, since input, dumps and frames need the scene.
 * Other subsystems add their dumps and commands through Extensions.
 */
#include "app/common/Headless.h"

#include "engine/core/Numbers.h"
#include "events/GameEvent.h"

#include <cmath>
#include <memory>
#include <sstream>

namespace td {

using json = nlohmann::json;

// Reads one step per call, so a long script need not be held in memory. False means the end or an
// error, which Error() tells apart, and an error is final: later calls read nothing more. out is
// written only on success. "1.5 click Play # go" gives time 1.5, command "click" and the one
// argument "Play".
bool ScriptReader::Next(ScriptStep& out) {
    std::string raw;
    while (!error_ && std::getline(in_, raw)) {
        ++line_;
        auto hash = raw.find('#');
        // A '#' starts a comment wherever it stands, even inside a word. A line left blank is
        // skipped, but line_ has counted it, so messages still give the right line.
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::string timeText;
        if (!(words >> timeText)) continue;
        std::string where = "script line " + std::to_string(line_) + ": ";
        ScriptStep step;
        step.line = line_;
        std::optional<double> time = ParseDouble(timeText);
        if (!time || !std::isfinite(*time) || *time < 0) {
            error_ = where + "\"" + timeText + "\" is not a time in seconds";
            return false;
        }
        step.time = *time;
        // Equal times pass, and such steps run in the order of the script. Step relies on this
        // order, as it looks only at the next step.
        if (step.time < last_) {
            error_ = where + "steps must be in time order";
            return false;
        }
        last_ = step.time;
        if (!(words >> step.command)) {
            error_ = where + "a command must follow the time";
            return false;
        }
        std::string arg;
        while (words >> arg)
            step.args.push_back(arg);
        out = std::move(step);
        return true;
    }
    return false;
}

// On an error, out keeps the steps read before the bad line.
std::optional<std::string> ParseScript(const std::string& text, std::vector<ScriptStep>& out) {
    std::istringstream in(text);
    ScriptReader reader(in);
    for (ScriptStep step; reader.Next(step);)
        out.push_back(std::move(step));
    return reader.Error();
}

// Passes each call to the recording backend first and then traces it, so the recording is complete
// whether or not tracing is on.
class HeadlessGame::TracingAudio : public IAudio {
public:
    TracingAudio(HeadlessGame& game, RecordingAudio& inner) : game_(game), inner_(inner) {}
    void Play(const std::string& group, const std::string& variation, float volume,
              std::optional<float> pitch) override {
        inner_.Play(group, variation, volume, pitch);
        if (!game_.options_.trace) return; // a replay plays many sounds and traces none
        json line{{"sound", group}, {"volume", volume}};
        if (!variation.empty()) line["variation"] = variation;
        if (pitch) line["pitch"] = *pitch;
        game_.Emit(std::move(line));
    }
    void StopAll(const std::string& group) override {
        inner_.StopAll(group);
        game_.Emit({{"stop", group}});
    }
    void MuteBus(const std::string& bus) override {
        inner_.MuteBus(bus);
        game_.Emit({{"mute", bus}});
    }
    void UnmuteBus(const std::string& bus) override {
        inner_.UnmuteBus(bus);
        game_.Emit({{"unmute", bus}});
    }
    bool IsBusMuted(const std::string& bus) const override { return inner_.IsBusMuted(bus); }
    void SetGamePaused(bool paused) override {
        inner_.SetGamePaused(paused);
        game_.Emit({{"soundPaused", paused}});
    }

private:
    HeadlessGame& game_;
    RecordingAudio& inner_;
};

class HeadlessGame::TracingPreferences : public IPreferences {
public:
    TracingPreferences(HeadlessGame& game, MemoryPreferences& inner) : game_(game), inner_(inner) {}
    std::int32_t GetInt(const std::string& key) const override { return inner_.GetInt(key); }
    bool HasKey(const std::string& key) const override { return inner_.HasKey(key); }
    void SetInt(const std::string& key, std::int32_t value) override {
        inner_.SetInt(key, value);
        // Emit would drop the line anyway; leaving here saves building it.
        if (!game_.options_.trace) return;
        game_.Emit({{"pref", key}, {"value", value}});
    }

private:
    HeadlessGame& game_;
    MemoryPreferences& inner_;
};

// Each subsystem adds its state dumps and script commands in its own Headless*.cpp (the
// round has dumps only).
void AddBoardDumpers(HeadlessGame::Extensions& to);
void AddBoardCommands(HeadlessGame::Extensions& to);
void AddRoundToHeadless(HeadlessGame::Extensions& to);

namespace {
/// The control the keys' focus is on, while it shows.
void DumpFocus(Scene& scene, json& state) {
    // The predicate accepts only an object whose UIFocus has a focused control, which is why the
    // lookups below need no null checks.
    GameObject* found = scene.FindFirst([](const GameObject& o) {
        const UIFocus* focus = o.GetComponent<UIFocus>();
        return focus && focus->Focused();
    });
    if (found) state["focus"] = found->GetComponent<UIFocus>()->Focused()->Owner().Name();
}

HeadlessGame::Extensions Subsystems(bool commands) {
    HeadlessGame::Extensions all;
    all.dumpers["focus"] = DumpFocus;
    AddBoardDumpers(all);
    AddRoundToHeadless(all);
    if (commands) AddBoardCommands(all);
    return all;
}

json DumpWith(const std::map<std::string, HeadlessGame::Dumper>& dumpers, Scene& scene) {
    json state = json::object();
    // The dumpers write into one shared object in order of their names, so two that use the same
    // key would leave the later one's value.
    for (auto& [name, dumper] : dumpers)
        dumper(scene, state);
    return state;
}
} // namespace

HeadlessGame::HeadlessGame(Options options)
    : options_(std::move(options)), extensions_(Subsystems(true)) {
    // Both wrappers hold a reference to this game, so it must stay at the same address for as long
    // as they live.
    tracingAudio_ = std::make_unique<TracingAudio>(*this, audio_);
    tracingPrefs_ = std::make_unique<TracingPreferences>(*this, prefs_);
    // Set on prefs_ directly and not through the wrapper, so the starting preferences do not
    // appear in the trace as changes.
    for (auto& [key, value] : options_.preferences)
        prefs_.SetInt(key, value);
    if (options_.testAds) testAds_ = std::make_unique<TestAdsSdk>();
    // Without testAds_ the ads pointer is null and adverts stay off. No log is handed over, so the
    // game keeps its own, the one that gets the sink below.
    app_.Use({.audio = tracingAudio_.get(),
              .prefs = tracingPrefs_.get(),
              .fonts = &fonts_,
              .urls = &urls_,
              .crashReporter = &crashReporter_,
              .ads = testAds_.get(),
              .platform = options_.platform,
              .seed = options_.seed});
    app_.log.AddSink([this](const LogLine& line) {
        if (!options_.trace) return;
        Emit({{"log", line.text}, {"level", ToString(line.level)}});
    });
}

HeadlessGame::~HeadlessGame() = default;

std::optional<std::string> HeadlessGame::Load() {
    // Set before loading, so events raised by the scene's load hooks are seen as well. onEvent is
    // called even when tracing is off.
    app_.eventMonitor = [this](const GameEvent& e, const EventPayload& payload) {
        if (onEvent) onEvent(e, payload);
        if (!options_.trace) return;
        Emit({{"event", e.name},
              {"payload",
               {{"sentString", payload.sentString},
                {"sentInt", payload.sentInt},
                {"sentSecondInt", payload.sentSecondInt},
                {"sentFloat", payload.sentFloat},
                {"sentDouble", payload.sentDouble},
                {"sentBool", payload.sentBool}}}});
    };
    app_.adjustData = options_.adjustData;
    // With a prototype, LoadCopy returns an error if adjustData is set, and dataFolder and files
    // are not used.
    auto error = options_.prototype ? app_.LoadCopy(*options_.prototype)
                                    : app_.Load(options_.dataFolder,
                                                options_.files ? *options_.files : DiskFiles());
    if (error) return error;
    // The scene exists only once loading has succeeded, so its load hooks have already run when
    // this size is set.
    GetScene().SetViewportSize({1080, 1920});
    loaded_ = true;
    return std::nullopt;
}

void HeadlessGame::Emit(json line) {
    if (!options_.trace) return;
    // Until loaded_ is set there may be no scene to ask, so lines from the load carry frame 0 and
    // time 0.
    json out{{"frame", loaded_ ? app_.GetScene().Time().frameCount : 0},
             {"t", loaded_ ? app_.GetScene().Time().time : 0.0}};
    // Keys of line win over the stamp if they have the same name.
    out.update(line);
    // A script may name things in bytes that are not UTF-8; the trace shows them replaced.
    std::string text = out.dump(-1, ' ', false, json::error_handler_t::replace);
    if (traceSink) traceSink(text);
    if (options_.keepTrace) trace_.push_back(std::move(text));
}

double HeadlessGame::Clock() const {
    // Scripts are timed by the scene's realTime, whereas the "t" of a trace line is its time.
    return loaded_ ? app_.GetScene().Time().realTime : 0.0;
}

// While a test advert shows, Press, Click and Key do nothing and return false, as if the advert
// covered the game.
bool HeadlessGame::InputBlocked() const {
    return testAds_ && testAds_->IsShowing();
}

bool HeadlessGame::Press(Vec2 viewportPoint) {
    if (InputBlocked()) return false;
    GetScene().PressPointer(viewportPoint);
    return true;
}

bool HeadlessGame::Click(const std::string& objectName) {
    if (InputBlocked()) return false;
    // Objects of the same name without a button are passed over. False may mean a blocked input,
    // no such control or a click the button did not accept.
    GameObject* control = GetScene().FindFirst(
        [&](const GameObject& o) { return o.Name() == objectName && o.GetComponent<UIButton>(); });
    return control && control->GetComponent<UIButton>()->Click();
}

bool HeadlessGame::Key(GameKey key) {
    if (InputBlocked()) return false;
    GetScene().PressKey(key);
    return true;
}

json HeadlessGame::Dump() {
    return DumpWith(extensions_.dumpers, GetScene());
}

json HeadlessGame::DumpScene(Scene& scene) {
    // Never changed, so shared; without the commands, which a page that only shows its state
    // (the browser's test hook) need not carry.
    static const Extensions subsystems = Subsystems(false);
    return DumpWith(subsystems.dumpers, scene);
}

std::optional<std::string> HeadlessGame::RunStep(const ScriptStep& step) {
    auto where = "script line " + std::to_string(step.line) + ": ";
    // Gives nothing both for an absent argument and for one that is not a number, so "press 540"
    // fails on y. Surplus arguments are caught by the size test.
    auto number = [&](std::size_t i) -> std::optional<float> {
        if (i >= step.args.size()) return std::nullopt;
        return ParseFloat(step.args[i]);
    };
    if (step.command == "press") {
        auto x = number(0), y = number(1);
        if (!x || !y || step.args.size() != 2) return where + "press takes X Y";
        json line{{"press", {*x, *y}}};
        if (!Press({*x, *y})) line["blocked"] = true;
        Emit(std::move(line));
    } else if (step.command == "click") {
        if (step.args.size() != 1) return where + "click takes the name of a control";
        // Asked before the click, because the click may itself bring up an advert and the answer
        // would then be wrong for this step.
        bool blocked = InputBlocked();
        json line{{"click", step.args[0]}, {"accepted", Click(step.args[0])}};
        if (blocked) line["blocked"] = true;
        Emit(std::move(line));
    } else if (step.command == "key") {
        auto key = step.args.size() == 1 ? GameKeyNamed(step.args[0]) : std::nullopt;
        if (!key)
            return where +
                   "key takes one of up, down, left, right, next, previous, press, back, pause";
        json line{{"key", step.args[0]}};
        if (!Key(*key)) line["blocked"] = true;
        Emit(std::move(line));
    } else if (step.command == "dump") {
        Emit({{"dump", Dump()}});
    } else if (step.command == "background" || step.command == "foreground") {
        GetScene().SetInBackground(step.command == "background");
        Emit({{step.command, true}});
    } else if (auto it = extensions_.commands.find(step.command);
               it != extensions_.commands.end()) {
        // Reached only when no command above matches, so a subsystem cannot replace a built-in
        // one. The handler's error gets the same line prefix as the others.
        if (auto error = it->second(*this, step)) return where + *error;
    } else {
        return where + "unknown command \"" + step.command + "\"";
    }
    return std::nullopt;
}

void HeadlessGame::SetScript(std::vector<ScriptStep> script) {
    // Shared so that copying the function object does not copy the whole script; the position next
    // belongs to each copy.
    auto steps = std::make_shared<std::vector<ScriptStep>>(std::move(script));
    SetScriptSource([steps, next = std::size_t(0)](ScriptStep& out) mutable {
        if (next == steps->size()) return false;
        out = (*steps)[next++];
        return true;
    });
}

// Advances one frame: first the script steps that are due, then the test advert, then the scene,
// so input given by a step takes effect in this frame.
void HeadlessGame::Step(double seconds) {
    double end = Clock() + seconds;
    while (true) {
        // A step read too early waits in pendingStep_ for a later frame, since the source cannot
        // take it back. An exhausted source is dropped and not asked again.
        if (!pendingStep_ && nextScriptStep_) {
            ScriptStep step;
            if (nextScriptStep_(step))
                pendingStep_ = std::move(step);
            else
                nextScriptStep_ = nullptr;
        }
        // The limit is half a frame past the current clock, so a step runs at the frame start
        // nearest its time. With the clock at 1.00 and frames of 0.02, a step at 1.005 runs now
        // and one at 1.015 waits for the next frame.
        if (!pendingStep_ || pendingStep_->time > end - seconds / 2) break;
        if (auto error = RunStep(*pendingStep_)) {
            Emit({{"error", *error}});
            // A failed step does not stop the script; each error is traced, but scriptError keeps
            // the first.
            if (!scriptError) scriptError = error;
        }
        pendingStep_.reset();
    }
    if (testAds_) {
        testAds_->Advance(float(seconds));
        // testAdvertShowing_ is the state last reported, so a line is written only when the advert
        // opens or closes.
        if (testAds_->IsShowing() != testAdvertShowing_) {
            testAdvertShowing_ = testAds_->IsShowing();
            Emit({{"testAdvert", testAdvertShowing_ ? "showing" : "closed"}});
        }
    }
    app_.Advance(float(seconds));
}

void HeadlessGame::RunFrames(std::int64_t frames) {
    for (std::int64_t i = 0; i < frames; ++i)
        Step();
}

void HeadlessGame::RunUntil(double seconds) {
    // Half a frame of tolerance keeps rounding in the summed clock from adding a frame. With a
    // timeStep of 0.02 and a target of 1, a clock of 0.98 steps once more, while 0.9999 stops.
    while (Clock() + options_.timeStep / 2 < seconds)
        Step();
}

} // namespace td
