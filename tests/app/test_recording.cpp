/*
 * Checks session recordings from their text form to a full replay. RecordingText and
 * ParseRecording must carry a Recording to text and back without changing a bit, and
 * ReplayMismatch turns down a recording made by another version or with other data. A
 * SessionRecorder writes a file while a scene runs, and its lines must survive an early end and,
 * as far as possible, a crash or a kill. RecordAndReplay joins the parts: it plays a script under
 * a recorder, parses the file, feeds its frames to a second game and compares the two traces.
 */
#include "app/common/Recording.h"
#include "engine/core/CrashReporter.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Holds values at the edges of what the format takes: the largest seed the parser accepts, the
// lowest 32-bit preference, a preference without a value, and times and positions that have no
// exact decimal form.
Recording Sample() {
    Recording r;
    r.version = "1.2.3";
    r.dataHash = "00ff00ff00ff00ff";
    r.seed = 9223372036854775807ull;
    r.testAds = true;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating it would give a wider type.
    r.preferences = {{"HighScore", 41}, {"Music", std::nullopt}, {"Low", -2147483647 - 1}};
    r.frames = {{0, false, false, {}, {}},
                {1.0f / 30, false, false, {}, {{540, 1380}}},
                {0.1f, true, false, {}, {}},
                {0.0166666675f, false, true, {"PlayButton", "Decline"}, {{0.1f, 1919.99f}}}};
    r.frames[1].keys = {GameKey::Up, GameKey::Press};
    // A frame with slept set stands for a run of idle frames of equal length: 300 of 1/30 second
    // are ten seconds in one entry.
    Recording::Frame slept;
    slept.elapsed = 1.0f / 30;
    slept.slept = 300;
    // Placed right after the frame with a press and keys, so the text goes from a frame's input
    // straight to an idle run. The second run, in the background, ends the list and brings it to
    // six entries.
    r.frames.insert(r.frames.begin() + 2, slept);
    slept.background = true;
    slept.slept = 7;
    r.frames.push_back(slept);
    return r;
}

// Floats are compared exactly, not within a tolerance, since a replay repeats a session only if
// its times and positions are the same to the last bit.
bool Same(const Recording& a, const Recording& b) {
    if (a.version != b.version || a.dataHash != b.dataHash || a.seed != b.seed ||
        a.testAds != b.testAds || a.preferences != b.preferences ||
        a.frames.size() != b.frames.size())
        return false;
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        const auto &f = a.frames[i], &g = b.frames[i];
        if (f.elapsed != g.elapsed || f.background != g.background ||
            f.closeAdvert != g.closeAdvert || f.clicks != g.clicks || f.slept != g.slept ||
            f.keys != g.keys || f.presses.size() != g.presses.size())
            return false;
        for (std::size_t j = 0; j < f.presses.size(); ++j)
            if (!(f.presses[j].x == g.presses[j].x && f.presses[j].y == g.presses[j].y))
                return false;
    }
    return true;
}

TEST(Recording, TextReadsBackToTheSameRecordingToTheLastBit) {
    Recording back;
    std::string text = RecordingText(Sample());
    ASSERT_FALSE(ParseRecording(text, back));
    EXPECT_TRUE(Same(Sample(), back)) << text;
    // A crash cuts the file anywhere: a line without its end is left out.
    std::string cut = text + "frame 0.03";
    // The tail reads like a valid frame, though it may be the start of 0.0333; the missing newline
    // is what gives it away. Parsing into the same Recording also shows that old content is
    // replaced: six frames, neither seven nor twelve.
    ASSERT_FALSE(ParseRecording(cut, back));
    EXPECT_EQ(back.frames.size(), Sample().frames.size());
}

TEST(Recording, AnythingElseIsAnErrorWithItsLine) {
    const std::string head = "tiledrift-recording 1\nversion 1\ndata ab\nseed 3\n";
    // Many cases sit just outside a limit: idle runs of 0 and 108001 frames, or a preference of
    // 2147483648, one above the largest int. The seed 18446744073709551615 fits 64 unsigned bits
    // but is refused, because seeds end at 9223372036854775807.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "an empty file, not a recording"},
        {"PNG\x89\n", "line 1: not a Tiledrift recording"},
        {"tiledrift-recording 7\n", "line 1: a recording of format 7; this game reads format 1"},
        {"tiledrift-recording 1\nversion 1\nseed 3\n", "the recording lacks its data hash"},
        {head + "press 1 2\n", "line 5: a press comes after the frame it is in"},
        {head + "frame -1\n", "line 5: a frame's time is seconds from 0 to 3600"},
        {head + "frame nan\n", "line 5: a frame's time is seconds from 0 to 3600"},
        {head + "frame 0.1 asleep\n", "line 5: frame takes SECONDS and, in the background, the "
                                      "word background"},
        {head + "frame 0.1\npress 1e50 2\n", "line 6: press takes the numbers X Y"},
        {head + "idle 0 0.03\n", "line 5: an idle run is 1 to 108000 frames"},
        {head + "idle 108001 0.03\n", "line 5: an idle run is 1 to 108000 frames"},
        {head + "idle 3 2\n", "line 5: an idle frame's time is seconds from 0 to 1"},
        {head + "idle 3\n", "line 5: idle takes COUNT SECONDS and, in the background, the word "
                            "background"},
        {head + "frame 0.1\nidle 3 0.03\npress 1 2\n",
         "line 7: a press comes after the frame it is in, not after an idle run"},
        {head + "pref HighScore 2147483648\n",
         "line 5: a preference is a 32-bit whole number, or none"},
        {head + "seed 18446744073709551615\n",
         "line 5: seed takes a whole number from 0 to 9223372036854775807"},
        {head + "test-ads yes\n", "line 5: test-ads takes 0 or 1"},
        {head + "click\n", "line 5: click takes the name of an object"},
        {head + "key up\n", "line 5: a key comes after the frame it is in"},
        {head + "frame 0.1\nkey jump\n", "line 6: key takes one of up, down, left, right, next, "
                                         "previous, press, back, pause"},
        {head + "jump 3\n", "line 5: unknown item \"jump\""},
    };
    for (const auto& c : cases) {
        // A fresh Recording for each case keeps what an earlier one parsed from hiding a missing
        // header item.
        Recording r;
        auto error = ParseRecording(c.text, r);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.error) << c.text;
    }
}

TEST(Recording, AReplayOfOtherDataOrAnotherVersionIsRefused) {
    fs::path dir = fs::temp_directory_path() / ("tiledrift-hash-" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // folder is hashed.
    std::ofstream(dir / "settings.json") << "{}";
    std::ofstream(dir / "sub" / "a.json") << "1";
    Recording r;
    r.version = "1.0";
    r.dataHash = DataFolderHash(dir);
    // An empty result means the recording may be replayed. The next two checks change one thing
    // each, first the version and then the data.
    EXPECT_FALSE(ReplayMismatch(r, "1.0", dir));
    auto other = ReplayMismatch(r, "1.1", dir);
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, "the recording was made by version 1.0 of the game, this is 1.1; it would "
                      "not replay the same");
    // The new content has the same length and lies in a subfolder, so the hash has to cover the
    // bytes of nested files, not just names and sizes.
    std::ofstream(dir / "sub" / "a.json") << "2";
    auto changed = ReplayMismatch(r, "1.0", dir);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->find("the recording was made with other designer data"), std::string::npos);
    fs::remove_all(dir);
}

TEST(Recording, ASessionEndedAtOnceStillHasItsWholeHeaderAndLines) {
    // The data is hashed away from the start; what came meanwhile is written after the header.
    fs::path file =
        fs::temp_directory_path() / ("tiledrift-early-" + std::to_string(getpid()) + ".tdrec");
    {
        std::string error;
        // The inner scope ends the recorder right after two calls, possibly before the hash is
        // ready. The file is read after the scope, once the destructor has finished it.
        auto recorder = StartSessionRecording(file, "test", TILEDRIFT_ASSETS, 5, true, error);
        ASSERT_TRUE(recorder) << error;
        recorder->PreferenceRead("HighScore", 12);
        recorder->AdvertClosedEarly();
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording r;
    ASSERT_FALSE(ParseRecording(text, r)) << text;
    EXPECT_EQ(r.dataHash, DataFolderHash(TILEDRIFT_ASSETS));
    EXPECT_EQ(r.seed, 5u);
    EXPECT_TRUE(r.testAds);
    EXPECT_EQ(r.preferences.at("HighScore"), 12);
    // Looked for in the raw text with a newline on both sides, so it must be a whole line of its
    // own.
    EXPECT_NE(text.find("\nclose-advert\n"), std::string::npos) << text;
    fs::remove(file);
}

// Lines wait in memory on their way to the file; what an end other than a clean one may lose.
TEST(Recording, ACrashLosesNoLineAndAKillOnlyTheLastMoment) {
    struct Case {
        const char* name;
        int signal;
        bool pause;             // the frames paused longer than lines are held, before the last ten
        std::size_t framesKept; // at least, of the 40 played
    } cases[] = {
        // Written out by the crash handler, up to the frame that crashed.
        {"a crash", SIGABRT, false, 40},
        // Nothing runs at a kill: the lines since the pause may be lost, but no more.
        {"a kill after a pause", SIGKILL, true, 31},
    };
    fs::path dir = fs::temp_directory_path() / ("tiledrift-held-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::path file = dir / "session.tdrec";
        // The session runs in a child process because the signal has to end it; the parent then
        // reads what reached the file.
        pid_t pid = fork();
        if (pid == 0) {
            Log log;
            CrashReporter reporter(log, dir, "test");
            reporter.DefaultInstance();
            Recording header;
            header.version = "test";
            header.dataHash = "00";
            std::string error;
            auto recorder = SessionRecorder::Create(file, header, error);
            // A child that exits by itself, with 3 here or 4 below, was not ended by a signal, so
            // the parent's check on the status fails. _exit skips the exit handlers and stream
            // buffers copied from the parent.
            if (!recorder) _exit(3);
            TestWorld world;
            recorder->Attach(*world.scene);
            world.Frames(30);
            // Twice the longest time lines may be held, so the 30 frames before the pause are
            // overdue for writing. Those and the first frame after it must be in the file, which
            // makes 31; the other nine may be lost.
            if (c.pause) std::this_thread::sleep_for(SessionRecorder::kHoldAtMost * 2);
            world.Frames(10);
            // Neither signal unwinds the stack, so the recorder's destructor does not run and
            // cannot write the remaining lines.
            std::raise(c.signal);
            _exit(4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Also shows that the crash handler lets the process die of the original signal after it
        // has written the lines.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        std::stringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        Recording back;
        ASSERT_FALSE(ParseRecording(text.str(), back)) << text.str();
        EXPECT_GE(back.frames.size(), c.framesKept) << text.str();
        // More than 40 would mean that lines were written twice, for instance once in the normal
        // course and again by the crash handler.
        EXPECT_LE(back.frames.size(), 40u) << text.str();
    }
    fs::remove_all(dir);
}

/// The trace without the lines a script's own commands write (they are not the game's).
std::vector<std::string> GameLines(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const auto& line : trace) {
        json j = json::parse(line);
        // Looks at top-level keys, so an event that has such a word deeper in its payload is kept.
        // Click lines and dumps stay in the comparison.
        if (j.contains("press") || j.contains("key") || j.contains("tap") ||
            j.contains("background") || j.contains("foreground"))
            continue;
        // Keeps the line as it was written, so traces are compared character by character.
        out.push_back(line);
    }
    return out;
}

/// Plays a script from the shipped data with a session recorder, replays the recording, and
/// checks that the replay made the same trace and the same last dump. The played trace.
std::vector<std::string> RecordAndReplay(const std::string& scriptText) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's file.
    fs::path file =
        fs::temp_directory_path() / ("tiledrift-session-" + std::to_string(getpid()) + ".tdrec");
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    options.seed = 77;
    options.preferences = {{"HighScore", 3}};
    std::vector<std::string> played;
    std::string dumped;
    {
        std::string error;
        // Made before the game and in the same scope, so it is destroyed after it. It gets the
        // seed the game plays with, because the replay takes its seed from the file.
        auto recorder =
            StartSessionRecording(file, "test", TILEDRIFT_ASSETS, options.seed, false, error);
        EXPECT_TRUE(recorder) << error;
        if (!recorder) return {};
        HeadlessGame game(options);
        // The recording wrapper goes in before Load, so that preferences read while loading are
        // written down too.
        auto prefs = RecordedPreferences(*game.App().services.prefs, *recorder);
        game.App().services.prefs.Use(*prefs);
        EXPECT_FALSE(game.Load());
        recorder->Attach(game.GetScene());
        std::vector<ScriptStep> script;
        EXPECT_FALSE(ParseScript(scriptText, script));
        game.SetScript(script);
        game.RunUntil(40); // past the time-out, to the continue offer
        // Comes last so that the dump is the final line of the trace, where back() finds it here
        // and in the replay.
        game.Emit({{"dump", game.Dump()}});
        played = GameLines(game.Trace());
        dumped = game.Trace().back();
        // Detached while the scene still exists. The end of the block then destroys the recorder,
        // which completes the file read below.
        recorder->Detach(game.GetScene());
    }
    std::stringstream bytes;
    bytes << std::ifstream(file).rdbuf();
    fs::remove(file);
    Recording recording;
    EXPECT_FALSE(ParseRecording(bytes.str(), recording));
    EXPECT_EQ(recording.preferences.at("HighScore"), 3);
    // 40 seconds at 30 frames a second, one entry per frame, those spent in the background or
    // paused included.
    EXPECT_EQ(recording.frames.size(), 1200u);
    // The second game gets nothing from the first but the recording and the data folder, so a
    // setting the file failed to carry would show as a difference in the trace.
    HeadlessGame replay(ReplayOptions(recording, TILEDRIFT_ASSETS));
    EXPECT_FALSE(replay.Load());
    ReplayFrames(recording, replay);
    replay.Emit({{"dump", replay.Dump()}});
    EXPECT_EQ(GameLines(replay.Trace()), played);
    EXPECT_EQ(replay.Trace().back(), dumped);
    return played;
}

// Searches the text for the key and value as compact JSON writes them, without a space after the
// colon. The closing quote keeps an event from matching another whose name merely starts the same
// way.
std::ptrdiff_t Raised(const std::vector<std::string>& played, const char* event) {
    return std::count_if(played.begin(), played.end(), [&](const std::string& line) {
        return line.find(std::string("\"event\":\"") + event + "\"") != std::string::npos;
    });
}

TEST(Recording, ARecordedSessionReplaysToTheSameTraceAndState) {
    // Back from the background the round is paused: 540 900 presses Resume.
    auto played = RecordAndReplay("2 press 540 1380\n3.5 tap 2 3\n4 tap 1 1\n4.6 tap 4 6\n"
                                  "5 background\n6 foreground\n6.2 press 540 900\n7 tap 3 3\n"
                                  "8 tap 0 0\n9 tap 5 2\n");
    EXPECT_EQ(Raised(played, "StartGame"), 1); // the press on the play button started a round
    // Whether a tap scores or misses depends on the board, so either event is taken as proof that
    // the taps reached the round.
    EXPECT_GT(Raised(played, "AddScore") + Raised(played, "Missclick"), 0);
    EXPECT_EQ(Raised(played, "TimeOver"), 1);
}

TEST(Recording, AKeyboardSessionReplaysToTheSameTraceAndState) {
    // The first key shows the focus (on Play), the next presses it; on the board the first
    // key shows the cursor. The pause key pauses, and Back goes on.
    auto played = RecordAndReplay("2 key down\n2.1 key press\n3.5 key up\n3.6 key press\n"
                                  "4 key left\n4.1 key left\n4.2 key press\n5 key pause\n"
                                  "6 key back\n6.5 key down\n6.6 key press\n7 key right\n"
                                  "7.1 key press\n8 key press\n");
    EXPECT_EQ(Raised(played, "StartGame"), 1);
    EXPECT_GT(Raised(played, "AddScore") + Raised(played, "Missclick"), 0);
    EXPECT_EQ(Raised(played, "TimeOver"), 1);
    // The pause key at 5 seconds must silence the sound once; a second such line would mean that
    // the game was paused again.
    EXPECT_EQ(std::count_if(played.begin(), played.end(),
                            [](const std::string& l) {
                                return l.find("\"soundPaused\":true") != std::string::npos;
                            }),
              1);
}

TEST(Recording, OnlyTheNewestSessionRecordingsAreKept) {
    fs::path dir = fs::temp_directory_path() / ("tiledrift-recordings-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < 7; ++i)
        std::ofstream(dir / ("session-2026010" + std::to_string(i) + "-120000-1.tdrec")) << "x";
    std::ofstream(dir / "notes.txt") << "mine";
    // The limit of 5 counts the file about to be made, so four of the seven old ones stay, 03 to
    // 06, and the three oldest go. The new file is named but not yet created, which is why it is
    // missing from the listing, and the file that is no recording is left alone.
    fs::path next = NewSessionRecordingFile(dir, 5);
    EXPECT_EQ(next.parent_path(), dir);
    EXPECT_EQ(next.extension(), ".tdrec");
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "session-20260103-120000-1.tdrec",
                                              "session-20260104-120000-1.tdrec",
                                              "session-20260105-120000-1.tdrec",
                                              "session-20260106-120000-1.tdrec"}));
    fs::remove_all(dir);
}

} // namespace
} // namespace td::test
