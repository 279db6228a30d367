#pragma once
// A test world for the platform services: the scripted SDK and bridges, test identifiers, the
// two video events, and one story of what happened in order (log lines, callbacks, events).

#include "events/GameEvent.h"
#include "services/sdk/ServiceConfig.h"
#include "support/FakeAdsSdk.h"
#include "support/FakeAndroidBridge.h"
#include "support/FakeIosBridge.h"
#include "support/TestWorld.h"

#include <string>
#include <vector>

namespace td::test {

// Declared before the world so that they outlive its scene, whose listeners reference them.
struct ServiceEvents {
    GameEvent videoSuccess, videoFailed, videoClosedEarly, saveHighscore;
};

struct ServicesWorld : ServiceEvents, TestWorld {
    explicit ServicesWorld(RuntimePlatform platform) {
        services.platform = platform;
        bridges = {.ads = &ads, .android = &android, .ios = &ios, .config = &config};
        services.Provide(&bridges);
        log.AddSink([this](const LogLine& line) { story.push_back("log " + line.text); });
    }
    ~ServicesWorld() { scene.reset(); } // components unsubscribe from the fakes while they live

    /// A component on an object of its own.
    template <class C> C& Add(const std::string& name) {
        return scene->CreateObject(name).AddComponent<C>();
    }
    /// Records each raise of the events in the story, as "<name> raised".
    void RecordEvents() {
        auto& listener = scene->CreateObject("Recorder").AddComponent<GameEventListener>();
        for (auto [event, name] :
             {std::pair{&videoSuccess, "VideoSuccess"}, std::pair{&videoFailed, "VideoFailed"},
              std::pair{&videoClosedEarly, "VideoClosedEarly"}}) {
            EventAndResponse entry;
            entry.gameEvent = event;
            entry.response.AddTarget(
                [this, name = std::string(name)] { story.push_back(name + " raised"); });
            listener.eventAndResponses.push_back(std::move(entry));
        }
    }
    int Count(const std::string& line) const {
        return int(std::count(story.begin(), story.end(), line));
    }

    ServiceConfig config{.adsApplicationId = "test-app",
                         .adsRewardedVideoUnitId = "test-unit",
                         .leaderboardId = "board",
                         .socialPageAddress = "https://social.example/",
                         .publisherName = "Maker Games",
                         .androidApplicationId = "com.example.game",
                         .appStoreDeveloperPage = "https://store.example/developer/id1",
                         .appStoreReviewPage =
                             "https://store.example/app/id42?action=write-review"};
    FakeAdsSdk ads;
    FakeAndroidBridge android{mainThread};
    FakeIosBridge ios{mainThread};
    SdkBridges bridges;
    std::vector<std::string> story;
};

} // namespace td::test
