/*
 * Proves a ranked round by playing its recording again, and plays such rounds itself to produce
 * recordings. Data folders are added first: each is read into memory, loaded once as a test and
 * stored under its hash. A check then looks up that hash, refuses bad form or impossible inputs
 * before any game is built, brings a fresh game through its menu to the round's start and feeds it
 * the recorded frames. The score counts only if the round ends in the last frame with the claimed
 * value. PlayRankedRound works from the other end, driving a loaded game with seeded taps while a
 * RoundRecorder listens.
 */
#include "app/common/RoundCheck.h"

#include "app/common/Headless.h"
#include "board/MatchModeRectRectangle.h"
#include "data/GameData.h"
#include "engine/core/Random.h"
#include "events/GameEvent.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace td {

// One accepted data folder, held in memory. The parsed documents refer to the files member beside
// them, and the files are views into contents, so the declaration order matters and a Version
// stays at one address, owned through a unique_ptr.
struct RoundVerifier::Version {
    std::filesystem::path folder;
    std::vector<std::unique_ptr<std::string>> contents; // MemoryFiles keeps views into these
    MemoryFiles files;
    /// The same files with their JSON parsed once, which every replay's load reads.
    ParsedFiles parsed{files};
    /// The game built from them and never started, which each replay copies.
    GameApp prototype;
};

RoundVerifier::RoundVerifier(std::string gameVersion, RoundLimits limits)
    : gameVersion_(std::move(gameVersion)), limits_(limits) {
}

// Defined here because destroying the map's unique_ptrs needs the complete Version, which the
// header only declares.
RoundVerifier::~RoundVerifier() = default;

std::optional<std::string> RoundVerifier::AddDataFolder(const std::filesystem::path& folder,
                                                        std::string& hashOut) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return "the data folder " + folder.string() + " is not a folder";
    auto version = std::make_unique<Version>();
    // The same absolute, normalized path names the files in memory and is given to each load as
    // its data folder.
    version->folder = std::filesystem::absolute(folder, ec).lexically_normal();
    for (auto it = std::filesystem::recursive_directory_iterator(version->folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // An empty file passes: inserting nothing sets the fail bit on bytes, not on in. A file
        // that cannot be opened fails here.
        if (!in) return "cannot read " + it->path().string();
        // Each string has its own heap allocation, so the views stay valid when the vector grows;
        // a short string stored directly in the vector would move its characters.
        version->contents.push_back(std::make_unique<std::string>(bytes.str()));
        version->files.Add(it->path(), *version->contents.back());
        // One that does not parse is left to each load, which refuses it as it would anyway.
        if (it->path().extension() == ".json") version->parsed.Keep(it->path());
    }
    if (ec) return "cannot list the data folder " + folder.string() + ": " + ec.message();
    hashOut = DataFolderHash(version->folder);
    // A folder that does not load would refuse every round as a failed replay.
    HeadlessGame::Options options;
    options.dataFolder = version->folder.string();
    options.files = &version->parsed;
    options.trace = false;
    // A full load, so a folder that cannot run a game is refused here and not at a player's round.
    // The prototype below is only loaded and built, never stepped, so copies begin from an
    // unplayed state.
    HeadlessGame probe(options);
    if (auto error = probe.Load())
        return "the data folder " + folder.string() + " does not load: " + *error;
    GameApp& prototype = version->prototype;
    std::optional<std::string> error = prototype.LoadData(version->folder, version->parsed);
    if (!error) {
        prototype.ReadScene(version->folder, version->parsed);
        error = prototype.BuildScene();
    }
    if (error) return "the data folder " + folder.string() + " does not load: " + *error;
    // Reached only after both loads succeeded. A folder with a hash already held replaces the
    // older entry, and Replay keeps a plain reference into this map, so add folders while no round
    // is being verified.
    versions_[hashOut] = std::move(version);
    return std::nullopt;
}

std::vector<std::string> RoundVerifier::DataHashes() const {
    std::vector<std::string> out;
    for (const auto& entry : versions_)
        out.push_back(entry.first);
    return out;
}

// Returns the first refusal found, with seconds then covering only the frames looked at so far.
// Replay relies on what passes: a score is present, the data hash is known, and no frame is a run
// of slept ones, which PlayFrame does not take.
std::string RoundVerifier::CheckInputs(const Recording& round, double& seconds) const {
    seconds = 0;
    if (!round.roundAlone) return "the recording is not of one round alone";
    if (!round.score) return "the recording claims no score";
    if (round.version != gameVersion_)
        return "the round was played on version " + round.version +
               " of the game; this server "
               "replays version " +
               gameVersion_;
    if (!Knows(round.dataHash))
        return "the round was played with designer data " + round.dataHash +
               ", which this server does not hold";
    if (round.frames.empty()) return "the recording has no frames";
    if (round.frames.size() > limits_.maxFrames)
        return "the recording has " + std::to_string(round.frames.size()) +
               " frames; a round has at most " + std::to_string(limits_.maxFrames);
    // Empty until the first tap, which therefore has no gap to keep.
    std::optional<double> lastPress;
    for (std::size_t i = 0; i < round.frames.size(); ++i) {
        const auto& frame = round.frames[i];
        if (frame.slept > 0) return "a round alone has no idle lines: every frame is recorded";
        seconds += frame.elapsed;
        // A frame delivers one key, and a key's tap is a tap as a press is.
        if (frame.keys.size() > 1)
            return "frame " + std::to_string(i + 1) + " has more than one key";
        std::size_t taps = frame.presses.size();
        for (Vec2 p : frame.presses)
            if (!(p.x >= 0 && p.x <= 1080 && p.y >= 0 && p.y <= 1920))
                return "frame " + std::to_string(i + 1) + " has a press outside the screen";
        for (GameKey key : frame.keys)
            if (key == GameKey::Press) ++taps;
        // Taps in one frame share its time, so a second one has a gap of 0 and is refused under
        // the default 0.08 s. At 60 frames a second, a tap 4 frames after the last (0.067 s) is
        // refused and one 5 frames after (0.083 s) passes.
        for (std::size_t tap = 0; tap < taps; ++tap) {
            if (lastPress && seconds - *lastPress < limits_.minPressInterval) {
                char gap[32];
                std::snprintf(gap, sizeof gap, "%.3f", seconds - *lastPress);
                return "frame " + std::to_string(i + 1) + " has a press " + gap +
                       " s after the last one, faster than a person taps";
            }
            lastPress = seconds;
        }
    }
    return {};
}

RoundVerdict RoundVerifier::Verify(const Recording& round, std::uint64_t seed) const {
    return Replay(round, seed, true);
}

RoundVerdict RoundVerifier::VerifyLoaded(const Recording& round, std::uint64_t seed) const {
    return Replay(round, seed, false);
}

RoundVerdict RoundVerifier::Replay(const Recording& round, std::uint64_t seed, bool copy) const {
    RoundVerdict verdict;
    if (round.seed != seed) {
        verdict.refusal = "the recording was played from another seed than its ticket's";
        return verdict;
    }
    verdict.refusal = CheckInputs(round, verdict.seconds);
    if (!verdict.refusal.empty()) return verdict;
    const Version& version = *versions_.at(round.dataHash);

    HeadlessGame::Options options;
    options.dataFolder = version.folder.string();
    options.files = &version.parsed;
    if (copy) options.prototype = &version.prototype;
    options.seed = seed;
    options.testAds = round.testAds;
    options.trace = false;
    HeadlessGame game(options);
    // The pictures and sounds were checked once, when the version was added.
    game.App().checkMedia = false;
    // Set before the menu is played, so it is in place when StartGame is raised.
    game.App().services.roundSeed = seed;
    bool started = false;
    std::optional<std::int32_t> over;
    game.onEvent = [&](const GameEvent& e, const EventPayload& payload) {
        if (e.name == "StartGame")
            started = true;
        else if (e.name == "GameOver" && started && !over)
            over = payload.sentInt;
    };
    if (auto error = game.Load()) {
        verdict.refusal = "the server cannot load the round's data";
        return verdict;
    }
    // Through the menu to the round's start, as fast as the menu's frames allow.
    for (int i = 0; !started && i < limits_.maxMenuFrames; ++i) {
        game.Click("PlayButton");
        game.Step(0.1);
    }
    if (!started) {
        verdict.refusal = "the server's game did not reach the round's start";
        return verdict;
    }
    for (std::size_t i = 0; i < round.frames.size(); ++i) {
        // Tested before each frame, so an end in the last frame passes. If frame 40 of 100 ends
        // the round, this is seen at i = 40 and the message names frame 40.
        if (over) {
            verdict.refusal = "the replay does not match the recording: the round ended at frame " +
                              std::to_string(i) + " of " + std::to_string(round.frames.size()) +
                              "; the recording goes on";
            return verdict;
        }
        PlayFrame(round.frames[i], game);
    }
    if (!over) {
        verdict.refusal = "the replay does not match the recording: the round had not ended "
                          "at its last frame";
        return verdict;
    }
    if (*over != *round.score) {
        verdict.refusal = "the replay does not match the recording: the round scores " +
                          std::to_string(*over) + ", not the " + std::to_string(*round.score) +
                          " the recording claims";
        return verdict;
    }
    verdict.score = over;
    return verdict;
}

std::optional<Recording> PlayRankedRound(HeadlessGame& game, std::uint64_t seed,
                                         const std::string& version, const RoundPlay& play,
                                         std::string& error) {
    Scene& scene = game.GetScene();
    MatchModeRectRectangle* board = nullptr;
    for (auto& root : scene.Roots())
        if ((board = root->GetComponentInChildren<MatchModeRectRectangle>())) break;
    if (!board) {
        error = "the scene has no board";
        return std::nullopt;
    }
    RoundRecorder recorder(version, DataFolderHash(game.GetOptions().dataFolder),
                           game.GetOptions().testAds);
    // Saved before the recorder attaches and put back at the end, because the recorder is local
    // and the scene outlives it.
    auto savedAdvance = scene.beforeAdvance;
    auto savedPress = scene.uiPressHandler;
    recorder.Attach(scene);
    auto before = game.onEvent;
    bool started = false;
    double startedAt = 0;
    game.onEvent = [&](const GameEvent& e, const EventPayload& payload) {
        // The earlier handler still hears each event, so another recorder of the same game keeps
        // working.
        if (before) before(e, payload);
        recorder.OnEvent(e, payload, game.App().services);
        if (e.name == "StartGame" && !started) {
            started = true;
            startedAt = scene.Time().time;
        }
    };
    game.App().services.roundSeed = seed;
    // Separate generators keep the tap points independent of how many frames were drawn. The
    // default tapSeed 7 gives 218 for the frames.
    Random frames(play.tapSeed * 31 + 1), taps(play.tapSeed);
    ScriptStep tap{0, "tap", {"", ""}};
    const auto& tapCommand = game.Commands().at("tap");
    double nextTap = 0;
    // A round is over in minutes; a game that never ends it is broken.
    for (int i = 0; i < 200000 && !recorder.Done(); ++i) {
        double now = scene.Time().time;
        // At most one action is taken before each step. The menu click is not told to the
        // recorder, as it comes before the round; an answer to the continue offer is, and before
        // the step it applies to.
        if (!started) {
            game.Click("PlayButton");
        } else if (const char* answer = play.watchContinue ? "WatchButton" : "DeclineButton";
                   game.Click(answer)) {
            recorder.Clicked(answer);
            if (play.clicked) play.clicked(answer);
        } else if (board->IsStarted() && !board->IsPaused() && now - startedAt >= play.idleFirst &&
                   now >= nextTap) {
            tap.args[0] = std::to_string(taps.Range(0, board->matchGrid.Width() - 1));
            tap.args[1] = std::to_string(taps.Range(0, board->matchGrid.Height() - 1));
            if (auto problem = tapCommand(game, tap)) {
                error = *problem;
                break;
            }
            nextTap = now + play.tapEvery;
        }
        // With the default jitter of 0.3, a draw of 500 gives 0.15, so a frame of 1/60 s lasts
        // about 0.0192 s.
        double wobble = double(frames.Range(-1000, 1000)) / 1000.0 * play.jitter;
        game.Step(play.frameTime * (1 + wobble));
    }
    game.onEvent = before;
    // Cleared so that a later round on this game does not start from this seed.
    game.App().services.roundSeed.reset();
    scene.beforeAdvance = savedAdvance;
    scene.uiPressHandler = savedPress;
    if (!recorder.Done()) {
        // A failed tap has already left its own message, which is kept.
        if (error.empty()) error = "the round did not end";
        return std::nullopt;
    }
    return recorder.Round();
}

} // namespace td
