#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/FilePreferences.h"
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace td::sdl {
namespace {

namespace fs = std::filesystem;

std::uint64_t KillsWanted() {
    const char* text = std::getenv("TILEDRIFT_KILLS");
    return text && *text ? std::strtoull(text, nullptr, 10) : 300;
}

/// A game that saves a new best score as fast as it can, killed at a random moment, again and
/// again: every start afterwards finds a whole file, a best score that never went back, and
/// no temporary files left lying about. TILEDRIFT_KILLS sets how many times (tools/soak.sh).
TEST(KillDuringSave, EveryStartAfterAKillFindsTheLastWholeFile) {
    if (KillsWanted() == 0) GTEST_SKIP() << "TILEDRIFT_KILLS=0 asks for no kills";
    fs::path folder = fs::temp_directory_path() / ("tiledrift-kill-" + std::to_string(::getpid()));
    fs::path file = folder / "preferences.json";
    fs::remove_all(folder);
    fs::create_directories(folder);
    Random delays(99);
    std::int32_t best = 0;
    std::uint64_t kills = 0, leftBehind = 0;
    const std::uint64_t wanted = KillsWanted();
    for (std::uint64_t round = 0; round < wanted; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log log;
            FilePreferences prefs(file, log);
            for (std::int32_t score = prefs.GetInt("HighScore");;) {
                prefs.SetInt("HighScore", ++score);
                prefs.SetInt("Music", score & 1);
            }
        }
        // Mostly within the first writes; now and then later, so that a slow disk's syncs
        // finish some too.
        ::usleep(useconds_t(delays.Range(0, round % 8 == 7 ? 60000 : 4000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ++kills;

        for (auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind("preferences.json.tmp-", 0) == 0) ++leftBehind;
        Log log;
        LogCapture capture(log);
        FilePreferences start(file, log);
        for (const LogLine& line : capture.Lines())
            ASSERT_EQ(line.level, LogLevel::Info) << "after kill " << kills << ": " << line.text;
        ASSERT_TRUE(start.KeptAside().empty());
        ASSERT_GE(start.GetInt("HighScore"), best) << "after kill " << kills;
        best = start.GetInt("HighScore");
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        ASSERT_TRUE(names.empty() || names == std::vector<std::string>{"preferences.json"})
            << "after kill " << kills << " the folder holds " << names.size() << " files, e.g. "
            << names.back();
    }
    EXPECT_GT(best, 0) << "no kill came after a write";
    RecordProperty("kills", std::to_string(kills));
    RecordProperty("temporaryFilesLeftByAKill", std::to_string(leftBehind));
    if (const char* report = std::getenv("TILEDRIFT_SOAK_REPORT"))
        std::ofstream(std::string(report) + ".kills")
            << "kills " << kills << "\nbest " << best << "\nleft " << leftBehind << "\n";
    fs::remove_all(folder);
}

} // namespace
} // namespace td::sdl
#endif
