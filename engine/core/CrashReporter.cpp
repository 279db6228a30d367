#include "engine/core/CrashReporter.h"

#include "engine/core/Log.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

// Index
//   Signal-time state and writing  - what the handler may touch: fixed buffers, no malloc
//   CrashReporter                  - the check, the install, the reports of earlier runs
//   ScriptedCrashReporter

namespace td {

const char* ToString(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available:
        return "Available";
    case DependencyStatus::UnavailableMissing:
        return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
        return "UnavailablePermission";
    case DependencyStatus::UnavailableOther:
        return "UnavailableOther";
    }
    return "UnavailableOther";
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kPendingPrefix = "pending-crash-";
constexpr const char* kKeptPrefix = "crash-";

// ---- Signal-time state and writing -------------------------------------------------------
//
// Everything the handler uses is prepared at install time in fixed buffers: it calls only
// open, write, close, time, getpid, sigaction and raise, plus backtrace, whose first call
// (which may load its unwinder and allocate) was made at install time.

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr int kMaxFrames = 64;

struct SignalState {
    char folder[4096] = {}; // with a trailing '/'
    char header[1024] = {}; // fixed lines: title, version, executable and its base
    char note[1024] = {};   // a line the front end adds: the recording that was running
    void* frames[kMaxFrames] = {};
};
SignalState gState;
volatile sig_atomic_t gHandling = 0;
std::atomic<CrashReporter::HeldBytes*> gHeld{nullptr};
static_assert(std::atomic<CrashReporter::HeldBytes*>::is_always_lock_free);

std::size_t Length(const char* s) {
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void Put(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        ssize_t written = write(fd, s, n);
        if (written <= 0) return;
        s += written;
        n -= std::size_t(written);
    }
}
void Put(int fd, const char* s) {
    Put(fd, s, Length(s));
}

// Writes the number into out (at least 32 bytes) and returns its length.
std::size_t FormatUnsigned(unsigned long long value, unsigned base, char* out) {
    char digits[32];
    std::size_t n = 0;
    do {
        unsigned d = unsigned(value % base);
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value && n < sizeof digits);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
    return n;
}

void PutNumber(int fd, unsigned long long value) {
    char buffer[32];
    Put(fd, buffer, FormatUnsigned(value, 10, buffer));
}

void PutHex(int fd, unsigned long long value) {
    char buffer[32];
    Put(fd, "0x");
    Put(fd, buffer, FormatUnsigned(value, 16, buffer));
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGBUS:
        return "SIGBUS";
    }
    return "signal";
}

void WriteReport(int signal) {
    char path[sizeof gState.folder + 96];
    std::size_t n = 0;
    auto append = [&](const char* s) {
        for (std::size_t i = 0; s[i] && n + 1 < sizeof path; ++i)
            path[n++] = s[i];
    };
    char number[32];
    unsigned long long now = (unsigned long long)time(nullptr);
    append(gState.folder);
    append(kPendingPrefix);
    FormatUnsigned(now, 10, number);
    append(number);
    append("-");
    FormatUnsigned((unsigned long long)getpid(), 10, number);
    append(number);
    append(".txt");
    path[n] = '\0';

    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    Put(fd, gState.header);
    Put(fd, gState.note);
    Put(fd, "signal: ");
    PutNumber(fd, (unsigned long long)signal);
    Put(fd, " ");
    Put(fd, SignalName(signal));
    Put(fd, "\ntime: ");
    PutNumber(fd, now);
    Put(fd, "\nstack:\n");
    int count = backtrace(gState.frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        PutHex(fd, (unsigned long long)(std::uintptr_t)gState.frames[i]);
        Put(fd, "\n");
    }
    close(fd);
}

void HandleFatalSignal(int signal) {
    // A fault while writing the report must not loop: the second one goes straight through.
    if (!gHandling) {
        gHandling = 1;
        // First what a file would have had a moment later (the session's recording).
        CrashReporter::HeldBytes* held = gHeld.load();
        if (held && held->fd >= 0 && !held->writing.load())
            Put(held->fd, held->data, held->length.load());
        WriteReport(signal);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

namespace {

// The alternate stack is a property of each thread: one per thread that asked, unset and
// freed when the thread ends.
class ThreadSignalStack {
public:
    ThreadSignalStack() {
        long minimum = sysconf(_SC_MINSIGSTKSZ);
        size_ = std::max<std::size_t>(kSignalStackBytes, minimum > 0 ? std::size_t(minimum) : 0);
        memory_ = std::make_unique<char[]>(size_);
        stack_t stack{};
        stack.ss_sp = memory_.get();
        stack.ss_size = size_;
        if (sigaltstack(&stack, nullptr) != 0) memory_.reset();
    }
    ~ThreadSignalStack() {
        if (!memory_) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    // The handler writes with fixed buffers and takes a backtrace of at most kMaxFrames.
    static constexpr std::size_t kSignalStackBytes = 64 * 1024;
    std::size_t size_ = 0;
    std::unique_ptr<char[]> memory_;
};

} // namespace

void PrepareThreadForCrashReports() {
    thread_local ThreadSignalStack stack;
}

// ---- CrashReporter -----------------------------------------------------------------------

CrashReporter::CrashReporter(Log& log, std::filesystem::path dataFolder, std::string version)
    : log_(log), version_(std::move(version)) {
    app_.reportFolder = std::move(dataFolder) / "crash-reports";
    // Made by the front end on its main thread: the handlers may be installed later from a
    // worker, but the main thread needs its own stack for them now.
    PrepareThreadForCrashReports();
}

CrashReporter::~CrashReporter() {
    std::vector<std::jthread> workers;
    {
        std::lock_guard lock(workersMutex_);
        workers.swap(workers_);
    }
    workers.clear(); // joins
}

void CrashReporter::CheckDependencies(DependencyCallback done) {
    std::lock_guard lock(workersMutex_);
    workers_.emplace_back([this, done = std::move(done)] {
        PrepareThreadForCrashReports();
        done(Check());
    });
}

DependencyStatus CrashReporter::Check() const {
    std::error_code error;
    fs::create_directories(app_.reportFolder, error);
    if (error || !fs::is_directory(app_.reportFolder, error))
        return DependencyStatus::UnavailableMissing;
    fs::path probe = app_.reportFolder / ".write-test";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return DependencyStatus::UnavailablePermission;
    bool written = write(fd, "ok", 2) == 2;
    close(fd);
    unlink(probe.c_str());
    if (!written) return DependencyStatus::UnavailablePermission;
    std::string folder = app_.reportFolder.string() + "/";
    if (folder.size() >= sizeof gState.folder) return DependencyStatus::UnavailableOther;
    return DependencyStatus::Available;
}

const CrashReportingApp& CrashReporter::DefaultInstance() {
    std::call_once(installed_, [this] {
        MentionPendingReports();
        Install();
    });
    return app_;
}

void CrashReporter::SetNote(const std::string& line) {
    std::string text = line.substr(0, sizeof gState.note - 2);
    if (!text.empty() && text.back() != '\n') text += '\n';
    std::snprintf(gState.note, sizeof gState.note, "%s", text.c_str());
}

void CrashReporter::SetHeldBytes(HeldBytes* held) {
    gHeld.store(held);
}

void CrashReporter::ClearHeldBytes(HeldBytes* held) {
    gHeld.compare_exchange_strong(held, nullptr);
}

void CrashReporter::Install() {
    std::error_code ignored;
    fs::create_directories(app_.reportFolder, ignored);
    std::string folder = app_.reportFolder.string() + "/";
    std::snprintf(gState.folder, sizeof gState.folder, "%s", folder.c_str());

    std::string header = "Tiledrift crash report\nversion: " + version_ + "\n";
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HandleFatalSignal), &info) && info.dli_fname) {
        char base[32];
        FormatUnsigned((unsigned long long)(std::uintptr_t)info.dli_fbase, 16, base);
        header += std::string("image: ") + info.dli_fname + " base 0x" + base + "\n";
    }
    std::snprintf(gState.header, sizeof gState.header, "%s", header.c_str());

    // The first backtrace may load the unwinder and allocate: never let that happen in a
    // handler.
    backtrace(gState.frames, kMaxFrames);

    struct sigaction action {};
    action.sa_handler = HandleFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, nullptr);
}

void CrashReporter::MentionPendingReports() {
    std::error_code listError;
    std::vector<fs::path> pending, kept;
    for (auto it = fs::directory_iterator(app_.reportFolder, listError);
         !listError && it != fs::directory_iterator(); it.increment(listError)) {
        std::string name = it->path().filename().string();
        if (StartsWith(name, kPendingPrefix))
            pending.push_back(it->path());
        else if (StartsWith(name, kKeptPrefix))
            kept.push_back(it->path());
    }
    std::sort(pending.begin(), pending.end());
    for (const fs::path& report : pending) {
        // Renamed so that the next start does not mention it again.
        std::string name = report.filename().string().substr(std::strlen(kPendingPrefix));
        fs::path seen = report.parent_path() / (kKeptPrefix + name);
        std::error_code error;
        fs::rename(report, seen, error);
        const fs::path& shown = error ? report : seen;
        log_.Warning("A crash report from an earlier run is kept at " + shown.string());
        if (!error) kept.push_back(seen);
    }
    std::sort(kept.begin(), kept.end());
    std::error_code removeError;
    if (kept.size() > kKeptReports)
        for (std::size_t i = 0; i < kept.size() - kKeptReports; ++i)
            fs::remove(kept[i], removeError);
}

// ---- ScriptedCrashReporter ---------------------------------------------------------------

void ScriptedCrashReporter::CheckDependencies(DependencyCallback done) {
    ++checks;
    auto complete = [this, done = std::move(done)] {
        completedOn = std::this_thread::get_id();
        done(status);
    };
    if (!onWorkerThread) {
        complete();
        return;
    }
    std::lock_guard lock(mutex_);
    workers_.emplace_back(std::move(complete));
}

const CrashReportingApp& ScriptedCrashReporter::DefaultInstance() {
    ++instancesObtained;
    return app_;
}

void ScriptedCrashReporter::WaitIdle() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        worker.join();
}

} // namespace td
