#include "services/ServiceGate.h"

#include "services/sdk/Ads.h"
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
        return phone;
    }
    return false;
}

void ServiceGate::Awake() {
    bool available = Available();
    for (auto& object : whenAvailable)
        if (GameObject* o = object.Get()) o->SetActive(available);
    for (auto& object : whenMissing)
        if (GameObject* o = object.Get()) o->SetActive(!available);
}

} // namespace td
