/*
 * Runs a table of platform and advert states through ServiceGate::Refresh and checks which of four
 * scene objects ends up active. Each case builds its own world, sets the adverts network before
 * the manager is added, gives the gate its three lists, runs one frame and then refreshes. The
 * number of videos requested is compared too, because a refresh can also start a load.
 */
#include "services/AdsManager.h"
#include "services/ServiceGate.h"
#include "services/ServicesWorld.h"

#include <gtest/gtest.h>

namespace td::test {
namespace {

// The continue offer's gate: what the popup shows when the time is up.
TEST(ServiceGate, AtTheOfferItShowsWatchOnlyWhileAVideoIsLoaded) {
    struct Case {
        const char* name;
        RuntimePlatform platform;
        bool servesEveryPlatform, loaded;
        const char* shown; // the one object of its own each list names
    } cases[] = {
        {"desktop without adverts", RuntimePlatform::Other, false, true, "RoundOver"},
        {"a loaded video", RuntimePlatform::Android, false, true, "Watch"},
        {"no video loaded on a phone", RuntimePlatform::Android, false, false, "NoVideoNow"},
        {"the browser's network, loaded", RuntimePlatform::Other, true, true, "Watch"},
        {"the browser's network, nothing yet", RuntimePlatform::Other, true, false, "NoVideoNow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServicesWorld w(c.platform);
        w.ads.servesEveryPlatform = c.servesEveryPlatform;
        w.ads.loadInstantly = c.loaded;
        auto& manager = w.Add<AdsManager>("Ads");
        auto& gate = w.Add<ServiceGate>("Gate");
        GameObject& watch = w.scene->CreateObject("Watch");
        GameObject& over = w.scene->CreateObject("RoundOver");
        GameObject& notNow = w.scene->CreateObject("NoVideoNow");
        GameObject& back = w.scene->CreateObject("Back"); // named by two lists
        gate.ads = Weak<AdsManager>(&manager);
        gate.whenAvailable = {Weak<GameObject>(&watch)};
        // Back stands in this list and the next, so hiding one list must not undo what showing the
        // other did; it is expected on in both states.
        gate.whenMissing = {Weak<GameObject>(&over), Weak<GameObject>(&back)};
        gate.whenNotReady = {Weak<GameObject>(&notNow), Weak<GameObject>(&back)};
        w.Frames(1);
        // Counted after the first frame, so loads begun at start-up stay out and the difference is
        // Refresh's own.
        std::size_t asked = w.ads.videos.size();
        gate.Refresh();
        std::string shown = c.shown;
        EXPECT_EQ(watch.ActiveSelf(), shown == "Watch");
        EXPECT_EQ(over.ActiveSelf(), shown == "RoundOver");
        EXPECT_EQ(notNow.ActiveSelf(), shown == "NoVideoNow");
        EXPECT_EQ(back.ActiveSelf(), shown != "Watch");
        // A check that finds no video starts loading the next one.
        EXPECT_EQ(w.ads.videos.size(), asked + (shown == "NoVideoNow" ? 1 : 0));
    }
}

} // namespace
} // namespace td::test
