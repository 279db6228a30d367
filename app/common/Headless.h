#pragma once
// The headless game: the shipped scene with no window, a fixed time step, a seed, recording
// audio, in-memory preferences and a trace of what happened, one JSON object a line.
// Used by the headless runner, the end-to-end tests and tools.

#include "app/common/GameApp.h"
#include "engine/audio/Audio.h"
#include "engine/core/CrashReporter.h"
#include "engine/core/Platform.h"
#include "engine/core/Preferences.h"
#include "engine/ui/Focus.h"
#include "engine/ui/UI.h"
#include "services/sdk/Ads.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace td {

/// One scripted input: at a time of the runner's clock (see HeadlessGame::Clock), a command
/// with its arguments.
struct ScriptStep {
    double time = 0;
    std::string command; // press, click, key, tap, dump, background, foreground
    std::vector<std::string> args;
    int line = 0;
};

/// Reads a script one step at a time, so that a long one is never held whole: one step a line,
/// "<seconds> <command> <args...>", '#' starts a comment. Reads from a stream it does not own.
class ScriptReader {
public:
    explicit ScriptReader(std::istream& in) : in_(in) {}
    /// The next step into out; false at the end, or on a bad line (then Error() says which).
    bool Next(ScriptStep& out);
    const std::optional<std::string>& Error() const { return error_; }

private:
    std::istream& in_;
    int line_ = 0;
    double last_ = 0;
    std::optional<std::string> error_;
};

/// Parses a whole script (see ScriptReader). Returns the error (with the line number) for a
/// bad script.
std::optional<std::string> ParseScript(const std::string& text, std::vector<ScriptStep>& out);

class HeadlessGame {
public:
    struct Options {
        std::string dataFolder = "assets";
        /// Where the data folder's files are read from: the disk unless set (a verifier keeps
        /// them in memory); must outlive the game.
        const DataFiles* files = nullptr;
        /// A game to copy instead of loading the data folder (GameApp::LoadCopy: a server
        /// replaying many rounds of one data version); must outlive the game.
        const GameApp* prototype = nullptr;
        std::uint64_t seed = 1;
        double timeStep = 1.0 / 30.0;
        RuntimePlatform platform = RuntimePlatform::Other;
        /// Installs the built-in test adverts, under which videos play on every platform.
        bool testAds = false;
        std::map<std::string, std::int32_t> preferences; // starting values
        /// Off: no trace lines are made or kept (the simulator plays many rounds and reads
        /// the game through onEvent instead).
        bool trace = true;
        /// Off: trace lines go to traceSink as they are made and are not kept, so that a long
        /// run holds none of them (Trace() stays empty).
        bool keepTrace = true;
        /// Called between reading the assets and building the scene; see GameApp::adjustData.
        std::function<std::optional<std::string>(GameData&)> adjustData;
    };

    explicit HeadlessGame(Options options);
    ~HeadlessGame();

    /// Loads data and scene; returns the error message of bad data.
    std::optional<std::string> Load();

    /// The runner's clock: the real time of the frames run so far, which goes on while the
    /// game is in the background (game time stands still there). Script times and RunUntil
    /// count on it; without a stretch in the background it equals game time.
    double Clock() const;
    /// Runs one frame of timeStep after applying the script steps due by its end.
    void Step() { Step(options_.timeStep); }
    /// The same with a frame of the given length (a replay's recorded frame).
    void Step(double seconds);
    void RunFrames(std::int64_t frames);
    /// Runs until the clock reaches seconds (within half a step).
    void RunUntil(double seconds);
    /// Replaces the script; its steps run from the first on.
    void SetScript(std::vector<ScriptStep> script);
    /// Replaces the script with one whose steps next gives one at a time, in time order, as
    /// they come due (false when there are no more).
    void SetScriptSource(std::function<bool(ScriptStep&)> next) {
        nextScriptStep_ = std::move(next);
        pendingStep_.reset();
    }

    /// While a test advert plays it covers the screen, and the player's input does not reach
    /// the game (as on the desktop).
    bool InputBlocked() const;
    /// Presses the pointer at a viewport point (reference resolution, origin top-left); false
    /// when the input is blocked.
    bool Press(Vec2 viewportPoint);
    /// Clicks the first button on an object of that name, as a press would; false when there
    /// is none, it is not interactable or the input is blocked.
    bool Click(const std::string& objectName);
    /// Presses a game key (delivered in the next frame, as a press is); false when the input
    /// is blocked.
    bool Key(GameKey key);
    /// Named state for the trace's dump lines.
    nlohmann::json Dump();
    /// The same state of any running game's scene (the browser's test hook shows it too).
    static nlohmann::json DumpScene(Scene& scene);
    /// What the screen shows of its controls and labels, for a test of reach and legibility:
    /// {"controls": [{name, box, interactable}], "texts": [{name, text, box, pixels}]}, each box
    /// [left, top, right, bottom] in viewport pixels (origin top-left, y down) and pixels the
    /// font's em. Only what shows: active, not transparent.
    static nlohmann::json LayoutOf(const Scene& scene);

    /// Every trace line so far (unless keepTrace is off); the sink, if set, also gets each line
    /// as it is made.
    const std::vector<std::string>& Trace() const { return trace_; }
    std::function<void(const std::string&)> traceSink;
    /// Told of every event raised in this game, before its listeners run, trace on or off.
    std::function<void(const GameEvent&, const EventPayload&)> onEvent;
    /// The first script step that could not be carried out.
    std::optional<std::string> scriptError;

    GameApp& App() { return app_; }
    Scene& GetScene() { return app_.GetScene(); }
    RecordingAudio& Audio() { return audio_; }
    MemoryPreferences& Prefs() { return prefs_; }
    RecordingUrlOpener& Urls() { return urls_; }
    /// Completes its dependency check at once, on the main thread, so traces stay the same.
    ScriptedCrashReporter& CrashReporting() { return crashReporter_; }
    /// The test adverts, when the options asked for them.
    TestAdsSdk* TestAds() { return testAds_.get(); }
    const Options& GetOptions() const { return options_; }

    /// Adds a trace line for this frame.
    void Emit(nlohmann::json line);

    /// Extra state dumps and script commands a subsystem adds; see Headless.cpp.
    using Dumper = std::function<void(Scene&, nlohmann::json&)>;
    using Command = std::function<std::optional<std::string>(HeadlessGame&, const ScriptStep&)>;
    struct Extensions {
        std::map<std::string, Dumper> dumpers;
        std::map<std::string, Command> commands;
    };
    /// This game's script commands besides the built-in ones, by name: the subsystems' when
    /// the game is made, and any added to this game since.
    std::map<std::string, Command>& Commands() { return extensions_.commands; }

private:
    class TracingAudio;
    class TracingPreferences;
    std::optional<std::string> RunStep(const ScriptStep& step);

    Options options_;
    Extensions extensions_;
    ScriptedCrashReporter crashReporter_; // outlives the scene that uses it
    GameApp app_;
    RecordingAudio audio_;
    MemoryPreferences prefs_;
    RecordingUrlOpener urls_;
    FixedFontMetrics fonts_;
    std::unique_ptr<TracingAudio> tracingAudio_;
    std::unique_ptr<TracingPreferences> tracingPrefs_;
    std::unique_ptr<TestAdsSdk> testAds_;
    bool testAdvertShowing_ = false;
    std::function<bool(ScriptStep&)> nextScriptStep_;
    std::optional<ScriptStep> pendingStep_; // read from the script, not yet due
    std::vector<std::string> trace_;
    bool loaded_ = false;
};

} // namespace td
