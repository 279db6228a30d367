/*
 * Runs the SDL link opener against throwaway shell scripts in place of a real browser launcher. A
 * script records the argument it got, and the test picks its exit status and any extra commands.
 * The opener starts it as a separate process, so a test waits for that process to end and then
 * drains the MainThreadQueue, through which a late failure reaches its callback. What is checked
 * afterwards is the callback count, the captured log lines and the files left in the script's
 * folder. Queue and log are declared before the opener, so both outlive it.
 */
#include "backends/sdl/SdlUrlOpener.h"
#include "engine/core/MainThreadQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace td::sdl {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// A stand-in for xdg-open in a folder of its own: it keeps the argument it was given, says
/// something on its error output and exits with the given status.
struct FakeOpener {
    // `extra` is shell text run after the argument is stored and before the exit. It must end in a
    // newline, because "exit" is appended straight after it. The process id and status name the
    // folder, so two live openers with the same status in one process would share it.
    explicit FakeOpener(int status, const std::string& extra = "") {
        folder = fs::temp_directory_path() /
                 ("tiledrift-opener-" + std::to_string(::getpid()) + "-" + std::to_string(status));
        fs::remove_all(folder);
        fs::create_directories(folder);
        program = folder / "opener";
        // printf '%s' adds no newline and reads no escapes, so Argument() can be compared with the
        // whole address. The stream is a temporary, closed at the end of this statement: Linux
        // refuses to execute a file still open for writing.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > \""
                               << (folder / "argument").string()
                               << "\"\necho 'opener: no browser here' >&2\n"
                               << extra << "exit " << status << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    ~FakeOpener() { fs::remove_all(folder); }
    std::string Argument() const {
        std::stringstream text;
        // A missing or empty file yields an empty string.
        text << std::ifstream(folder / "argument").rdbuf();
        return text.str();
    }
    fs::path folder, program;
};

/// Waits (a minute at most) for the openers to end, then runs what they reported; false when
/// they reported nothing.
bool AwaitReport(const SdlUrlOpener& urls, MainThreadQueue& queue) {
    // 12000 rounds of 5 ms make 60 s. The queue is looked at only after Running() reaches zero, so
    // a report has to be queued by then.
    for (int i = 0; i < 12000 && urls.Running() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (queue.Empty()) return false;
    queue.RunPending();
    return true;
}

/// The game's own error output, caught while alive.
struct StderrCapture {
    // The swap is made on descriptor 2 itself, so it also catches what a child process writes to
    // an inherited error output, not just the stderr stream.
    StderrCapture() : file(std::tmpfile()), saved(::dup(2)) { ::dup2(::fileno(file), 2); }
    ~StderrCapture() {
        Restore();
        std::fclose(file);
    }
    void Restore() {
        if (saved < 0) return;
        ::dup2(saved, 2);
        ::close(saved);
        // Marks the descriptor as given back, so the destructor does nothing after an early
        // Restore().
        saved = -1;
    }
    std::string Text() {
        std::fflush(stderr);
        std::rewind(file);
        std::string out;
        for (int c; (c = std::fgetc(file)) != EOF;)
            out += char(c);
        return out;
    }
    std::FILE* file;
    int saved;
};

TEST(SdlUrlOpener, TheOpenersExitStatusTellsWhetherTheLinkOpened) {
    struct Case {
        int status;
        bool failed;
    } cases[] = {{0, false}, {3, true}, {127, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("exit " + std::to_string(c.status));
        FakeOpener opener(c.status);
        Log log;
        LogCapture lines(log);
        MainThreadQueue queue;
        StderrCapture stderrText;
        int failures = 0;
        {
            SdlUrlOpener urls(log, opener.program.string());
            urls.ReportTo(&queue);
            ASSERT_TRUE(urls.OpenUrl("https://example.org/page", [&] { ++failures; }));
            EXPECT_EQ(failures, 0) << "never inside the call";
            // Exit status 0 must queue nothing at all, so AwaitReport returns false for it.
            EXPECT_EQ(AwaitReport(urls, queue), c.failed);
        }
        EXPECT_EQ(failures, c.failed ? 1 : 0);
        if (c.failed)
            EXPECT_THAT(
                lines.Texts(),
                ElementsAre("Cannot open https://example.org/page: " + opener.program.string() +
                            " exited with status " + std::to_string(c.status)));
        else
            EXPECT_THAT(lines.Texts(), IsEmpty());
        EXPECT_EQ(stderrText.Text(), "") << "the opener's own output stays out of the game's";
    }
}

TEST(SdlUrlOpener, TheAddressReachesTheOpenerAsOneArgumentThatNoShellReadsAndNoGameFile) {
    // A file of the game's, open without close-on-exec, as libraries leave some.
    const int file = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are open in the script anyway and would prove nothing about inheritance.
    ASSERT_GE(file, 3);
    // $$ is the script's own process id, so this looks through /proc for the descriptor number
    // opened above and leaves a file if the script holds it too.
    FakeOpener opener(0, "[ -e /proc/$$/fd/" + std::to_string(file) +
                             " ] && touch \"$(dirname \"$0\")/inherited\"\n");
    Log log;
    MainThreadQueue queue;
    // A shell reading this would run the touch and create "ran". The trailing newline checks that
    // the end is not trimmed either.
    const std::string url = "https://example.org/a b;touch \"" + (opener.folder / "ran").string() +
                            "\"$(touch x)`id`&c='d'|e\n";
    {
        SdlUrlOpener urls(log, opener.program.string());
        urls.ReportTo(&queue);
        ASSERT_TRUE(urls.OpenUrl(url, {}));
        AwaitReport(urls, queue);
    }
    ::close(file);
    EXPECT_EQ(opener.Argument(), url);
    EXPECT_FALSE(fs::exists(opener.folder / "ran"));
    EXPECT_FALSE(fs::exists(opener.folder / "inherited"));
}

// Both cases fail before any process runs, so the false return value is the caller's only signal:
// the callback stays uncalled and the queue empty.
TEST(SdlUrlOpener, ALinkThatCannotBeHandedOverFailsAtOnce) {
    struct Case {
        const char* url;
        const char* program;
        const char* logged;
    } cases[] = {
        {"https://example.org", "tiledrift-no-such-opener",
         "Cannot open https://example.org: tiledrift-no-such-opener could not be started (No "
         "such file or directory)"},
        {"file:///etc/passwd", "xdg-open",
         "Not opening \"file:///etc/passwd\": only http and https links are opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Log log;
        LogCapture lines(log);
        MainThreadQueue queue;
        SdlUrlOpener urls(log, c.program);
        urls.ReportTo(&queue);
        bool told = false;
        EXPECT_FALSE(urls.OpenUrl(c.url, [&] { told = true; }));
        EXPECT_THAT(lines.Texts(), ElementsAre(c.logged));
        EXPECT_TRUE(queue.Empty());
        EXPECT_FALSE(told);
    }
}

TEST(SdlUrlOpener, AnOpenerStillRunningNeitherHoldsTheGameNorReportsWhenNoOneListens) {
    FakeOpener opener(5, "echo $$ > \"$(dirname \"$0\")/pid\"\nsleep 60\n");
    Log log;
    MainThreadQueue queue;
    {
        SdlUrlOpener urls(log, opener.program.string());
        urls.ReportTo(&queue);
        ASSERT_TRUE(urls.OpenUrl("https://example.org", [] {}));
        auto started = [&] {
            std::error_code none;
            // The shell creates the file before echo fills it, so existence alone is not enough to
            // read a process id.
            auto size = fs::file_size(opener.folder / "pid", none);
            return !none && size > 0;
        };
        for (int i = 0; i < 2000 && !started(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        urls.ReportTo(nullptr);
    }
    pid_t pid = 0;
    std::ifstream(opener.folder / "pid") >> pid;
    // Must stop the test here: kill() with process id 0 would signal the test's own process group.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "the opener goes on; the game did not wait for its end";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(queue.Empty());
}

} // namespace
} // namespace td::sdl
