#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/FilePreferences.h"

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
    fs::path folder = fs::temp_directory_path() /
                      ("tiledrift-prefs-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path file = folder / "preferences.json";
    Log log;
    LogCapture capture{log};

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::string Read(const fs::path& path) {
        std::stringstream s;
        s << std::ifstream(path).rdbuf();
        return s.str();
    }
    std::vector<fs::path> Files() {
        std::vector<fs::path> names;
        for (auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PreferencesFile, EveryChangeIsOnDiskAtOnceAndReadBackNextRun) {
    {
        FilePreferences prefs(file, log);
        EXPECT_FALSE(prefs.HasKey("HighScore"));
        EXPECT_EQ(prefs.GetInt("HighScore"), 0);
        prefs.SetInt("HighScore", 57);
        // Written through: a crash right now loses nothing.
        EXPECT_EQ(Read(file), "{\n  \"HighScore\": 57\n}\n");
        prefs.SetInt("Music", 1);
        prefs.SetInt("HighScore", -2147483647 - 1);
    }
    FilePreferences again(file, log);
    EXPECT_EQ(again.GetInt("HighScore"), INT32_MIN);
    EXPECT_EQ(again.GetInt("Music"), 1);
    EXPECT_TRUE(again.HasKey("Music"));
    EXPECT_TRUE(capture.Texts().empty());
    EXPECT_EQ(Files(), (std::vector<fs::path>{"preferences.json"})); // no temporary left behind
}

TEST_F(PreferencesFile, TheFolderIsMadeWhenMissing) {
    fs::path nested = folder / "new" / "preferences.json";
    FilePreferences prefs(nested, log);
    prefs.SetInt("Music", 0);
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_TRUE(prefs.Saved());
}

TEST_F(PreferencesFile, AnUnusableFileIsKeptAsideReportedAndTheGameStartsWithDefaults) {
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
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(file, c.text);
        LogCapture lines(log);
        FilePreferences prefs(file, log);
        EXPECT_FALSE(prefs.HasKey("HighScore")) << c.name;
        ASSERT_FALSE(prefs.KeptAside().empty()) << c.name;
        EXPECT_EQ(Read(prefs.KeptAside()), c.text) << c.name; // nothing of it is lost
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

TEST_F(PreferencesFile, TemporariesOfKilledWritesGoAtTheNextStartOthersStay) {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto tmp = [&](long pid) { return "preferences.json.tmp-" + std::to_string(pid); };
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
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
}

TEST_F(PreferencesFile, AnEarlierKeptFileIsNeverOverwritten) {
    Write(file, "first broken");
    FilePreferences one(file, log);
    Write(file, "second broken");
    FilePreferences two(file, log);
    ASSERT_NE(one.KeptAside(), two.KeptAside());
    EXPECT_EQ(Read(one.KeptAside()), "first broken");
    EXPECT_EQ(Read(two.KeptAside()), "second broken");
}

TEST_F(PreferencesFile, AFileThatCannotBeReadIsKeptAsideToo) {
    fs::create_directories(file / "something"); // a folder where the file should be
    FilePreferences prefs(file, log);
    ASSERT_FALSE(prefs.KeptAside().empty());
    EXPECT_TRUE(fs::exists(prefs.KeptAside() / "something"));
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_NE(capture.Texts()[0].find("cannot be read"), std::string::npos) << capture.Texts()[0];
}

TEST_F(PreferencesFile, AFailedWriteIsReportedAndTheValueKeptForTheRun) {
    Write(folder / "blocker", "a file where the folder should be");
    fs::path unreachable = folder / "blocker" / "preferences.json";
    FilePreferences prefs(unreachable, log);
    prefs.SetInt("HighScore", 9);
    EXPECT_EQ(prefs.GetInt("HighScore"), 9);
    EXPECT_FALSE(prefs.Saved());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(capture.Texts()[0],
              "Cannot save the preferences to " + unreachable.string() + ": Not a directory");
}

} // namespace
} // namespace td::sdl
#endif
