#include "backends/sdl/SdlUrlOpener.h"

#include "engine/core/MainThreadQueue.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace td::sdl {

namespace {

/// Spawn settings that start the opener clean: no input, output to nowhere, no other files of
/// the game, the default signal handling (the game may ignore SIGPIPE) and nothing blocked.
struct SpawnSetup {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&files);
        for (int fd : {0, 1, 2})
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                             0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Nor does the browser it starts hold the game's files, display or sound device.
        posix_spawn_file_actions_addclosefrom_np(&files, 3);
#endif
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("was ended by ") + strsignal(WTERMSIG(status));
    return "stopped";
}

} // namespace

SdlUrlOpener::SdlUrlOpener(Log& log, std::string program)
    : log_(log), program_(std::move(program)), stop_(::eventfd(0, EFD_CLOEXEC)) {
}

SdlUrlOpener::~SdlUrlOpener() {
    if (stop_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
    }
    for (Watch& watch : watches_)
        watch.thread.join();
    if (stop_ >= 0) ::close(stop_);
}

void SdlUrlOpener::ReportTo(MainThreadQueue* queue) {
    std::lock_guard lock(reportMutex_);
    queue_ = queue;
}

bool SdlUrlOpener::OpenUrl(const std::string& url, Failed failedLater) {
    // Only web links leave the game; anything else could start a local program.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        log_.Warning("Not opening \"" + url + "\": only http and https links are opened");
        return false;
    }
    std::erase_if(watches_, [](Watch& watch) {
        if (!watch.done->load()) return false;
        watch.thread.join();
        return true;
    });
    SpawnSetup setup;
    std::string program = program_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int error =
        ::posix_spawnp(&pid, program.c_str(), &setup.files, &setup.attributes, argv, environ);
    if (error != 0) {
        log_.Warning("Cannot open " + url + ": " + program_ + " could not be started (" +
                     std::strerror(error) + ")");
        return false;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    watches_.push_back(
        {std::thread(&SdlUrlOpener::Await, this, int(pid), url, std::move(failedLater), done),
         done});
    return true;
}

void SdlUrlOpener::Await(int pid, std::string url, Failed failedLater,
                         std::shared_ptr<std::atomic<bool>> done) {
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    // True once the opener has exited; false when stopped, or out of time.
    std::function<bool(int)> waitFor = [&](int milliseconds) {
        pollfd watched[2] = {{process, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            int n = ::poll(watched, 2, milliseconds);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && (watched[0].revents & POLLIN) && !(watched[1].revents & POLLIN);
        }
    };
    if (process < 0) {
        // A kernel without process descriptors: look now and then instead.
        waitFor = [&](int milliseconds) {
            pollfd watched{stop_, POLLIN, 0};
            for (int waited = 0; milliseconds < 0 || waited < milliseconds; waited += 100) {
                siginfo_t info{};
                if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == pid)
                    return true;
                if (::poll(&watched, 1, 100) > 0) return false;
            }
            return false;
        };
    }
    int status = 0;
    if (waitFor(int(std::chrono::milliseconds(kAnswerWithin).count()))) {
        if (::waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            Report("Cannot open " + url + ": " + program_ + " " + ExitText(status),
                   std::move(failedLater));
    } else if (waitFor(-1)) {
        ::waitpid(pid, &status, 0); // late: it answered for a browser, not for the link
    }
    if (process >= 0) ::close(process);
    done->store(true);
}

void SdlUrlOpener::Report(std::string line, Failed failedLater) {
    std::lock_guard lock(reportMutex_);
    if (!queue_) return;
    queue_->Post([&log = log_, line = std::move(line), failed = std::move(failedLater)] {
        log.Warning(line);
        if (failed) failed();
    });
    // Wakes a loop that sleeps at rest, so the failure shows at once.
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
}

} // namespace td::sdl
