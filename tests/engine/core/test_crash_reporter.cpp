/*
 * Checks the crash reporter from its folder check to the report that the next start finds. A fatal
 * signal ends the process, so crashes run in forked children while the parent reads the wait
 * status and the files left behind. A crash writes a pending report; the next start, through
 * DefaultInstance, keeps it under its final name, logs it once and drops the oldest. The fixture
 * gives each test its own folder, which is how the child processes and the parent share results.
 */
#include "engine/core/CrashReporter.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;

struct CrashReporterTest : ::testing::Test {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    fs::path dir = fs::temp_directory_path() /
                   ("tiledrift-crash-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path reports = dir / "crash-reports";

    void SetUp() override {
        // A process id can come round again, so leftovers of an earlier run under the same name
        // are cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The error_code overloads report a failed cleanup instead of throwing out of TearDown.
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }

    DependencyStatus CheckOf(const fs::path& folder) {
        Log log;
        CrashReporter reporter(log, folder, "test");
        // The completion sends its thread id along with the status, so the caller can see that it
        // ran on another thread. Waiting on the future also keeps the log and the reporter alive
        // until the completion has delivered its result.
        std::promise<std::pair<DependencyStatus, std::thread::id>> done;
        reporter.CheckDependencies([&](DependencyStatus status) {
            done.set_value({status, std::this_thread::get_id()});
        });
        auto [status, thread] = done.get_future().get();
        EXPECT_NE(thread, std::this_thread::get_id());
        return status;
    }

    /// Runs body in a child process (signal handlers are process-wide) and returns its status.
    template <class F> int InChild(F body) {
        pid_t pid = fork();
        if (pid == 0) {
            body();
            // _exit leaves at once, without running the exit handlers the child inherited from the
            // test program. A body that crashes never gets here, and its signal shows up in the
            // status instead.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    /// One start of the game in a child: the reporter's log lines, written back through a file.
    std::vector<std::string> StartAndReadLog() {
        fs::path logFile = dir / "log.txt";
        fs::remove(logFile);
        int status = InChild([&] {
            Log log;
            std::ofstream out(logFile);
            // The child works on a copy of the parent's memory, so lines collected in a vector
            // there would be lost. They go to a file, flushed line by line.
            log.AddSink([&](const LogLine& line) { out << line.text << '\n' << std::flush; });
            CrashReporter reporter(log, dir, "test");
            reporter.DefaultInstance();
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<std::string> lines;
        std::ifstream in(logFile);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<fs::path> Reports(const std::string& prefix) const {
        std::vector<fs::path> out;
        std::error_code ignored;
        // A missing folder gives an empty list through the error code. The prefix has to match at
        // the start of the name, so "crash-" does not pick up "pending-crash-" files. The order of
        // the listing is unspecified.
        for (auto& e : fs::directory_iterator(reports, ignored))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
        return out;
    }
};

TEST_F(CrashReporterTest, TheCheckCompletesOnAWorkerAndNamesWhatIsMissing) {
    EXPECT_EQ(CheckOf(dir), DependencyStatus::Available);
    EXPECT_TRUE(fs::is_directory(reports));
    EXPECT_TRUE(fs::is_empty(reports)); // the write probe is cleaned up

    // A regular file stands where the folder should be, so no report folder can be made inside it,
    // and the check answers missing rather than a permission problem.
    std::ofstream(dir / "a-file") << "not a folder";
    EXPECT_EQ(CheckOf(dir / "a-file"), DependencyStatus::UnavailableMissing);
}

TEST_F(CrashReporterTest, AFolderThatCannotBeWrittenIsAPermissionProblem) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    fs::create_directories(reports);
    // Read and execute still let the folder be opened and listed; only writing into it fails.
    fs::permissions(reports, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(CheckOf(dir), DependencyStatus::UnavailablePermission);
}

TEST_F(CrashReporterTest, AFatalSignalLeavesAReportThatTheNextStartMentionsOnce) {
    // The crash functions are plain function pointers, so the lambdas capture nothing. The
    // expected lines carry Linux signal numbers; SIGBUS, for one, has another number on macOS.
    struct Case {
        int signal;
        const char* line;
        void (*crash)();
    } cases[] = {
        {SIGSEGV, "signal: 11 SIGSEGV",
         [] {
             volatile std::uintptr_t unmapped = 16; // a real fault, hidden from the compiler
             *reinterpret_cast<volatile int*>(unmapped) = 1;
         }},
        {SIGABRT, "signal: 6 SIGABRT", [] { std::abort(); }},
        {SIGFPE, "signal: 8 SIGFPE", [] { raise(SIGFPE); }},
        {SIGILL, "signal: 4 SIGILL", [] { raise(SIGILL); }},
        {SIGBUS, "signal: 7 SIGBUS", [] { raise(SIGBUS); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts without reports, so finding exactly one file below means that this
        // crash wrote it.
        fs::remove_all(reports);
        int status = InChild([&] {
            Log log;
            CrashReporter reporter(log, dir, "9.8.7");
            std::promise<DependencyStatus> checked;
            reporter.CheckDependencies([&](DependencyStatus s) { checked.set_value(s); });
            // Exit code 3 makes a failed check visible: the child then ends normally and the
            // WIFSIGNALED assertion in the parent fails.
            if (checked.get_future().get() != DependencyStatus::Available) _exit(3);
            reporter.DefaultInstance();
            c.crash();
        });
        // The report is written, then the signal takes its default course.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
        auto pending = Reports("pending-crash-");
        ASSERT_EQ(pending.size(), 1u);
        std::stringstream text;
        text << std::ifstream(pending[0]).rdbuf();
        EXPECT_EQ(text.str().rfind("Tiledrift crash report\nversion: 9.8.7\n", 0), 0u)
            << text.str();
        // The newlines on both sides make this match a whole line, so extra text around the
        // signal's name would fail.
        EXPECT_NE(text.str().find(std::string("\n") + c.line + "\n"), std::string::npos);
        EXPECT_NE(text.str().find("\nstack:\n0x"), std::string::npos);

        // This start finds the pending report, moves it to its "crash-" name and logs the path.
        // The second start below finds nothing pending and has to stay silent, although the kept
        // report is still there.
        auto lines = StartAndReadLog();
        auto kept = Reports("crash-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "A crash report from an earlier run is kept at " + kept[0].string()}));
        EXPECT_TRUE(Reports("pending-crash-").empty());
        EXPECT_TRUE(StartAndReadLog().empty());
    }
}

TEST_F(CrashReporterTest, AReportNamesTheRecordingOfTheSession) {
    int status = InChild([&] {
        Log log;
        CrashReporter reporter(log, dir, "9.8.7");
        // The check is left out here, so DefaultInstance alone has to be enough for a report to be
        // written.
        reporter.DefaultInstance();
        CrashReporter::SetNote("recording: /home/player/session-12.tdrec");
        std::abort();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    auto pending = Reports("pending-crash-");
    ASSERT_EQ(pending.size(), 1u);
    std::stringstream text;
    text << std::ifstream(pending[0]).rdbuf();
    // The note has to stand on its own line directly before the signal, unchanged.
    EXPECT_NE(text.str().find("\nrecording: /home/player/session-12.tdrec\nsignal: 6 SIGABRT\n"),
              std::string::npos)
        << text.str();
}

// Deep enough to run off any thread's stack; the flag keeps the compiler from seeing an
// endless recursion and from turning it into a loop.
volatile bool gDeeper = true;
// Each call takes at least the 512 bytes of its frame, so a stack of 8 MiB is used up after at
// most 16384 calls. The addition after the recursive call leaves work to do on return, so it is no
// tail call. The first call passes null, as there is no previous frame.
int Overflow(volatile char* previous) {
    volatile char frame[512];
    frame[0] = previous ? char(previous[0] + 1) : 0;
    return gDeeper ? Overflow(frame) + frame[1] : 0;
}

TEST_F(CrashReporterTest, AStackOverflowLeavesAReportOnTheMainThreadAndOnAWorker) {
    // Crash reporting starts the way the game starts it: from the check's completion, which
    // runs on a worker. Then a thread runs off its stack.
    struct Case {
        const char* what;
        bool onWorker;
    } cases[] = {{"main thread", false}, {"worker thread", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(reports);
        int status = InChild([&] {
            Log log;
            CrashReporter reporter(log, dir, "test");
            std::promise<void> started;
            reporter.CheckDependencies([&](DependencyStatus s) {
                if (s != DependencyStatus::Available) _exit(3);
                reporter.DefaultInstance();
                started.set_value();
            });
            // The main thread waits until reporting has started; overflowing earlier would end the
            // child without a report.
            started.get_future().get();
            if (c.onWorker) {
                std::thread([] {
                    // An overflowed stack has no room left for a signal handler, and on POSIX an
                    // alternate signal stack is set for each thread separately. The thread
                    // therefore prepares itself before it overflows.
                    PrepareThreadForCrashReports();
                    Overflow(nullptr);
                }).join();
            }
            // Only the main-thread case gets here, since an overflow on the worker ends the whole
            // process before join returns.
            Overflow(nullptr);
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        auto pending = Reports("pending-crash-");
        ASSERT_EQ(pending.size(), 1u);
        std::stringstream text;
        text << std::ifstream(pending[0]).rdbuf();
        EXPECT_NE(text.str().find("\nsignal: 11 SIGSEGV\n"), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("\nstack:\n0x"), std::string::npos);
    }
}

TEST_F(CrashReporterTest, OnlyTheMostRecentReportsAreKept) {
    fs::create_directories(reports);
    // This makes twelve reports numbered 1700000010 to 1700000021. With the pending one there are
    // thirteen; the oldest three go, leaving 13 to 21 and the new 99, ten in all.
    for (int i = 0; i < 12; ++i)
        std::ofstream(reports / ("crash-17000000" + std::to_string(10 + i) + "-1.txt")) << i;
    std::ofstream(reports / "pending-crash-1700000099-1.txt") << "new";
    EXPECT_EQ(StartAndReadLog().size(), 1u);
    auto kept = Reports("crash-");
    // The listing comes in no fixed order. The numbers have the same count of digits, so sorting
    // by name also sorts by age.
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), CrashReporter::kKeptReports);
    EXPECT_EQ(kept.front().filename(), "crash-1700000013-1.txt");
    EXPECT_EQ(kept.back().filename(), "crash-1700000099-1.txt");
}

} // namespace
} // namespace td::test
