/*
 * Keeps a set of scene objects in step with a service by activating one of three lists and
 * switching off the objects named only in the others. Awake chooses between available and missing;
 * Refresh works that out again and can also choose not ready. Both end in Show, which settles
 * every listed object in one pass.
 */
#include "services/ServiceGate.h"

#include "services/AdsManager.h"
#include "services/sdk/Ads.h"
#include "services/sdk/LeaderboardBridge.h"
#include "services/sdk/SdkBridges.h"

namespace td {

bool ServiceGate::Available() const {
    const Services& services = GetServices();
    // A phone build carries the advertising SDK and its games service: there the controls
    // stay, whatever a test installs.
    bool phone = services.platform == RuntimePlatform::Android ||
                 services.platform == RuntimePlatform::IPhone;
    switch (service) {
    case GatedService::RewardedVideo:
        return phone || (BridgesOf(services).ads && BridgesOf(services).ads->ServesEveryPlatform());
    case GatedService::GamesService:
        return phone || BridgesOf(services).leaderboard;
    }
    // Reached only by a value outside the enum, which counts as missing.
    return false;
}

void ServiceGate::Awake() {
    Show(Available() ? Shown::Available : Shown::Missing);
}

void ServiceGate::Refresh() {
    if (!Available()) {
        Show(Shown::Missing);
        return;
    }
    AdsManager* manager = ads.Get();
    // Only a rewarded-video gate with a living manager can be not ready; a games-service gate, or
    // one without a manager, passes.
    bool ready =
        service != GatedService::RewardedVideo || !manager || manager->RewardedVideoIsInitialized();
    Show(ready ? Shown::Available : Shown::NotReady);
}

void ServiceGate::Show(Shown shown) {
    const std::vector<Weak<GameObject>>& showing = shown == Shown::Available ? whenAvailable
                                                   : shown == Shown::Missing ? whenMissing
                                                                             : whenNotReady;
    // Tests membership in the chosen list, not the list being walked. An object in both
    // whenAvailable and whenNotReady is thus set active at both visits and is never switched off
    // in between.
    auto named = [&](const GameObject* o) {
        for (auto& object : showing)
            if (object.Get() == o) return true;
        return false;
    };
    for (auto* list : {&whenAvailable, &whenMissing, &whenNotReady})
        for (auto& object : *list)
            if (GameObject* o = object.Get()) o->SetActive(named(o));
}

} // namespace td
