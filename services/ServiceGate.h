#pragma once
// Controls that are shown only where the service behind them exists.

#include "engine/core/Scene.h"
#include "engine/data/DesignerTraits.h"

#include <array>
#include <vector>

namespace td {

/// The outside services a control may depend on.
enum class GatedService {
    /// Rewarded videos: on the phones, and wherever the advertising SDK serves every platform
    /// (the test adverts).
    RewardedVideo,
    /// A games service with its leaderboard: on the phones.
    GamesService,
};

template <> struct EnumNames<GatedService> {
    static constexpr std::array<const char*, 2> names{"rewardedVideo", "gamesService"};
};

/// When it wakes, activates `whenAvailable` and deactivates `whenMissing` if the service can be
/// reached on this platform, and the other way round if not; so that no control promises what
/// the platform cannot do. The platform does not change during a run. Every object is a scene
/// object it only references.
class ServiceGate : public ComponentOf<ServiceGate> {
public:
    static constexpr const char* kTypeName = "ServiceGate";

    GatedService service = GatedService::RewardedVideo;
    std::vector<Weak<GameObject>> whenAvailable;
    std::vector<Weak<GameObject>> whenMissing;

    bool Available() const;

protected:
    void Awake() override;
};

} // namespace td
