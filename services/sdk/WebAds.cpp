#include "services/sdk/WebAds.h"

#include "services/sdk/Subscribers.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace td {

namespace {

const AdReward kReward{"continue", 1};

/// The network's word as a log can show it: a status is a short word of letters.
std::string Status(std::string_view status) {
    std::string out;
    for (char c : status.substr(0, 32))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += c;
    return out.empty() ? "none" : out;
}

} // namespace

struct WebAdsSdk::Core {
    Core(IAdNetwork& n, const ServiceConfig& c, Log& l, bool s)
        : network(n), config(c), log(l), standIn(s) {}

    IAdNetwork& network;
    const ServiceConfig& config;
    Log& log;
    bool standIn;
    bool started = false;
    bool hidden = false;
    bool sound = true;
    int lastId = 0;
    /// The video whose opening paused the game, until it has gone (0: none). Kept here, by
    /// id, so that the game is resumed even when the video's object was dropped meanwhile.
    int playing = 0;
    std::map<int, std::weak_ptr<Video>> videos;
    /// The requests the network has given its last word on: nothing of theirs pauses again.
    std::set<int> over;
    /// Asked for while the network could not be asked (not started, or the page hidden).
    std::vector<int> waiting;

    bool CanAsk() const { return started && !hidden; }
    void Ask(int id) {
        if (CanAsk())
            network.Request(id);
        else
            waiting.push_back(id);
    }
    void Forget(int id) {
        videos.erase(id);
        std::erase(waiting, id);
        network.Drop(id);
    }
};

class WebAdsSdk::Video : public IRewardedVideo {
public:
    Video(std::weak_ptr<Core> core, int id) : core_(std::move(core)), id_(id) {}
    ~Video() override {
        if (auto core = core_.lock()) core->Forget(id_);
    }

    void SubscribeOpening(const void* owner, Handler handler) override {
        Subscribe(opening_, owner, std::move(handler));
    }
    void SubscribeClosed(const void* owner, Handler handler) override {
        Subscribe(closed_, owner, std::move(handler));
    }
    void SubscribeRewarded(const void* owner, RewardHandler handler) override {
        Subscribe(rewarded_, owner, std::move(handler));
    }
    void UnsubscribeOpening(const void* owner) override { Unsubscribe(opening_, owner); }
    void UnsubscribeClosed(const void* owner) override { Unsubscribe(closed_, owner); }
    void UnsubscribeRewarded(const void* owner) override { Unsubscribe(rewarded_, owner); }

    void Load(const AdRequest&) override {
        auto core = core_.lock();
        if (requested || !core) return; // one request per object: a new load is a new object
        requested = true;
        core->Ask(id_);
    }
    bool IsLoaded() const override {
        auto core = core_.lock();
        return loaded && !shown && core && !core->hidden;
    }
    void Show() override {
        if (!IsLoaded()) return;
        shown = true;
        if (auto core = core_.lock()) core->network.Show(id_);
    }

    // Copies: a handler may be the last owner's, and the lists must not change under it.
    void NotifyOpening() {
        auto list = opening_;
        for (auto& s : list)
            s.handler();
    }
    void NotifyRewarded() {
        auto list = rewarded_;
        for (auto& s : list)
            s.handler(kReward);
    }
    void NotifyClosed() {
        auto list = closed_;
        for (auto& s : list)
            s.handler();
    }

    bool requested = false, loaded = false, shown = false;
    bool opened = false, rewarded = false, closed = false, done = false;

private:
    std::weak_ptr<Core> core_;
    int id_;
    std::vector<Subscriber<Handler>> opening_, closed_;
    std::vector<Subscriber<RewardHandler>> rewarded_;
};

WebAdsSdk::WebAdsSdk(IAdNetwork& network, const ServiceConfig& config, Log& log, bool standIn)
    : core_(std::make_shared<Core>(network, config, log, standIn)) {
}

WebAdsSdk::~WebAdsSdk() = default;

bool WebAdsSdk::ServesEveryPlatform() const {
    return core_->standIn || !core_->config.adsWebClient.empty();
}

void WebAdsSdk::Initialize(const std::string&) {
    Core& c = *core_;
    if (c.started || !ServesEveryPlatform()) return;
    c.started = true;
    IAdNetwork::Start start;
    start.network = c.config.adsWebNetwork;
    // The stand-in needs no client of ours; it is told a placeholder where none is set.
    start.client =
        c.config.adsWebClient.empty() ? "ca-pub-0000000000000000" : c.config.adsWebClient;
    start.testMode = c.standIn || c.config.adsWebTestMode;
    start.standIn = c.standIn;
    start.sound = c.sound;
    c.log.Info("Rewarded videos from the ad network \"" + start.network + "\"" +
               (c.standIn        ? " (its stand-in, ?test-ads)"
                : start.testMode ? " (test adverts)"
                                 : ""));
    c.network.Begin(start);
    if (!c.CanAsk()) return;
    std::vector<int> waiting;
    waiting.swap(c.waiting);
    for (int id : waiting)
        c.network.Request(id);
}

std::shared_ptr<IRewardedVideo> WebAdsSdk::NewRewardedVideo(const std::string&) {
    int id = ++core_->lastId;
    auto video = std::make_shared<Video>(core_, id);
    core_->videos[id] = video;
    return video;
}

void WebAdsSdk::SetSound(bool on) {
    Core& c = *core_;
    if (c.sound == on) return;
    c.sound = on;
    if (c.started) c.network.Sound(on);
}

void WebAdsSdk::SetPageHidden(bool hidden) {
    Core& c = *core_;
    c.hidden = hidden;
    if (!c.CanAsk()) return;
    std::vector<int> waiting;
    waiting.swap(c.waiting);
    for (int id : waiting)
        c.network.Request(id);
}

void WebAdsSdk::Deliver(int id, AdEvent event, std::string_view status) {
    Core& c = *core_;
    if (event == AdEvent::Done) {
        c.log.Info("Rewarded video " + std::to_string(id) + ": breakStatus " + Status(status));
        c.over.insert(id);
    }
    // Whatever the network plays covers the game, even a video the game has dropped meanwhile:
    // the pause follows the network's word, by id.
    bool gone = event == AdEvent::Dismissed || event == AdEvent::Closed || event == AdEvent::Done;
    if (event == AdEvent::Opened && c.playing != id && !c.over.contains(id)) {
        bool other = c.playing != 0;
        c.playing = id;
        if (!other && onPlaying) onPlaying(true);
    } else if (gone && c.playing == id) {
        c.playing = 0;
        if (onPlaying) onPlaying(false);
    }

    auto it = c.videos.find(id);
    std::shared_ptr<Video> video = it == c.videos.end() ? nullptr : it->second.lock();
    if (!video || video->done) return; // dropped, or over: the network's last word is final
    Video& v = *video;
    switch (event) {
    case AdEvent::Loaded:
        if (!v.shown) v.loaded = true;
        break;
    case AdEvent::Opened:
        if (!v.shown || v.opened || v.closed) return;
        v.opened = true;
        v.NotifyOpening();
        break;
    case AdEvent::Rewarded:
        if (!v.shown || v.rewarded) return;
        v.rewarded = true;
        v.NotifyRewarded();
        break;
    case AdEvent::Dismissed:
    case AdEvent::Closed:
        if (!v.shown || v.closed) return; // the dismissal and the close are one close
        v.closed = true;
        v.NotifyClosed();
        break;
    case AdEvent::Done:
        v.done = true;
        v.loaded = false;
        // A video shown that never said it closed (it failed to play, or ended in an error)
        // is closed here, so that the game does not wait for it.
        if (v.shown && !v.closed) {
            v.closed = true;
            v.NotifyClosed();
        }
        break;
    }
}

} // namespace td
