#pragma once
// Rewarded videos in the browser: the advertising SDK's interface (Ads.h) over an ad network
// that the page talks to, one JavaScript file per network (backends/web/ads/*.js, registered
// with TD.ads of backends/web/runtime.js). The front end hands the page's side in as an
// IAdNetwork; everything here is plain C++, and runs in the tests without a browser.
//
// A network reports each video's life as a few events, in its own order:
//   Loaded     a video is there and may be shown (the Ad Placement API's beforeReward)
//   Opened     it starts to play (beforeAd): the game must pause and fall silent at once
//   Rewarded   it was watched to its reward (adViewed)
//   Dismissed  the player closed it before its reward (adDismissed)
//   Closed     it has gone (afterAd)
//   Done       the request is over, with the network's word on it (adBreakDone's breakStatus)
// WebAdsSdk turns them into the SDK's terms: is-loaded, and the opening, reward-earned and
// closed notifications, each at most once per video. A request that is done without a video
// is a failed load; one that is done while its video plays, or after a show that never
// opened, is closed, so that the game is never left waiting.

#include "engine/core/Log.h"
#include "services/sdk/Ads.h"
#include "services/sdk/ServiceConfig.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace td {

enum class AdEvent { Loaded = 1, Opened, Rewarded, Dismissed, Closed, Done };

/// The page's side: the configured ad network. Main thread only; its events come back
/// through WebAdsSdk::Deliver, at once or later.
class IAdNetwork {
public:
    struct Start {
        std::string network;
        std::string client;
        bool testMode = false;
        /// The page's stand-in for the network's script (?test-ads), never the network's own.
        bool standIn = false;
        bool sound = true;
    };

    virtual ~IAdNetwork() = default;
    /// Loads the network's script and configures it.
    virtual void Begin(const Start& start) = 0;
    /// The game's sound was switched on or off.
    virtual void Sound(bool on) = 0;
    /// Asks for a rewarded video, known by its id from then on.
    virtual void Request(int video) = 0;
    virtual void Show(int video) = 0;
    /// The video is no longer wanted; what the network says of it later is only logged.
    virtual void Drop(int video) = 0;
};

/// The SDK of the browser build. Made by the front end before the scene loads and alive for
/// the whole run; the config is read when the advertising part starts (it is filled while the
/// game loads). Videos may outlive it. Main thread only: the browser has no other.
class WebAdsSdk : public IAdsSdk {
public:
    WebAdsSdk(IAdNetwork& network, const ServiceConfig& config, Log& log, bool standIn);
    ~WebAdsSdk() override;

    /// Starts the network once; the application id is the phones' and is not used here.
    void Initialize(const std::string& applicationId) override;
    std::shared_ptr<IRewardedVideo> NewRewardedVideo(const std::string& adUnitId) override;
    /// Where a client is configured, or the stand-in asked for, the browser has videos.
    bool ServesEveryPlatform() const override;

    /// An event of the network for a video (the page's td_web_ad_event).
    void Deliver(int video, AdEvent event, std::string_view status = {});
    /// The music switch: the network is told at once once started.
    void SetSound(bool on);
    /// No video is shown, nor asked for, while the page is hidden; asks go out when it shows.
    void SetPageHidden(bool hidden);
    /// Called with true inside the network's opening event, before anything else happens, and
    /// with false when the video has gone: the front end pauses and silences the game there.
    std::function<void(bool playing)> onPlaying;

private:
    class Video;
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace td
