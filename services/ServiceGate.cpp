#include "services/ServiceGate.h"

#include "services/AdsManager.h"
#include "services/PlatformManager.h"

namespace td {

bool ServiceGate::Available() const {
    switch (service) {
    case GatedService::RewardedVideo:
        return RewardedVideosPossible(GetServices());
    case GatedService::GamesService:
        return GamesServicePossible(GetServices());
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
