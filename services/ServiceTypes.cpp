#include "engine/data/Registry.h"
#include "services/AdsManager.h"
#include "services/LinkManager.h"
#include "services/PlatformManager.h"
#include "services/ServiceGate.h"

namespace td {

void RegisterServiceComponents(TypeRegistry& registry) {
    registry.Add<AdsManager>()
        .Field("VideoSuccess", &AdsManager::VideoSuccess, RequiredLink())
        .Field("VideoFailed", &AdsManager::VideoFailed, RequiredLink())
        .Field("VideoClosedEarly", &AdsManager::VideoClosedEarly)
        .Operation("RewardedVideoIsInitialized", &AdsManager::RewardedVideoIsInitialized)
        .Operation("ShowRewardedVideo", &AdsManager::ShowRewardedVideo);
    registry.Add<PlatformManager>()
        .Operation("OpenLeaderBoard", &PlatformManager::OpenLeaderBoard)
        .Operation("SubmitScore", &PlatformManager::SubmitScore);
    registry.Add<ServiceGate>()
        .Field("service", &ServiceGate::service)
        .Field("whenAvailable", &ServiceGate::whenAvailable)
        .Field("whenMissing", &ServiceGate::whenMissing)
        .Field("whenNotReady", &ServiceGate::whenNotReady)
        .Field("ads", &ServiceGate::ads)
        .Operation("Refresh", &ServiceGate::Refresh);
    registry.Add<LinkManager>()
        .Field("LinkFailed", &LinkManager::LinkFailed, RequiredLink())
        .Operation("DetectFacebookApp", &LinkManager::DetectFacebookApp)
        .Operation("ShowFacebookPage", &LinkManager::ShowFacebookPage)
        .Operation("ShowCompanyAppStorePage", &LinkManager::ShowCompanyAppStorePage)
        .Operation("ShowRatePage", &LinkManager::ShowRatePage);
}

} // namespace td
