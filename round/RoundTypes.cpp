/*
 * Describes the round's components to the type registry: for each type, its fields, the text
 * explaining them, and the operations that can be called on it by name. Nothing is created or run
 * here; the function hands over member pointers paired with strings. Those strings are separate
 * from the C++ identifiers, so renaming a member leaves its registered name as it was. Links
 * passed with RequiredLink() are marked as needed, while the other fields are registered without
 * that mark.
 */
#include "engine/data/Registry.h"
#include "round/GameManager.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"
#include "round/Startup.h"
#include "round/Statistics.h"

namespace td {

// One call covers the whole round module. A component added to the module needs its own Add here,
// and a new field or operation needs its own entry in that chain.
void RegisterRoundComponents(TypeRegistry& registry) {
    // The tile counts arrive through OnCollect, an override of the board's own hook, so the sole
    // entry is the operation that stores a finished round.
    registry.Add<StatisticsKeeper>().Operation("RecordRound", &StatisticsKeeper::RecordRound);
    // Refresh tests each label, the chart and the placeholder before using it, which is why no
    // field here carries RequiredLink(). The last two fields are plain strings with defaults in
    // the class.
    registry.Add<StatisticsScreen>()
        .Field("roundsText", &StatisticsScreen::roundsText, "label showing the rounds played")
        .Field("bestText", &StatisticsScreen::bestText, "label showing the best score")
        .Field("averageText", &StatisticsScreen::averageText,
               "label showing the average score of the last 20 rounds")
        .Field("biggestGroupText", &StatisticsScreen::biggestGroupText,
               "label showing the most tiles collected by one tap")
        .Field("tilesText", &StatisticsScreen::tilesText,
               "label showing the tiles collected in all rounds")
        .Field("chart", &StatisticsScreen::chart, "chart of the last rounds' scores")
        .Field("emptyChart", &StatisticsScreen::emptyChart,
               "shown in place of the chart before the first round")
        .Field("bestScoreKey", &StatisticsScreen::bestScoreKey,
               "stored preference holding the best score")
        .Field("noneText", &StatisticsScreen::noneText, "shown for a value there is none of yet")
        .Operation("Refresh", &StatisticsScreen::Refresh);
    // Event links run both ways: TimeOver, ChangeGrid and GameOver are raised by this component,
    // while TimeBonus and ScoreBonus are ones it answers. All five are marked required; the bar,
    // label, colours and sound are not.
    registry.Add<GameScoreAndTimer>()
        .Field("TimeOver", &GameScoreAndTimer::TimeOver, RequiredLink(),
               "event raised when the time is up")
        .Field("ChangeGrid", &GameScoreAndTimer::ChangeGrid, RequiredLink(),
               "event raised every TimeBetweenMoves, with the time left")
        .Field("GameOver", &GameScoreAndTimer::GameOver, RequiredLink(),
               "event raised at the end of a lost round, with the score")
        .Field("TimeBonus", &GameScoreAndTimer::TimeBonus, RequiredLink(),
               "event it answers with TimeGainedOnTimerPowerup seconds: the time tiles' trigger")
        .Field("ScoreBonus", &GameScoreAndTimer::ScoreBonus, RequiredLink(),
               "event it answers with AdditionalScoreGainedWhenPowerup points: the score tiles' "
               "trigger")
        .Field("bar", &GameScoreAndTimer::bar, "image whose fill shows the time left")
        .Field("scoreTxt", &GameScoreAndTimer::scoreTxt, "label showing the score")
        .Field("barNormalColor", &GameScoreAndTimer::barNormalColor,
               "colour of the bar with time to spare")
        .Field("barCountdownColor", &GameScoreAndTimer::barCountdownColor,
               "colour of the bar in the countdown")
        .Field("barDangerColor", &GameScoreAndTimer::barDangerColor,
               "colour the bar flashes in after a miss")
        .Field("countdownSound", &GameScoreAndTimer::countdownSound,
               "sound of the countdown: {group, variation}")
        .Operation("AddScore", &GameScoreAndTimer::AddScore)
        .Operation("MissClicked", &GameScoreAndTimer::MissClicked)
        .Operation("VideoSuccess", &GameScoreAndTimer::VideoSuccess)
        .Operation("UpdateScore", &GameScoreAndTimer::UpdateScore)
        .Operation("Danger", &GameScoreAndTimer::Danger)
        .Operation("Finish", &GameScoreAndTimer::Finish);
    // Round control and the popup link to each other: popup is required here, and Popup's game
    // field is required in turn. VideoSuccess is also an operation of GameScoreAndTimer, so the
    // name alone does not tell which component is meant.
    registry.Add<GameManager>()
        .Field("scoreAndTimer", &GameManager::scoreAndTimer, RequiredLink(),
               "the round's score and clock")
        .Field("popup", &GameManager::popup, RequiredLink(), "the continue popup")
        .Field("game", &GameManager::game, RequiredLink(), "the board")
        .Field("loseSound", &GameManager::loseSound,
               "sound at the end of a lost round: {group, variation}")
        .Field("pausePanel", &GameManager::pausePanel,
               "the opaque panel shown over the board while the round is paused (optional)")
        .Field("pauseButton", &GameManager::pauseButton,
               "the pause control, shown only while the round is played (optional)")
        .Field("RoundLeft", &GameManager::RoundLeft,
               "event raised with the score when the player leaves the game before it reaches the "
               "menu")
        .Operation("Init", &GameManager::Init)
        .Operation("CheckGameOver", &GameManager::CheckGameOver)
        .Operation("Resume", &GameManager::Resume)
        .Operation("GameLost", &GameManager::GameLost)
        .Operation("VideoSuccess", &GameManager::VideoSuccess)
        .Operation("Pause", &GameManager::Pause)
        .Operation("Unpause", &GameManager::Unpause)
        .Operation("BackToMenu", &GameManager::BackToMenu);
    // Close is overloaded, so a bare &Popup::Close would be ambiguous; each cast picks one
    // signature. Both go in under the same name and differ by argument: none for the decline
    // control, a bool for the end of a slide-out. canClick and the popup's state are left out, as
    // they change while it runs.
    registry.Add<Popup>()
        .Field("game", &Popup::game, RequiredLink(), "round control the popup answers to")
        .Field("child", &Popup::child, "panel that slides in and out")
        .Operation("Close", static_cast<void (Popup::*)()>(&Popup::Close))
        .Operation("Close", static_cast<void (Popup::*)(bool)>(&Popup::Close))
        .Operation("CloseWithoutGameOver", &Popup::CloseWithoutGameOver)
        .Operation("WaitForVideo", &Popup::WaitForVideo)
        .Operation("VideoNotWatched", &Popup::VideoNotWatched);
    // Registered by type alone: its frame rate is a constant and its work happens in Awake.
    registry.Add<Startup>();
    // Takes its reporter from the services in Start, so there is no link to set.
    registry.Add<CrashReportingInit>();
}

} // namespace td
