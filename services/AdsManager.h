#pragma once
// Rewarded video: plays an advert when the player asks for one and reports the outcome
// through the VideoSuccess and VideoFailed events.

#include "engine/anim/Tween.h"
#include "engine/core/Scene.h"
#include "events/GameEvent.h"
#include "services/sdk/Ads.h"

#include <memory>
#include <vector>

namespace td {

/// Keeps one rewarded-video object of the advertising SDK (SdkBridges::ads) at a time and turns
/// its reward-earned and closed notifications, in either order, into exactly one VideoSuccess,
/// 0.5 s of game time after the second. A video closed before its reward gives the music back
/// at once and stays listened to, so that a reward the SDK reports late still counts; a video
/// that is loaded is never replaced. The SDK's
/// notifications may come on any thread; they are queued to the main thread (Services::mainThread)
/// before anything here acts on them. Main thread only; lives as long as its object.
class AdsManager : public ComponentOf<AdsManager> {
public:
    static constexpr const char* kTypeName = "AdsManager";

    GameEvent* VideoSuccess = nullptr;
    GameEvent* VideoFailed = nullptr;
    /// Raised when a video closed and no reward followed within kSuccessDelay (optional): what
    /// waits on the outcome knows there is none for now. A reward reported later still raises
    /// VideoSuccess.
    GameEvent* VideoClosedEarly = nullptr;

    /// Whether a loaded video is ready; when not, starts loading a new one.
    bool RewardedVideoIsInitialized();
    /// Plays the loaded video, or raises VideoFailed (and starts loading a new one).
    void ShowRewardedVideo();

    static constexpr float kSuccessDelay = 0.5f;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    using VideoPtr = std::shared_ptr<IRewardedVideo>;

    // A video whose notifications reach this component, with what it has reported since it
    // opened. Notifications already queued when the video is detached are dropped: live is
    // cleared, and read, on the main thread only.
    struct Attachment {
        std::weak_ptr<IRewardedVideo> video;
        std::shared_ptr<bool> live;
        bool rewardClosed = false;
        bool rewardReady = false;
        /// Held while a video closed before its reward: the reward may still come.
        VideoPtr awaitingReward;
    };

    /// Videos exist on Android and iOS, and wherever the SDK serves every platform.
    bool VideosAvailable() const;
    void RequestRewardBasedVideo();
    void Attach(const VideoPtr& video);
    void Detach(const VideoPtr& video);
    void HandleRewardBasedVideoStarted(const VideoPtr& sender);
    void HandleRewardBasedVideoRewarded(const VideoPtr& sender, const AdReward& reward);
    void HandleRewardBasedVideoClosed(const VideoPtr& sender);
    Attachment* AttachmentOf(const VideoPtr& video);
    void Complete(const VideoPtr& sender);
    void RestoreMusic();
    void Success();

    VideoPtr videoAd;
    std::vector<Attachment> attached_;
};

} // namespace td
