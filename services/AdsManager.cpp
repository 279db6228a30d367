#include "services/AdsManager.h"

#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/MainThreadQueue.h"
#include "platform/Preferences.h"
#include "platform/ServiceConfig.h"

#include <algorithm>

namespace td {

namespace {
const char* const kMusicBus = "Music";
const char* const kMusicPreference = "Music";

void Raise(GameEvent* event) {
    if (event) event->Raise();
}
} // namespace

bool AdsManager::VideosAvailable() const {
    const Services& services = GetServices();
    if (!services.ads) return false;
    return services.platform == RuntimePlatform::Android ||
           services.platform == RuntimePlatform::IPhone || services.ads->ServesEveryPlatform();
}

void AdsManager::Start() {
    if (!VideosAvailable()) return;
    GetServices().ads->Initialize(ServiceConfigOf(GetServices()).adsApplicationId);
    RequestRewardBasedVideo();
}

void AdsManager::OnDestroy() {
    lateRewardWait_.Kill();
    while (!attached_.empty()) {
        if (auto video = attached_.back().video.lock())
            Detach(video);
        else
            attached_.pop_back();
    }
}

bool AdsManager::RewardedVideoIsInitialized() {
    if (!VideosAvailable()) return false;
    if (videoAd && videoAd->IsLoaded()) return true;
    RequestRewardBasedVideo();
    return false;
}

void AdsManager::ShowRewardedVideo() {
    if (!VideosAvailable()) {
        Raise(VideoFailed);
        return;
    }
    if (videoAd && videoAd->IsLoaded()) {
        videoAd->Show();
        return;
    }
    Raise(VideoFailed);
    RequestRewardBasedVideo();
}

void AdsManager::RequestRewardBasedVideo() {
    // The previous object is dropped as it is; a load still under way is simply abandoned.
    videoAd =
        GetServices().ads->NewRewardedVideo(ServiceConfigOf(GetServices()).adsRewardedVideoUnitId);
    Attach(videoAd);
    videoAd->Load(AdRequest{});
}

void AdsManager::Attach(const VideoPtr& video) {
    std::erase_if(attached_, [](const Attachment& a) { return a.video.expired(); });
    auto live = std::make_shared<bool>(true);
    attached_.push_back({video, live});

    // These run on the SDK's thread: they only copy handles and queue the step.
    Weak<AdsManager> self(this);
    MainThreadQueue* queue = GetServices().mainThread;
    std::weak_ptr<IRewardedVideo> weakVideo = video;
    auto deliver = [self, queue, live, weakVideo](auto step) {
        VideoPtr sender = weakVideo.lock();
        if (!sender) return;
        auto run = [self, live, sender, step] {
            if (*live && self) step(*self.Get(), sender);
        };
        if (queue)
            queue->Post(run);
        else
            run();
    };
    video->SubscribeRewarded(this, [deliver](const AdReward& reward) {
        deliver([reward](AdsManager& ads, const VideoPtr& sender) {
            ads.HandleRewardBasedVideoRewarded(sender, reward);
        });
    });
    video->SubscribeClosed(this, [deliver] {
        deliver([](AdsManager& ads, const VideoPtr& sender) {
            ads.HandleRewardBasedVideoClosed(sender);
        });
    });
    video->SubscribeOpening(this, [deliver] {
        deliver([](AdsManager& ads, const VideoPtr& sender) {
            ads.HandleRewardBasedVideoStarted(sender);
        });
    });
}

void AdsManager::Detach(const VideoPtr& video) {
    video->UnsubscribeRewarded(this);
    video->UnsubscribeClosed(this);
    video->UnsubscribeOpening(this);
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (it->video.lock() == video) {
            *it->live = false;
            attached_.erase(it);
            return;
        }
    }
}

void AdsManager::HandleRewardBasedVideoStarted(const VideoPtr&) {
    lateRewardWait_.Kill();
    rewardClosed = false;
    rewardReady = false;
    if (IAudio* audio = GetServices().audio) audio->MuteBus(kMusicBus);
}

void AdsManager::HandleRewardBasedVideoRewarded(const VideoPtr& sender, const AdReward&) {
    // The reward is always the same; what it is worth is decided by VideoSuccess's answers.
    rewardReady = true;
    if (rewardClosed) Complete(sender);
}

void AdsManager::HandleRewardBasedVideoClosed(const VideoPtr& sender) {
    rewardClosed = true;
    if (rewardReady) {
        Complete(sender);
        return;
    }
    // Some SDKs report the close before the reward. A close with no reward soon after is an
    // early close: the player gave up, and the music and the next video must not wait.
    Weak<AdsManager> self(this);
    lateRewardWait_.Kill();
    lateRewardWait_ = GetScene().GetTweens().DelayedCall(
        kLateRewardWait,
        [self, sender] {
            if (self) self->GiveUpOnReward(sender);
        },
        /*realTime=*/true);
}

void AdsManager::Complete(const VideoPtr& sender) {
    lateRewardWait_.Kill();
    Detach(sender);
    rewardClosed = false;
    rewardReady = false;
    RestoreMusic();
    RequestRewardBasedVideo();
    Weak<AdsManager> self(this);
    GetScene().GetTweens().DelayedCall(kSuccessDelay, [self] {
        if (self) self->Success();
    });
}

void AdsManager::GiveUpOnReward(const VideoPtr& sender) {
    if (!rewardClosed || rewardReady) return;
    Detach(sender);
    rewardClosed = false;
    RestoreMusic();
    RequestRewardBasedVideo();
}

void AdsManager::RestoreMusic() {
    // Only when the player has the music on; "Music" other than 0 means they switched it off.
    IPreferences* prefs = GetServices().prefs;
    IAudio* audio = GetServices().audio;
    if (audio && (!prefs || prefs->GetInt(kMusicPreference) == 0)) audio->UnmuteBus(kMusicBus);
}

void AdsManager::Success() {
    if (Log* log = GetServices().log) log->Info("Video completed");
    Raise(VideoSuccess);
}

} // namespace td
