/*
 * Plays pretend rewarded videos on a clock that the caller drives through Advance. A video reaches
 * the shared Stage through a weak pointer: Load marks it loaded at once or queues it there, and
 * Show makes it the one showing video. Advance counts loading and playing time on that stage.
 * Advance and CloseEarly send the notifications through a worker thread, which they join before
 * going on.
 */
#include "services/sdk/Ads.h"

#include "services/sdk/Subscribers.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace td {

namespace {
const AdReward kTestReward{"Test reward", 1};
} // namespace

struct TestAdsSdk::Stage {
    // Weak, so waiting to load does not keep a dropped video alive; Advance removes the expired
    // entries.
    std::vector<std::weak_ptr<Video>> loading;
    // Strong, so a playing video lives until it closes even if its holder lets go of it.
    std::shared_ptr<Video> showing;
    bool openingDelivered = false;
    float played = 0;
};

class TestAdsSdk::Video : public IRewardedVideo, public std::enable_shared_from_this<Video> {
public:
    Video(std::weak_ptr<Stage> stage, float loadSeconds)
        : stage_(std::move(stage)), loadSeconds_(loadSeconds) {}

    void SubscribeOpening(const void* owner, Handler handler) override {
        std::lock_guard lock(mutex_);
        Subscribe(opening_, owner, std::move(handler));
    }
    void SubscribeClosed(const void* owner, Handler handler) override {
        std::lock_guard lock(mutex_);
        Subscribe(closed_, owner, std::move(handler));
    }
    void SubscribeRewarded(const void* owner, RewardHandler handler) override {
        std::lock_guard lock(mutex_);
        Subscribe(rewarded_, owner, std::move(handler));
    }
    void UnsubscribeOpening(const void* owner) override {
        std::lock_guard lock(mutex_);
        Unsubscribe(opening_, owner);
    }
    void UnsubscribeClosed(const void* owner) override {
        std::lock_guard lock(mutex_);
        Unsubscribe(closed_, owner);
    }
    void UnsubscribeRewarded(const void* owner) override {
        std::lock_guard lock(mutex_);
        Unsubscribe(rewarded_, owner);
    }

    void Load(const AdRequest&) override {
        // Nothing sets shown_ back to false, so a video plays once and the next one needs a new
        // object.
        if (shown_) return;
        auto stage = stage_.lock();
        // Without a stage, that is after the SDK is gone, the video stays unloaded, since no
        // Advance could finish the load.
        if (loadSeconds_ <= 0 || !stage) {
            loaded_ = stage != nullptr;
            return;
        }
        loadElapsed_ = 0;
        stage->loading.push_back(shared_from_this());
    }
    bool IsLoaded() const override { return loaded_ && !shown_; }
    void Show() override {
        auto stage = stage_.lock();
        // A refused Show leaves shown_ false, so the same video can still be shown once the stage
        // is free.
        if (!stage || !IsLoaded() || stage->showing) return;
        shown_ = true;
        stage->showing = shared_from_this();
        // These two belong to the stage, not the video, and still hold the previous video's values
        // here.
        stage->openingDelivered = false;
        stage->played = 0;
    }

    /// True once loaded.
    bool AdvanceLoad(float seconds) {
        // With loadSeconds 1 and steps of 0.4 the sum goes 0.4, 0.8, 1.2, so the third step
        // completes the load.
        loadElapsed_ += seconds;
        if (loadElapsed_ >= loadSeconds_) loaded_ = true;
        return loaded_;
    }

    // Called on the worker thread of a delivery. The lock is held while handlers run, so an
    // Unsubscribe on another thread waits until a delivery in progress has finished.
    void NotifyOpening() {
        std::lock_guard lock(mutex_);
        for (auto& s : opening_)
            s.handler();
    }
    void NotifyClosed() {
        std::lock_guard lock(mutex_);
        for (auto& s : closed_)
            s.handler();
    }
    void NotifyRewarded(const AdReward& reward) {
        std::lock_guard lock(mutex_);
        for (auto& s : rewarded_)
            s.handler(reward);
    }

private:
    std::weak_ptr<Stage> stage_;
    float loadSeconds_;
    float loadElapsed_ = 0;
    bool loaded_ = false;
    bool shown_ = false;
    // Guards the subscriber lists only; the loading fields are used without it and rely on calls
    // from one thread.
    std::mutex mutex_;
    std::vector<Subscriber<Handler>> opening_, closed_;
    std::vector<Subscriber<RewardHandler>> rewarded_;
};

namespace {
// Runs the notifications on a thread of their own and waits for it, so that they really
// arrive off the main thread while the order of frames stays deterministic.
template <class F> void DeliverFromWorker(F deliver) {
#ifdef __EMSCRIPTEN__
    // The browser build has no threads: there they arrive on the main thread, which the
    // receivers' hand-over to the frame does not tell apart.
    deliver();
#else
    // The caller blocks here until the handlers return, so a handler that waited for the calling
    // thread would deadlock.
    std::thread(deliver).join();
#endif
}
} // namespace

TestAdsSdk::TestAdsSdk(Options options) : options_(options), stage_(std::make_shared<Stage>()) {
}

TestAdsSdk::~TestAdsSdk() = default;

void TestAdsSdk::Initialize(const std::string& applicationId) {
    applicationId_ = applicationId;
}

std::shared_ptr<IRewardedVideo> TestAdsSdk::NewRewardedVideo(const std::string&) {
    return std::make_shared<Video>(stage_, options_.loadSeconds);
}

void TestAdsSdk::Advance(float realSeconds) {
    std::erase_if(stage_->loading, [realSeconds](const std::weak_ptr<Video>& weak) {
        auto video = weak.lock();
        return !video || video->AdvanceLoad(realSeconds);
    });
    auto video = stage_->showing;
    if (!video) return;
    if (!stage_->openingDelivered) {
        stage_->openingDelivered = true;
        DeliverFromWorker([video] { video->NotifyOpening(); });
    }
    // The step that delivers the opening also counts as playing time: with playSeconds 2, a first
    // Advance(2.5) delivers opening, reward and close in one call.
    stage_->played += realSeconds;
    if (stage_->played >= options_.playSeconds) {
        // Cleared before the delivery, so IsShowing is already false when the handlers run; the
        // local pointer keeps the video alive for them.
        stage_->showing.reset();
        DeliverFromWorker([video] {
            // The reward goes first, so a receiver knows by the time of the close whether one was
            // earned.
            video->NotifyRewarded(kTestReward);
            video->NotifyClosed();
        });
    }
}

bool TestAdsSdk::IsShowing() const {
    return stage_->showing != nullptr;
}

float TestAdsSdk::Progress() const {
    if (!stage_->showing) return 0;
    // Avoids dividing by zero when the playing time is 0.
    if (options_.playSeconds <= 0) return 1;
    return std::clamp(stage_->played / options_.playSeconds, 0.0f, 1.0f);
}

float TestAdsSdk::RemainingSeconds() const {
    if (!stage_->showing) return 0;
    return std::max(0.0f, options_.playSeconds - stage_->played);
}

void TestAdsSdk::CloseEarly() {
    auto video = stage_->showing;
    if (!video) return;
    stage_->showing.reset();
    bool opened = stage_->openingDelivered;
    DeliverFromWorker([video, opened] {
        // A close before the first Advance still sends the opening first, so receivers get the
        // pair in order.
        if (!opened) video->NotifyOpening();
        video->NotifyClosed();
    });
}

} // namespace td
