#include "round/Startup.h"

#include "engine/core/CrashReporter.h"
#include "engine/core/Log.h"

#include <string>

namespace td {

void Startup::Awake() {
    GetServices().targetFrameRate = kFrameRate;
}

void CrashReportingInit::Start() {
    ICrashReporter* reporter = GetServices().crashReporter;
    Log& log = *GetServices().log;
    if (!reporter) return;
    // The continuation may run on a worker thread: it touches only the reporter and the
    // thread-safe log, never this component or the scene.
    reporter->CheckDependencies([reporter, &log](DependencyStatus status) {
        if (status == DependencyStatus::Available) {
            reporter->DefaultInstance();
        } else {
            log.Error(std::string("Could not resolve all crash reporter dependencies: ") +
                      ToString(status));
        }
    });
}

} // namespace td
