#pragma once
// The two components that prepare the application when the opening scene loads.

#include "engine/core/Scene.h"

namespace td {

/// Caps the frame rate at 30 from the first frame on: it acts when its object is loaded,
/// before any component starts.
class Startup : public ComponentOf<Startup> {
public:
    static constexpr const char* kTypeName = "Startup";
    static constexpr int kFrameRate = 30;

protected:
    void Awake() override;
};

/// Starts crash reporting in the background through the platform's crash reporter; the game
/// never waits for it. Does nothing in a build without one.
class CrashReportingInit : public ComponentOf<CrashReportingInit> {
public:
    static constexpr const char* kTypeName = "CrashReportingInit";

protected:
    void Start() override;
};

} // namespace td
