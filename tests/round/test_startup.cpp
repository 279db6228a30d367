/*
 * Tests what the startup components do as the game begins: one caps the frame rate, the other
 * checks the crash reporter's dependencies and then either obtains it or logs an error. Both run
 * in a small scene, with a probe component and a scripted reporter standing in for the rest of the
 * game.
 */
#include "engine/core/CrashReporter.h"
#include "round/Startup.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

/// Records the frame rate the loop would use when each component starts.
struct FrameRateProbe : ComponentOf<FrameRateProbe> {
    static constexpr const char* kTypeName = "FrameRateProbe";
    // Stays -1 if Start never runs, so the test cannot pass by default.
    int seenAtStart = -1;
    void Start() override { seenAtStart = GetServices().targetFrameRate; }
};

// The cap must already be there after Load, before the first frame. The probe's object is created
// ahead of the Startup one, so the result does not lean on creation order.
TEST(Startup, CapsTheFrameRateBeforeAnyComponentStarts) {
    TestWorld w;
    auto& probe = w.scene->CreateObject("Probe").AddComponent<FrameRateProbe>();
    w.scene->CreateObject("Startup").AddComponent<Startup>();
    w.Load();
    EXPECT_EQ(w.services.targetFrameRate, 30);
    w.Frames(1);
    EXPECT_EQ(probe.seenAtStart, 30);
}

TEST(CrashReportingInit, StartsReportingOnlyWhenEverythingIsAvailable) {
    struct Case {
        DependencyStatus status;
        bool onWorkerThread;
        int instances;
        std::vector<LogLine> log;
    } cases[] = {
        {DependencyStatus::Available, false, 1, {}},
        {DependencyStatus::Available, true, 1, {}},
        {DependencyStatus::UnavailablePermission,
         true,
         0,
         {{LogLevel::Error,
           "Could not resolve all crash reporter dependencies: UnavailablePermission"}}},
        {DependencyStatus::UnavailableMissing,
         false,
         0,
         {{LogLevel::Error,
           "Could not resolve all crash reporter dependencies: UnavailableMissing"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(ToString(c.status));
        TestWorld w;
        ScriptedCrashReporter reporter;
        reporter.status = c.status;
        reporter.onWorkerThread = c.onWorkerThread;
        w.services.crashReporter = &reporter;
        w.scene->CreateObject("Startup").AddComponent<CrashReportingInit>();
        w.Frames(30);
        // Waits for a check on a worker thread to finish; the frames after it give its outcome
        // time to take effect before the counts and the log are read.
        reporter.WaitIdle();
        w.Frames(30); // the game runs on, whatever the outcome
        EXPECT_EQ(reporter.checks, 1);
        EXPECT_EQ(reporter.instancesObtained, c.instances);
        EXPECT_EQ(w.capture.Lines(), c.log);
        // Confirms that the case really ran on the thread it names.
        EXPECT_EQ(reporter.completedOn == std::this_thread::get_id(), !c.onWorkerThread);
    }
}

TEST(CrashReportingInit, DoesNothingWithoutACrashReporter) {
    TestWorld w;
    w.scene->CreateObject("Startup").AddComponent<CrashReportingInit>();
    w.Frames(3);
    EXPECT_TRUE(w.capture.Lines().empty());
}

} // namespace
} // namespace td::test
