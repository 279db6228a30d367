#include "engine/data/Registry.h"
#include "services/AdsManager.h"
#include "services/LinkManager.h"
#include "services/PlatformManager.h"
#include "services/ServiceGate.h"

namespace td {

void RegisterServiceComponents(TypeRegistry& registry) {
    registry.Add<AdsManager>()
        .Field("VideoSuccess", &AdsManager::VideoSuccess, RequiredLink(),
               "event raised after a video was watched to its reward")
        .Field("VideoFailed", &AdsManager::VideoFailed, RequiredLink(),
               "event raised when a video cannot be shown")
        .Field("VideoClosedEarly", &AdsManager::VideoClosedEarly,
               "event raised when a video is closed before its reward")
        .Operation("RewardedVideoIsInitialized", &AdsManager::RewardedVideoIsInitialized)
        .Operation("ShowRewardedVideo", &AdsManager::ShowRewardedVideo);
    registry.Add<PlatformManager>()
        .Operation("OpenLeaderBoard", &PlatformManager::OpenLeaderBoard)
        .Operation("SubmitScore", &PlatformManager::SubmitScore);
    registry.Add<ServiceGate>()
        .Field("service", &ServiceGate::service, "outside service the controls need")
        .Field("whenAvailable", &ServiceGate::whenAvailable,
               "objects shown only where the service is there")
        .Field("whenMissing", &ServiceGate::whenMissing, "objects shown only where it is not")
        .Field("whenNotReady", &ServiceGate::whenNotReady,
               "objects shown where the service is there but has nothing now (no video loaded)")
        .Field("ads", &ServiceGate::ads,
               "for rewarded videos: asked on Refresh whether one is loaded")
        .Operation("Refresh", &ServiceGate::Refresh);
    registry.Add<LinkManager>()
        .Field("LinkFailed", &LinkManager::LinkFailed, RequiredLink(),
               "event raised when a page cannot be opened")
        .Operation("DetectFacebookApp", &LinkManager::DetectFacebookApp)
        .Operation("ShowFacebookPage", &LinkManager::ShowFacebookPage)
        .Operation("ShowCompanyAppStorePage", &LinkManager::ShowCompanyAppStorePage)
        .Operation("ShowRatePage", &LinkManager::ShowRatePage);
}

} // namespace td
