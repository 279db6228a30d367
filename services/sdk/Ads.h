#pragma once
// The mobile advertising SDK as the game sees it: initialisation and rewarded video.
//
// Index
//   AdRequest, AdReward  - what goes into a load and what comes with a reward
//   IRewardedVideo       - one video object: notifications, load, show
//   IAdsSdk              - the SDK: initialise, make video objects
//   TestAdsSdk           - built-in test adverts for the desktop and tests
//
// Threads: an SDK may call the notification handlers on a thread of its own. Whoever
// subscribes hands them to the main thread (MainThreadQueue) before touching game state.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace td {

/// What a load asks for. The game always sends an empty request.
struct AdRequest {
    std::vector<std::string> keywords;
    std::vector<std::string> testDevices;
    std::map<std::string, std::string> extras;

    bool Empty() const { return keywords.empty() && testDevices.empty() && extras.empty(); }
};

/// The reward record of a reward-earned notification.
struct AdReward {
    std::string type;
    double amount = 0;
};

/// One rewarded video of the SDK: made by IAdsSdk::NewRewardedVideo, owned by whoever holds
/// the pointer (the SDK may hold it too while it plays). Dropping it ends its notifications.
/// Handlers are identified by an owner, as one owner subscribes at most one handler per
/// notification; they may be called on any thread, but never after Unsubscribe returns, and
/// must not subscribe or unsubscribe themselves (they hand their work on instead).
class IRewardedVideo {
public:
    using Handler = std::function<void()>;
    using RewardHandler = std::function<void(const AdReward&)>;

    virtual ~IRewardedVideo() = default;

    virtual void SubscribeOpening(const void* owner, Handler handler) = 0;
    virtual void SubscribeClosed(const void* owner, Handler handler) = 0;
    virtual void SubscribeRewarded(const void* owner, RewardHandler handler) = 0;
    virtual void UnsubscribeOpening(const void* owner) = 0;
    virtual void UnsubscribeClosed(const void* owner) = 0;
    virtual void UnsubscribeRewarded(const void* owner) = 0;

    /// Starts loading and returns at once; the outcome is read later through IsLoaded.
    virtual void Load(const AdRequest& request) = 0;
    /// True only while a loaded, not yet shown video is available.
    virtual bool IsLoaded() const = 0;
    /// Starts playing the loaded video; the outcome arrives through the notifications.
    virtual void Show() = 0;
};

/// The advertising SDK; one per run, owned by the front end, called on the main thread.
class IAdsSdk {
public:
    virtual ~IAdsSdk() = default;
    /// Called once; no completion is awaited.
    virtual void Initialize(const std::string& applicationId) = 0;
    /// A fresh, unloaded video object for the ad unit.
    virtual std::shared_ptr<IRewardedVideo> NewRewardedVideo(const std::string& adUnitId) = 0;
    /// True for an SDK that serves adverts wherever the game runs with it (the test adverts, a
    /// browser's configured ad network), so that the advertising part counts the platform as a
    /// mobile one. Other parts are unaffected.
    virtual bool ServesEveryPlatform() const { return false; }
};

/// Built-in test adverts. A shown video "plays" for playSeconds of real time, counted by
/// Advance, then reports its reward and its close; notifications come from a worker thread,
/// as a real SDK's may. Owned by the front end; every call is made on the main thread.
///
/// A front end calls Advance once per frame before the scene's frame, and while IsShowing
/// draws a full-screen "Test advert" placeholder over the game (Progress for a bar), keeps
/// presses from the game, and may offer the player CloseEarly.
class TestAdsSdk : public IAdsSdk {
public:
    struct Options {
        float playSeconds = 2.0f;
        /// 0 loads a video at once, inside Load.
        float loadSeconds = 0.0f;
    };

    TestAdsSdk() : TestAdsSdk(Options{}) {}
    explicit TestAdsSdk(Options options);
    ~TestAdsSdk() override;

    void Initialize(const std::string& applicationId) override;
    std::shared_ptr<IRewardedVideo> NewRewardedVideo(const std::string& adUnitId) override;
    bool ServesEveryPlatform() const override { return true; }

    /// Counts loading and playing time, and delivers the notifications that became due.
    void Advance(float realSeconds);
    /// A video has been shown and has not closed yet.
    bool IsShowing() const;
    /// Fraction of the playing time gone, 0..1; 0 when nothing shows.
    float Progress() const;
    float RemainingSeconds() const;
    /// The player closes the showing video before its reward.
    void CloseEarly();

    const std::string& ApplicationId() const { return applicationId_; }

private:
    class Video;
    struct Stage;

    Options options_;
    std::string applicationId_;
    // Videos reach the stage weakly: they may outlive this SDK inside a scene.
    std::shared_ptr<Stage> stage_;
};

} // namespace td
