#pragma once
// The phones' SDK bridges and the identifiers they are configured with: what the service
// components need beyond the engine's Services. A front end fills one, keeps it alive longer
// than the scene, and provides it with Services::Provide.

#include "engine/core/Services.h"

namespace td {

class IAdsSdk;
class IAndroidBridge;
class IIosBridge;
class ILeaderboardBridge;
struct ServiceConfig;

struct SdkBridges {
    // Null where the build or the platform has none, and every user checks.
    IAdsSdk* ads = nullptr;
    IAndroidBridge* android = nullptr;
    IIosBridge* ios = nullptr;
    /// The game's own leaderboard server, where there is no phone's games service.
    ILeaderboardBridge* leaderboard = nullptr;
    /// Identifiers issued by outside services; null where the front end has none (tests).
    const ServiceConfig* config = nullptr;
};

/// The bridges a front end provided, or none at all.
inline const SdkBridges& BridgesOf(const Services& services) {
    static const SdkBridges none;
    const SdkBridges* provided = services.Find<SdkBridges>();
    return provided ? *provided : none;
}

} // namespace td
