#include "services/AdsManager.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Preferences.h"
#include "services/sdk/ServiceConfig.h"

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
    if (!BridgesOf(services).ads) return false;
    return services.platform == RuntimePlatform::Android ||
           services.platform == RuntimePlatform::IPhone ||
           BridgesOf(services).ads->ServesEveryPlatform();
}

void AdsManager::Start() {
    if (!VideosAvailable()) return;
    BridgesOf(GetServices()).ads->Initialize(ServiceConfigOf(GetServices()).adsApplicationId);
    RequestRewardBasedVideo();
}

void AdsManager::OnDestroy() {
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
    videoAd = BridgesOf(GetServices())
                  .ads->NewRewardedVideo(ServiceConfigOf(GetServices()).adsRewardedVideoUnitId);
    Attach(videoAd);
    videoAd->Load(AdRequest{});
}

void AdsManager::Attach(const VideoPtr& video) {
    std::erase_if(attached_, [](const Attachment& a) { return a.video.expired(); });
    auto live = std::make_shared<bool>(true);
    Attachment attachment;
    attachment.video = video;
    attachment.live = live;
    attached_.push_back(std::move(attachment));

    // These run on the SDK's thread: they only copy handles and queue the step.
    Weak<AdsManager> self(this);
    MainThreadQueue* queue = &*GetServices().mainThread;
    std::weak_ptr<IRewardedVideo> weakVideo = video;
    auto deliver = [self, queue, live, weakVideo](auto step) {
        VideoPtr sender = weakVideo.lock();
        if (!sender) return;
        queue->Post([self, live, sender, step] {
            if (*live && self) step(*self.Get(), sender);
        });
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

AdsManager::Attachment* AdsManager::AttachmentOf(const VideoPtr& video) {
    for (Attachment& a : attached_)
        if (a.video.lock() == video) return &a;
    return nullptr;
}

// The flags belong to the video that reports: a late reward of a video closed early must not
// complete the close of a later one.

void AdsManager::HandleRewardBasedVideoStarted(const VideoPtr& sender) {
    if (Attachment* a = AttachmentOf(sender)) a->rewardClosed = a->rewardReady = false;
    GetServices().audio->MuteBus(kMusicBus);
}

void AdsManager::HandleRewardBasedVideoRewarded(const VideoPtr& sender, const AdReward&) {
    // The reward is always the same; what it is worth is decided by VideoSuccess's answers.
    Attachment* a = AttachmentOf(sender);
    if (!a) return;
    a->rewardReady = true;
    if (a->rewardClosed) Complete(sender);
}

void AdsManager::HandleRewardBasedVideoClosed(const VideoPtr& sender) {
    Attachment* a = AttachmentOf(sender);
    if (!a) return;
    a->rewardClosed = true;
    if (a->rewardReady) {
        Complete(sender);
        return;
    }
    // Closed before its reward: the player gave up, or the SDK reports the reward after the
    // close. The music comes back now and the next video starts loading (this one is used);
    // the handlers stay so that a late reward still completes.
    a->awaitingReward = sender;
    RestoreMusic();
    if (videoAd == sender) RequestRewardBasedVideo();
    // A reward reported just after the close is not an early close: it is told only once no
    // reward came within the time a success takes to be raised.
    Weak<AdsManager> self(this);
    std::weak_ptr<IRewardedVideo> closed = sender;
    GetScene().GetTweens().DelayedCall(kSuccessDelay, [self, closed] {
        VideoPtr video = closed.lock();
        Attachment* waiting = self && video ? self->AttachmentOf(video) : nullptr;
        if (waiting && waiting->awaitingReward) Raise(self->VideoClosedEarly);
    });
}

void AdsManager::Complete(const VideoPtr& sender) {
    // A video closed early gave the music back at its close; another may be playing now.
    Attachment* a = AttachmentOf(sender);
    bool musicGivenBack = a && a->awaitingReward;
    Detach(sender);
    // The offer is served: videos closed early before this one are no longer waited on.
    std::vector<VideoPtr> givenUp;
    for (const Attachment& other : attached_)
        if (other.awaitingReward) givenUp.push_back(other.awaitingReward);
    for (const VideoPtr& video : givenUp)
        Detach(video);
    if (!musicGivenBack) RestoreMusic();
    // A newer video (asked for after an early close) may be loading or loaded: it stays.
    if (!videoAd || videoAd == sender) RequestRewardBasedVideo();
    Weak<AdsManager> self(this);
    GetScene().GetTweens().DelayedCall(kSuccessDelay, [self] {
        if (self) self->Success();
    });
}

void AdsManager::RestoreMusic() {
    // Only when the player has the music on; "Music" other than 0 means they switched it off.
    if (GetServices().prefs->GetInt(kMusicPreference) == 0)
        GetServices().audio->UnmuteBus(kMusicBus);
}

void AdsManager::Success() {
    GetServices().log->Info("Video completed");
    Raise(VideoSuccess);
}

} // namespace td
