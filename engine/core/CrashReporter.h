#pragma once
// Crash reporting of our own: a dependency check that completes on a worker thread, and a
// default instance whose creation installs handlers for fatal signals. A handler writes a
// small text report (signal, stack addresses, game version) into the per-user data folder;
// the next start mentions it in the log. Reports stay on the device.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace td {

class Log;

/// Outcome of the dependency check.
enum class DependencyStatus {
    Available,
    UnavailableMissing,    // the report folder does not exist and cannot be made
    UnavailablePermission, // the report folder cannot be written
    UnavailableOther,
};
const char* ToString(DependencyStatus status);

/// What the default instance is: where its reports go.
struct CrashReportingApp {
    std::filesystem::path reportFolder;
};

/// The crash reporter as the game uses it. Owned by the front end, which must keep it (and the
/// log it writes to) alive until every check it started has completed.
class ICrashReporter {
public:
    using DependencyCallback = std::function<void(DependencyStatus)>;
    virtual ~ICrashReporter() = default;
    /// Starts the check and returns at once. `done` runs exactly once, on whatever thread
    /// completes the check (often a worker): it must touch no game state.
    virtual void CheckDependencies(DependencyCallback done) = 0;
    /// The default instance, created on first use from any thread; creating it starts crash
    /// reporting for the rest of the run.
    virtual const CrashReportingApp& DefaultInstance() = 0;
};

/// The reporter of the desktop build. Reports go to `<dataFolder>/crash-reports`. Signal
/// handlers are process-wide, so only one instance per process should create its default
/// instance. The destructor waits for the checks still running.
class CrashReporter : public ICrashReporter {
public:
    CrashReporter(Log& log, std::filesystem::path dataFolder, std::string version);
    ~CrashReporter() override;
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    void CheckDependencies(DependencyCallback done) override;
    const CrashReportingApp& DefaultInstance() override;

    /// Reports kept from earlier runs beyond this many are deleted, oldest first.
    static constexpr std::size_t kKeptReports = 10;
    /// A line that every report written from now on carries, e.g. the recording of the
    /// session that was running (cut to 1000 bytes). Call it from one thread only.
    static void SetNote(const std::string& line);

    /// Bytes a writer holds in memory on their way to a file (a buffered file's tail): a fatal
    /// signal writes data[0, length) to fd before its report, unless the writer is writing
    /// them itself at that moment.
    struct HeldBytes {
        int fd = -1;
        const char* data = nullptr;
        std::atomic<std::size_t> length{0};
        std::atomic<bool> writing{false};
    };
    /// One writer's bytes at a time (null: none); the writer keeps them alive while set, and
    /// unsets them (ClearHeldBytes) before they go.
    static void SetHeldBytes(HeldBytes* held);
    /// Unsets held, if they are the ones set.
    static void ClearHeldBytes(HeldBytes* held);

private:
    DependencyStatus Check() const;
    void Install();
    void MentionPendingReports();

    Log& log_;
    CrashReportingApp app_;
    std::string version_;
    std::once_flag installed_;
    std::mutex workersMutex_;
    std::vector<std::jthread> workers_;
};

/// Gives the calling thread a stack of its own for the crash handler, so that running off its
/// stack is reported too (the handler cannot run on the stack that overflowed). Idempotent;
/// released when the thread ends. The thread that makes a CrashReporter gets one then; call
/// it at the start of any other long-lived thread.
void PrepareThreadForCrashReports();

/// Stand-in for tests and the headless runner: the check completes with `status`, at once on
/// the calling thread or (onWorkerThread) on a thread of its own that WaitIdle joins.
class ScriptedCrashReporter : public ICrashReporter {
public:
    DependencyStatus status = DependencyStatus::Available;
    bool onWorkerThread = false;

    ~ScriptedCrashReporter() override { WaitIdle(); }
    void CheckDependencies(DependencyCallback done) override;
    const CrashReportingApp& DefaultInstance() override;
    /// Waits until every check has completed.
    void WaitIdle();

    std::atomic<int> checks{0};
    std::atomic<int> instancesObtained{0};
    /// The thread of the last completed check.
    std::thread::id completedOn;

private:
    CrashReportingApp app_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

} // namespace td
