#pragma once
// A scripted advertising SDK: records every call in one journal and lets a test deliver the
// notifications of any video, from the main thread or from a thread of its own.

#include "services/sdk/Ads.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace td::test {

class FakeAdsSdk;

class FakeRewardedVideo : public IRewardedVideo {
public:
    FakeRewardedVideo(FakeAdsSdk& sdk, int number) : sdk_(sdk), number_(number) {}

    void SubscribeOpening(const void* owner, Handler handler) override {
        Note("SubscribeOpening");
        std::lock_guard lock(mutex_);
        opening_[owner] = std::move(handler);
    }
    void SubscribeClosed(const void* owner, Handler handler) override {
        Note("SubscribeClosed");
        std::lock_guard lock(mutex_);
        closed_[owner] = std::move(handler);
    }
    void SubscribeRewarded(const void* owner, RewardHandler handler) override {
        Note("SubscribeRewarded");
        std::lock_guard lock(mutex_);
        rewarded_[owner] = std::move(handler);
    }
    void UnsubscribeOpening(const void* owner) override {
        Note("UnsubscribeOpening");
        std::lock_guard lock(mutex_);
        opening_.erase(owner);
    }
    void UnsubscribeClosed(const void* owner) override {
        Note("UnsubscribeClosed");
        std::lock_guard lock(mutex_);
        closed_.erase(owner);
    }
    void UnsubscribeRewarded(const void* owner) override {
        Note("UnsubscribeRewarded");
        std::lock_guard lock(mutex_);
        rewarded_.erase(owner);
    }
    void Load(const AdRequest& request) override;
    bool IsLoaded() const override { return loaded && !shown; }
    void Show() override {
        Note("Show");
        if (IsLoaded()) shown = true;
    }

    // Notifications, on the calling thread. The handlers run outside the lock, so a handler
    // that wrongly unsubscribes in place shows up as a failure, not as a hang.
    void DeliverOpening() {
        for (auto& handler : Copy(opening_))
            handler();
    }
    void DeliverClosed() {
        for (auto& handler : Copy(closed_))
            handler();
    }
    void DeliverRewarded(AdReward reward = {"coins", 1}) {
        for (auto& handler : Copy(rewarded_))
            handler(reward);
    }
    std::size_t Subscriptions() {
        std::lock_guard lock(mutex_);
        return opening_.size() + closed_.size() + rewarded_.size();
    }

    bool loaded = false;
    bool shown = false;

private:
    void Note(const std::string& call);
    template <class H> std::vector<H> Copy(const std::map<const void*, H>& handlers) {
        std::lock_guard lock(mutex_);
        std::vector<H> out;
        for (auto& [owner, handler] : handlers)
            out.push_back(handler);
        return out;
    }

    FakeAdsSdk& sdk_;
    int number_;
    std::mutex mutex_;
    std::map<const void*, Handler> opening_, closed_;
    std::map<const void*, RewardHandler> rewarded_;
};

class FakeAdsSdk : public IAdsSdk {
public:
    void Initialize(const std::string& applicationId) override {
        calls.push_back("Initialize " + applicationId);
    }
    std::shared_ptr<IRewardedVideo> NewRewardedVideo(const std::string& adUnitId) override {
        int number = int(videos.size()) + 1;
        calls.push_back("NewRewardedVideo " + adUnitId + " -> #" + std::to_string(number));
        videos.push_back(std::make_shared<FakeRewardedVideo>(*this, number));
        return videos.back();
    }
    bool ServesEveryPlatform() const override { return servesEveryPlatform; }

    /// The newest video object.
    FakeRewardedVideo& Latest() { return *videos.back(); }

    /// Loads complete inside Load when set; otherwise a test sets a video's loaded.
    bool loadInstantly = true;
    bool servesEveryPlatform = false;
    /// Every call, in order, as "#<video> <call>" for calls on a video.
    std::vector<std::string> calls;
    /// Every video made, kept so that a test can still reach one the game dropped.
    std::vector<std::shared_ptr<FakeRewardedVideo>> videos;
};

inline void FakeRewardedVideo::Note(const std::string& call) {
    sdk_.calls.push_back("#" + std::to_string(number_) + " " + call);
}

inline void FakeRewardedVideo::Load(const AdRequest& request) {
    Note(request.Empty() ? "Load" : "Load (with keywords, test devices or extras)");
    if (sdk_.loadInstantly) loaded = true;
}

} // namespace td::test
