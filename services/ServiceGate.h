#pragma once
// Controls that are shown only where the service behind them exists.

#include "engine/core/Scene.h"
#include "engine/data/DesignerTraits.h"

#include <array>
#include <vector>

namespace td {

class AdsManager;

/// The outside services a control may depend on.
enum class GatedService {
    /// Rewarded videos: on the phones, and wherever the advertising SDK serves every platform
    /// (the test adverts).
    RewardedVideo,
    /// A games service with its leaderboard: on the phones, and where the game's own
    /// leaderboard server is configured.
    GamesService,
};

template <> struct EnumNames<GatedService> {
    static constexpr std::array<const char*, 2> names{"rewardedVideo", "gamesService"};
};

/// When it wakes, activates `whenAvailable` and deactivates `whenMissing` if the service can be
/// reached on this platform, and the other way round if not; so that no control promises what
/// the platform cannot do. The platform does not change during a run, but a video may be there
/// one moment and not the next: `Refresh` looks again, asking `ads` whether a video is loaded,
/// and where none is shows `whenNotReady` instead of `whenAvailable`. An object may be in more
/// than one list; it shows when one of the lists that apply names it. Every object is a scene
/// object it only references.
class ServiceGate : public ComponentOf<ServiceGate> {
public:
    static constexpr const char* kTypeName = "ServiceGate";

    GatedService service = GatedService::RewardedVideo;
    std::vector<Weak<GameObject>> whenAvailable;
    std::vector<Weak<GameObject>> whenMissing;
    /// The service is there but has nothing to give now (no video loaded).
    std::vector<Weak<GameObject>> whenNotReady;
    /// For rewarded videos: asked on Refresh whether one is loaded (and to load one if not).
    Weak<AdsManager> ads;

    bool Available() const;
    /// Looks again, as the moment of the offer comes.
    void Refresh();

protected:
    void Awake() override;

private:
    enum class Shown { Available, Missing, NotReady };
    void Show(Shown shown);
};

} // namespace td
