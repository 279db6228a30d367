/*
 * Describes the service components to the type registry, so that their fields can be set and their
 * methods run by name. Each component has one chain that starts with Add and pairs names with
 * member pointers, along with a description for each field. RequiredLink marks the links that a
 * component must be given.
 */
#include "engine/data/Registry.h"
#include "services/AdsManager.h"
#include "services/LeaderboardScreen.h"
#include "services/LinkManager.h"
#include "services/PlatformManager.h"
#include "services/ServiceGate.h"

namespace td {

// The chains do not depend on one another, and the function keeps nothing but what it puts into
// the registry passed in. Removing a member breaks the build here, because the member pointers are
// checked, but the quoted names are plain text: renaming a member in C++ leaves its registered
// name as it was. A new field or method is unknown to the registry until it gets a line in its
// chain.
void RegisterServiceComponents(TypeRegistry& registry) {
    // The success and failure events are required links, while VideoClosedEarly carries no such
    // mark, so an object may leave it empty. RewardedVideoIsInitialized is a question rather than
    // an action, yet it is registered in the same way, as an operation.
    registry.Add<AdsManager>()
        .Field("VideoSuccess", &AdsManager::VideoSuccess, RequiredLink(),
               "event raised after a video was watched to its reward")
        .Field("VideoFailed", &AdsManager::VideoFailed, RequiredLink(),
               "event raised when a video cannot be shown")
        .Field("VideoClosedEarly", &AdsManager::VideoClosedEarly,
               "event raised when a video is closed before its reward")
        .Operation("RewardedVideoIsInitialized", &AdsManager::RewardedVideoIsInitialized)
        .Operation("ShowRewardedVideo", &AdsManager::ShowRewardedVideo);
    // Connect and Disconnect are left out: they take C++ callbacks, and from here a sign-in comes
    // about through Start or OpenLeaderBoard. The screen is not a required link, which fits
    // ShowLeaderboard, where an empty one means that nothing opens.
    registry.Add<PlatformManager>()
        .Field("leaderboardScreen", &PlatformManager::leaderboardScreen,
               "screen of the game's own leaderboard, where there is no phone's games service")
        .Operation("OpenLeaderBoard", &PlatformManager::OpenLeaderBoard)
        .Operation("SubmitScore", &PlatformManager::SubmitScore);
    // None of the lists is required, since Show simply walks past empty lists and dead entries.
    // `ads` matters only when `service` is the rewarded video; if it is left empty there, Refresh
    // takes the video as ready wherever the service is available. Available itself is not
    // registered, as Awake and Refresh apply its answer.
    registry.Add<ServiceGate>()
        .Field("service", &ServiceGate::service, "outside service the controls need")
        .Field("whenAvailable", &ServiceGate::whenAvailable,
               "objects shown only where the service is there")
        .Field("whenMissing", &ServiceGate::whenMissing, "objects shown only where it is not")
        .Field("whenNotReady", &ServiceGate::whenNotReady,
               "objects shown where the service is there but has nothing now (no video loaded)")
        .Field("ads", &ServiceGate::ads,
               "for rewarded videos: asked on Refresh whether one is loaded")
        .Operation("Refresh", &ServiceGate::Refresh);
    // Only the panel is a required link; the labels may be left unset. The slide of a tab's rows
    // is the one part with limits, 0 to 2000 units and 0 to 5 seconds, and the defaults of 160 and
    // 0.22 lie well inside them. Rows and scores are separate lists that belong together by
    // position, so the fourth score label stands beside the fourth row, and a label added to one
    // list needs its partner in the other. ShowToday and ShowDaily take no argument, so each tab
    // can be tied to an operation of its own.
    registry.Add<LeaderboardScreen>()
        .Field("panel", &LeaderboardScreen::panel, RequiredLink(),
               "the screen, inactive while closed")
        .Field("parked", &LeaderboardScreen::parked, "where the panel waits off screen")
        .Field("shown", &LeaderboardScreen::shown, "where the panel stands when open")
        .Field("openDuration", &LeaderboardScreen::openDuration, "seconds the panel slides in")
        .Field("openEase", &LeaderboardScreen::openEase, "easing of the slide in")
        .Field("closeDuration", &LeaderboardScreen::closeDuration, "seconds the panel slides out")
        .Field("closeEase", &LeaderboardScreen::closeEase, "easing of the slide out")
        .Field("status", &LeaderboardScreen::status, "label for loading, offline, rounds waiting")
        .Field("allTimeRows", &LeaderboardScreen::allTimeRows, "labels of the all-time top 10")
        .Field("allTimeScores", &LeaderboardScreen::allTimeScores,
               "labels of the all-time top 10's scores, beside the rows")
        .Field("todayRows", &LeaderboardScreen::todayRows, "labels of today's top 10")
        .Field("todayScores", &LeaderboardScreen::todayScores,
               "labels of today's top 10's scores, beside the rows")
        .Field("todayTab", &LeaderboardScreen::todayTab, "label of the tab of today's top 10")
        .Field("dailyTab", &LeaderboardScreen::dailyTab,
               "label of the tab of the day's board's top 10")
        .Field("tabChosenColor", &LeaderboardScreen::tabChosenColor, "the chosen tab's label")
        .Field("tabOtherColor", &LeaderboardScreen::tabOtherColor, "the other tab's label")
        .Field("switchDistance", &LeaderboardScreen::switchDistance,
               InRange(0, 2000) | Unit("units"), "how far to the side a tab's rows come in from")
        .Field("switchDuration", &LeaderboardScreen::switchDuration, InRange(0, 5) | Unit("s"),
               "seconds a tab's rows slide in")
        .Field("switchEase", &LeaderboardScreen::switchEase, "easing of that slide")
        .Field("ownPlace", &LeaderboardScreen::ownPlace, "label of the player's rank and best")
        .Field("dailyPlace", &LeaderboardScreen::dailyPlace,
               "label of the player's place on the day's board")
        .Field("dailyStatus", &LeaderboardScreen::dailyStatus,
               "label while the day's ticket is asked for, or when none came")
        .Field("loadingText", &LeaderboardScreen::loadingText, "while the tables load")
        .Field("offlineText", &LeaderboardScreen::offlineText, "when the server is not reached")
        .Field("rowText", &LeaderboardScreen::rowText, "a table's row: {rank} {name} {score}")
        .Field("scoreText", &LeaderboardScreen::scoreText, "a row's score label: {score}")
        .Field("emptyRowText", &LeaderboardScreen::emptyRowText, "the first row of an empty table")
        .Field("ownRankedText", &LeaderboardScreen::ownRankedText, "{name} {rank} {best}")
        .Field("ownUnrankedText", &LeaderboardScreen::ownUnrankedText, "{name}")
        .Field("dailyRankedText", &LeaderboardScreen::dailyRankedText, "{name} {rank} {best}")
        .Field("dailyUnrankedText", &LeaderboardScreen::dailyUnrankedText, "{name}")
        .Field("waitingText", &LeaderboardScreen::waitingText, "rounds not yet sent: {waiting}")
        .Field("dailyWaitText", &LeaderboardScreen::dailyWaitText,
               "while the day's ticket is asked for")
        .Field("dailyFailedText", &LeaderboardScreen::dailyFailedText,
               "when no ticket for the day's board came")
        .Field("onDailyReady", &LeaderboardScreen::onDailyReady,
               "run when the day's ticket is in: close the screen, start the round")
        .Operation("Open", &LeaderboardScreen::Open)
        .Operation("Close", &LeaderboardScreen::Close)
        .Operation("PlayDaily", &LeaderboardScreen::PlayDaily)
        .Operation("ShowToday", &LeaderboardScreen::ShowToday)
        .Operation("ShowDaily", &LeaderboardScreen::ShowDaily);
    // DetectFacebookApp is offered as an operation although Start runs it already, so that the
    // check can be repeated when the app may have been installed or removed meanwhile.
    // ShowFacebookPage is the only operation here that takes an argument, the page identifier; the
    // other addresses come from the build's settings and cannot be set as fields.
    registry.Add<LinkManager>()
        .Field("LinkFailed", &LinkManager::LinkFailed, RequiredLink(),
               "event raised when a page cannot be opened")
        .Operation("DetectFacebookApp", &LinkManager::DetectFacebookApp)
        .Operation("ShowFacebookPage", &LinkManager::ShowFacebookPage)
        .Operation("ShowCompanyAppStorePage", &LinkManager::ShowCompanyAppStorePage)
        .Operation("ShowRatePage", &LinkManager::ShowRatePage);
}

} // namespace td
