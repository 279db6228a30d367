#pragma once
// The page's small services: links, and the crash reporter's browser form.

#include "engine/core/CrashReporter.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace td::web {

/// Opens a link in a new tab that cannot reach back into the game's page (noopener). The
/// browser's answer is known at once, so nothing fails later.
class WebUrlOpener : public IUrlOpener {
public:
    bool OpenUrl(const std::string& url, Failed failedLater) override;
};

/// navigator.vibrate, where the browser has it (phones; desktop browsers ignore it).
class WebHaptics : public IHaptics {
public:
    void Vibrate(int milliseconds) override;
};

/// The browser has no signals and no files to write a report into: the page itself catches an
/// uncaught error or an abort, logs the cause to the console and shows a short message with a
/// reload button (see the shell page). The check completes at once, on the calling thread.
class WebCrashReporter : public ICrashReporter {
public:
    void CheckDependencies(DependencyCallback done) override { done(DependencyStatus::Available); }
    const CrashReportingApp& DefaultInstance() override { return app_; }

private:
    CrashReportingApp app_;
};

} // namespace td::web
