/*
 * Checks how numbers and texts are kept in JSON files on disk, and where the per-user data folder
 * is placed, by running the real stores against a scratch folder. A typical test writes a file by
 * hand, constructs a store on it, changes a value, then reads the result through a second store or
 * straight from the disk. Constructing a store is the moment a bad file is moved aside and old
 * temporaries are cleared, so the order of writing and constructing matters. The fixture's log and
 * capture collect what the stores report. Some tests start other processes, to watch the system
 * calls or to write at the same time.
 */
#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/DataFolder.h"
#include "backends/sdl/FilePreferences.h"
#include "backends/sdl/FileTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace td::sdl {
namespace {

namespace fs = std::filesystem;

/// A fresh per-user data folder for each test.
struct PreferencesFile : ::testing::Test {
    // The pid keeps test programs running side by side apart, including the copy started under
    // strace. The test's name must stay at the end of the path: the strace test recognises the
    // folder by that ending.
    fs::path folder = fs::temp_directory_path() /
                      ("tiledrift-prefs-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Built from folder, as capture is from log, so the order of these members matters.
    fs::path file = folder / "preferences.json";
    Log log;
    LogCapture capture{log};
    // Under these rules HighScore may not be below 0 and a write never lowers it. Tests that leave
    // the rules out treat it as an ordinary key, which is why the first test can store INT32_MIN.
    PreferenceRules rules{{"HighScore"}};

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next line runs. Existing content is replaced.
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::string Read(const fs::path& path) {
        std::stringstream s;
        // A missing file gives the same empty string as an empty one; tests that care check for
        // existence separately.
        s << std::ifstream(path).rdbuf();
        return s.str();
    }
    std::vector<fs::path> Files() {
        std::vector<fs::path> names;
        for (auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename());
        // A directory is iterated in no set order, so the names are sorted to compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The strace test runs this one and expects one group of calls for each of its three SetInt calls.
// Adding or removing a write here changes the string expected there.
TEST_F(PreferencesFile, EveryChangeIsOnDiskAtOnceAndReadBackNextRun) {
    {
        FilePreferences prefs(file, log);
        EXPECT_FALSE(prefs.HasKey("HighScore"));
        EXPECT_EQ(prefs.GetInt("HighScore"), 0);
        prefs.SetInt("HighScore", 57);
        // Written through: a crash right now loses nothing.
        EXPECT_EQ(Read(file), "{\n  \"HighScore\": 57\n}\n");
        prefs.SetInt("Music", 1);
        // The lowest 32-bit value, spelt as a subtraction because 2147483648 does not fit an int.
        prefs.SetInt("HighScore", -2147483647 - 1);
    }
    FilePreferences again(file, log);
    EXPECT_EQ(again.GetInt("HighScore"), INT32_MIN);
    EXPECT_EQ(again.GetInt("Music"), 1);
    EXPECT_TRUE(again.HasKey("Music"));
    EXPECT_TRUE(capture.Texts().empty());
    EXPECT_EQ(Files(), (std::vector<fs::path>{"preferences.json"})); // no temporary left behind
}

// A kill cannot tell whether the data reached the disk, so the calls themselves are watched:
// the writes of this file's first test, seen by strace, must each go write, fsync of the file,
// rename, fsync of the folder.
TEST_F(PreferencesFile, EveryWriteIsFlushedToTheDiskBeforeAndAfterItsRename) {
    // Used twice: as the filter for the traced run, and as the ending that tells that run's folder
    // from other paths.
    const std::string traced = "EveryChangeIsOnDiskAtOnceAndReadBackNextRun";
    fs::path trace = folder / "strace.txt";
    // LeakSanitizer cannot run under ptrace; the traced copy leaves leaks to this one.
    std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                          "strace -f -qq -y -e signal=none "
                          "-e trace=write,fsync,fdatasync,rename,renameat,renameat2 -o '" +
                          trace.string() + "' /proc/" + std::to_string(::getpid()) +
                          "/exe --gtest_filter=PreferencesFile." + traced + " >/dev/null 2>&1";
    // strace exits with the status of the program it ran, so 0 means both that strace was found
    // and that the traced test passed. The binary is named by this process's pid because
    // /proc/self would mean whichever process opens it.
    ASSERT_EQ(std::system(command.c_str()), 0)
        << command << "\n(strace comes with tools/deps.sh test)";

    // One letter a call: W a write of the temporary, F its fsync, R its rename, D the fsync of
    // the folder; a run of writes counts as one.
    std::string calls;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        auto open = line.find('(');
        // Lines without a call, such as the notice of a process exiting, have no parenthesis.
        if (open == std::string::npos) continue;
        // The call's name lies between the last space before the parenthesis and the parenthesis.
        // In "42 fsync(5<...>)" the space is at 2 and the parenthesis at 8, so 5 characters from 3
        // give "fsync".
        std::string call = line.substr(line.rfind(' ', open) + 1, open - line.rfind(' ', open) - 1);
        // With -y strace prints a descriptor's path in angle brackets after its number. A rename
        // names its files as quoted arguments instead, so further down it is looked for in the
        // whole line.
        auto path = line.find('<', open);
        std::string target =
            path == std::string::npos ? "" : line.substr(path + 1, line.find('>', path) - path - 1);
        bool temporary = target.find("/preferences.json.tmp-") != std::string::npos;
        // The length is compared first, since the subtraction of unsigned sizes would wrap for a
        // shorter path.
        bool ofFolder = target.size() >= traced.size() &&
                        target.compare(target.size() - traced.size(), traced.size(), traced) == 0;
        if (call == "write" && temporary && (calls.empty() || calls.back() != 'W'))
            calls += 'W';
        else if ((call == "fsync" || call == "fdatasync") && temporary)
            calls += 'F';
        else if ((call == "fsync" || call == "fdatasync") && ofFolder)
            calls += 'D';
        else if (call.rfind("rename", 0) == 0 &&
                 line.find("/preferences.json.tmp-") != std::string::npos)
            calls += 'R';
    }
    // F before R means the final name never points at data still unflushed; D after R makes the
    // rename itself last.
    EXPECT_EQ(calls, "WFRDWFRDWFRD");
}

TEST_F(PreferencesFile, TheFolderIsMadeWhenMissing) {
    fs::path nested = folder / "new" / "preferences.json";
    FilePreferences prefs(nested, log);
    prefs.SetInt("Music", 0);
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_TRUE(prefs.Saved());
}

TEST_F(PreferencesFile, AnUnusableFileIsKeptAsideReportedAndTheGameStartsWithDefaults) {
    // Texts are std::string so that one can hold a NUL: its length of 19 is 16 for the object, 1
    // for the NUL and 2 for what follows. The oversized text is a valid object padded with spaces
    // to 16 bytes over the limit, so its size is the sole reason to refuse it.
    struct Case {
        const char* name;
        std::string text;
        const char* reason; // in the log line
    } cases[] = {
        {"cut short", "{\"HighScore\": 5", "parse error"},
        {"empty", "", "parse error"},
        {"not an object", "[1, 2]", "not a JSON object of numbers"},
        {"a fraction", "{\"HighScore\": 12.5}", "/HighScore: 12.5 is not a 32-bit whole number"},
        {"too large", "{\"HighScore\": 3000000000}", "/HighScore: 3000000000 is not a 32-bit"},
        {"beyond 64 signed bits", "{\"HighScore\": 18446744073709551615}",
         "/HighScore: 18446744073709551615 is not a 32-bit"},
        {"an exponent", "{\"HighScore\": 1e3}", "/HighScore: 1000.0 is not a 32-bit"},
        {"text", "{\"Music\": \"on\"}", "/Music: \"on\" is not a 32-bit whole number"},
        // The parser would keep the last, and the next write would lose the 57.
        {"a key twice", "{\"HighScore\": 57, \"HighScore\": 3}",
         "/HighScore is given more than once"},
        {"a best score below 0", "{\"HighScore\": -1}", "/HighScore: -1 is below 0"},
        {"a NUL after the object", std::string("{\"HighScore\": 5}\0{x", 19), "a NUL byte"},
        {"larger than a preferences file can be",
         "{\"HighScore\": 5}" + std::string(kMaxPreferencesBytes, ' '), "larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        // Starts each case without the file the previous one kept aside.
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(file, c.text);
        // A capture of its own, so that the count of one line below covers this case alone.
        LogCapture lines(log);
        FilePreferences prefs(file, log, rules);
        EXPECT_FALSE(prefs.HasKey("HighScore")) << c.name;
        ASSERT_FALSE(prefs.KeptAside().empty()) << c.name;
        EXPECT_EQ(Read(prefs.KeptAside()), c.text) << c.name; // nothing of it is lost
        // The bad file is moved, not copied, which leaves its name free for the next save.
        EXPECT_FALSE(fs::exists(file)) << c.name;
        ASSERT_EQ(lines.Lines().size(), 1u) << c.name;
        LogLine line = lines.Lines()[0];
        EXPECT_EQ(line.level, LogLevel::Error);
        EXPECT_NE(line.text.find(file.string()), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(c.reason), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("kept it as " + prefs.KeptAside().string()), std::string::npos)
            << line.text;

        prefs.SetInt("HighScore", 3); // the game goes on and saves afresh
        EXPECT_EQ(FilePreferences(file, log).GetInt("HighScore"), 3);
    }
}

TEST_F(PreferencesFile, AHugeFileIsKeptAsideUnread) {
    Write(file, "{\"HighScore\": 5}");
    // The added bytes read as zeros, so the expected complaint about size, not about a NUL byte,
    // shows that the size is checked first.
    fs::resize_file(file, 100'000'000); // sparse: takes no room
    FilePreferences prefs(file, log, rules);
    ASSERT_FALSE(prefs.KeptAside().empty());
    EXPECT_EQ(fs::file_size(prefs.KeptAside()), 100'000'000u);
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_NE(capture.Texts()[0].find("larger than 64 KiB (100000000 bytes)"), std::string::npos)
        << capture.Texts()[0];
}

TEST_F(PreferencesFile, AWriteNeverLowersABestScoreAnotherCopyOfTheGameStored) {
    Write(file, "{\"HighScore\": 0, \"Music\": 0}");
    // Both copies load HighScore 0 now; what each writes later has to be merged with what the file
    // holds by then.
    FilePreferences a(file, log, rules);
    FilePreferences b(file, log, rules);
    b.SetInt("HighScore", 4);
    b.SetInt("Other", 2);
    // The file holds 4 by now, so the larger of 4 and 3 stays, and a takes over the 4 as well.
    a.SetInt("HighScore", 3); // still holds 0
    EXPECT_EQ(FilePreferences(file, log, rules).GetInt("HighScore"), 4);
    EXPECT_EQ(a.GetInt("HighScore"), 4); // a's menu now compares with the real best
    a.SetInt("Music", 1);
    FilePreferences after(file, log, rules);
    EXPECT_EQ(after.GetInt("HighScore"), 4);
    EXPECT_EQ(after.GetInt("Music"), 1);
    EXPECT_EQ(after.GetInt("Other"), 2); // a key only b knew stays
    b.SetInt("Music", 2);                // any other value: the last write wins
    EXPECT_EQ(FilePreferences(file, log, rules).GetInt("Music"), 2);
    EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(PreferencesFile, CopiesWritingAtOnceKeepTheHighestBestScore) {
    // The copies write 1 to 15, 101 to 115, 201 to 215 and 301 to 315, so 315 must remain
    // whichever finishes last. A copy that read the file before another's write and replaced it
    // afterwards could bring back a lower score.
    constexpr int kCopies = 4, kWrites = 15;
    std::vector<pid_t> copies;
    for (int copy = 0; copy < kCopies; ++copy) {
        pid_t pid = ::fork();
        // The child leaves through _exit, so it never returns into the test runner or runs
        // TearDown, which would delete the folder the other copies are still using.
        if (pid == 0) {
            Log quiet;
            FilePreferences prefs(file, quiet, rules);
            for (int n = 1; n <= kWrites; ++n)
                prefs.SetInt("HighScore", copy * 100 + n);
            ::_exit(prefs.Saved() ? 0 : 1);
        }
        copies.push_back(pid);
    }
    for (pid_t pid : copies) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal has no exit status, so WIFEXITED is asked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(FilePreferences(file, log, rules).GetInt("HighScore"), (kCopies - 1) * 100 + kWrites);
}

TEST_F(PreferencesFile, AKeptRoundScoreIsOnDiskAtOnceWhileTheRunStillReadsTheOldBest) {
    Write(file, "{\"HighScore\": 5}");
    FilePreferences prefs(file, log, rules);
    prefs.KeepAtLeast("HighScore", 9);
    EXPECT_EQ(Read(file), "{\n  \"HighScore\": 9\n}\n");
    EXPECT_EQ(prefs.GetInt("HighScore"), 5); // the menu will find 9 a new best
    // This write must neither put the old 5 back on disk nor let the 9 into the values the run
    // reads.
    prefs.SetInt("Music", 1);                // a write in between keeps the 9 on disk only
    EXPECT_EQ(prefs.GetInt("HighScore"), 5);
    EXPECT_EQ(FilePreferences(file, log, rules).GetInt("HighScore"), 9);
    prefs.KeepAtLeast("HighScore", 7); // lower than what is kept: nothing changes
    EXPECT_EQ(FilePreferences(file, log, rules).GetInt("HighScore"), 9);
    // Storing the score openly ends the difference between the disk and the run.
    prefs.SetInt("HighScore", 9);
    EXPECT_EQ(prefs.GetInt("HighScore"), 9);

    // The first best of all: absent until the menu stores it.
    fs::remove(file);
    // With no file the key is absent for the run, and stays so after a write even though the disk
    // holds 3.
    FilePreferences fresh(file, log, rules);
    fresh.KeepAtLeast("HighScore", 3);
    fresh.SetInt("Music", 0);
    EXPECT_FALSE(fresh.HasKey("HighScore"));
    EXPECT_EQ(FilePreferences(file, log, rules).GetInt("HighScore"), 3);
    EXPECT_TRUE(capture.Texts().empty());
}

TEST_F(PreferencesFile, AFileSpoiltWhileTheGameRunsIsKeptAsideBeforeTheNextWrite) {
    FilePreferences prefs(file, log, rules);
    prefs.SetInt("HighScore", 4);
    Write(file, "{\"HighScore\": 8, \"HighScore\": 1}");
    // Saving looks at the file again first. It finds the doubled key, moves the file aside and
    // writes from memory, so HighScore comes back as 4, not as the 8 or the 1.
    prefs.SetInt("Music", 1);
    ASSERT_FALSE(prefs.KeptAside().empty());
    EXPECT_EQ(Read(prefs.KeptAside()), "{\"HighScore\": 8, \"HighScore\": 1}");
    EXPECT_EQ(FilePreferences(file, log, rules).GetInt("HighScore"), 4);
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_NE(capture.Texts()[0].find("found so while saving"), std::string::npos)
        << capture.Texts()[0];
}

TEST_F(PreferencesFile, TemporariesOfKilledWritesGoAtTheNextStartOthersStay) {
    // A child that has exited and been waited for leaves a pid that no running process is expected
    // to have.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto tmp = [&](long pid) { return "preferences.json.tmp-" + std::to_string(pid); };
    // In order: this process's own pid, a dead one, a living one, a living one whose file is made
    // an hour old below, a suffix that is no pid, and another file's temporary. The first, second
    // and fourth must go.
    for (const std::string& name :
         {tmp(::getpid()), tmp(gone), tmp(::getppid()), tmp(1),
          std::string("preferences.json.tmp-x1"), std::string("other.json.tmp-7")})
        Write(folder / name, "{\"HighScore\": 9");
    // Left long ago by a pid that now belongs to another process.
    fs::last_write_time(folder / tmp(1), fs::file_time_type::clock::now() - std::chrono::hours(1));
    Write(file, "{\"HighScore\": 4}");

    FilePreferences prefs(file, log);
    EXPECT_EQ(prefs.GetInt("HighScore"), 4);
    std::vector<fs::path> expected{"other.json.tmp-7", "preferences.json",
                                   tmp(::getppid()), // a game running now may be writing it
                                   "preferences.json.tmp-x1"};
    // Where the parent's pid sorts depends on its digits, so the list cannot be written in order
    // by hand.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
}

TEST_F(PreferencesFile, AnEarlierKeptFileIsNeverOverwritten) {
    Write(file, "first broken");
    // Constructing the store moves the broken file away, so the next Write creates a new file
    // under the same name.
    FilePreferences one(file, log);
    Write(file, "second broken");
    FilePreferences two(file, log);
    ASSERT_NE(one.KeptAside(), two.KeptAside());
    EXPECT_EQ(Read(one.KeptAside()), "first broken");
    EXPECT_EQ(Read(two.KeptAside()), "second broken");
}

TEST_F(PreferencesFile, AFileThatCannotBeReadIsKeptAsideToo) {
    // The folder has something in it, so the check below also shows that it was moved whole with
    // its content.
    fs::create_directories(file / "something"); // a folder where the file should be
    FilePreferences prefs(file, log);
    ASSERT_FALSE(prefs.KeptAside().empty());
    EXPECT_TRUE(fs::exists(prefs.KeptAside() / "something"));
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_NE(capture.Texts()[0].find("cannot be read"), std::string::npos) << capture.Texts()[0];
}

TEST_F(PreferencesFile, AFailedWriteIsReportedAndTheValueKeptForTheRun) {
    // A regular file in the middle of a path makes the write fail even for root, which a folder
    // without write permission would not.
    Write(folder / "blocker", "a file where the folder should be");
    fs::path unreachable = folder / "blocker" / "preferences.json";
    FilePreferences prefs(unreachable, log);
    prefs.SetInt("HighScore", 9);
    EXPECT_EQ(prefs.GetInt("HighScore"), 9);
    EXPECT_FALSE(prefs.Saved());
    // One line in all: a file that is merely missing is no error at construction, and the failed
    // save is reported once.
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(capture.Texts()[0],
              "Cannot save the preferences to " + unreachable.string() + ": Not a directory");
}

TEST_F(PreferencesFile, TheDataFolderFollowsXdgDataHomeOnlyWhenItIsAnAbsoluteFolder) {
    fs::path home = folder / "home";
    fs::path fallback = home / ".local" / "share" / "Tiledrift";
    Write(folder / "a-file", "");
    struct Case {
        // A std::string cannot be null, so "-" marks the unset variable and is turned into nullptr
        // at the call. The empty string is a separate case with the same result.
        std::string xdg; // "-": unset
        fs::path expected;
        const char* logged; // empty: nothing
    } cases[] = {
        {"-", fallback, ""},
        {"", fallback, ""},
        {(folder / "xdg").string(), folder / "xdg" / "Tiledrift", ""},
        {(folder / "new" / "xdg").string(), folder / "new" / "xdg" / "Tiledrift", ""},
        {"relative/share", fallback, "not an absolute path"},
        {(folder / "a-file").string(), fallback, "not a folder"},
        {(folder / "a-file" / "below").string(), fallback, "Tiledrift cannot be made a folder"},
    };
    // Made beforehand, while new/xdg is not, so both an existing folder and one still to be
    // created are covered.
    fs::create_directories(folder / "xdg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg);
        LogCapture lines(log);
        fs::path got = UserDataFolder(c.xdg == "-" ? nullptr : c.xdg.c_str(), home.c_str(), log);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(fs::is_directory(got));
        if (*c.logged == 0) {
            EXPECT_TRUE(lines.Texts().empty());
        } else {
            ASSERT_EQ(lines.Lines().size(), 1u);
            EXPECT_EQ(lines.Lines()[0].level, LogLevel::Warning);
            std::string text = lines.Texts()[0];
            // rfind from position 0 can match at the very start alone, which makes this a test for
            // a prefix.
            EXPECT_EQ(text.rfind("XDG_DATA_HOME=" + c.xdg + " is ignored: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
    }
    EXPECT_EQ(Read(folder / "a-file"), ""); // nothing was written into or over the file
}

// The leaderboard's texts: kept for the next start, readable by the user alone (they hold the
// player's secret), and a file that cannot be read kept aside, never overwritten.
TEST_F(PreferencesFile, TextsLastAcrossStartsAndAnUnreadableFileIsKeptAside) {
    fs::path texts = folder / "leaderboard.json";
    {
        FileTexts store(texts, log);
        EXPECT_FALSE(store.GetText("player"));
        EXPECT_TRUE(store.SetText("player", "{\"token\": \"1.secret\"}"));
    }
    // The comparison is exact: any permission for the group or others fails it, and so does an
    // execute bit for the owner.
    EXPECT_EQ(fs::status(texts).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(FileTexts(texts, log).GetText("player"), "{\"token\": \"1.secret\"}");

    // A value that is not text, a top level that is not an object, and an object cut short.
    for (const char* bad : {"{\"player\": 3}", "[1, 2]", "{\"player\": "}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(texts, bad);
        FileTexts store(texts, log);
        EXPECT_FALSE(store.GetText("player")) << bad;
        EXPECT_TRUE(store.SetText("player", "new"));
        std::vector<fs::path> names = Files();
        // Exactly the new file and the one kept aside: a leftover temporary would make a third
        // name.
        ASSERT_EQ(names.size(), 2u) << bad;
        fs::path aside = names[0] == "leaderboard.json" ? names[1] : names[0];
        EXPECT_EQ(aside.string().rfind("leaderboard.json.corrupt-", 0), 0u) << aside;
        EXPECT_EQ(Read(folder / aside), bad);
    }
    bool reported = false;
    for (const std::string& line : capture.Texts())
        reported |= line.find("is unusable") != std::string::npos;
    EXPECT_TRUE(reported);
}

} // namespace
} // namespace td::sdl
#endif
