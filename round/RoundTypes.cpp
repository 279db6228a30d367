#include "engine/data/Registry.h"
#include "round/GameManager.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"
#include "round/Startup.h"

namespace td {

void RegisterRoundComponents(TypeRegistry& registry) {
    registry.Add<GameScoreAndTimer>()
        .Field("TimeOver", &GameScoreAndTimer::TimeOver, RequiredLink())
        .Field("ChangeGrid", &GameScoreAndTimer::ChangeGrid, RequiredLink())
        .Field("GameOver", &GameScoreAndTimer::GameOver, RequiredLink())
        .Field("bar", &GameScoreAndTimer::bar)
        .Field("scoreTxt", &GameScoreAndTimer::scoreTxt)
        .Field("barNormalColor", &GameScoreAndTimer::barNormalColor)
        .Field("barCountdownColor", &GameScoreAndTimer::barCountdownColor)
        .Field("barDangerColor", &GameScoreAndTimer::barDangerColor)
        .Field("countdownSound", &GameScoreAndTimer::countdownSound)
        .Operation("AddScore", &GameScoreAndTimer::AddScore)
        .Operation("MissClicked", &GameScoreAndTimer::MissClicked)
        .Operation("TimeCellCollected", &GameScoreAndTimer::TimeCellCollected)
        .Operation("ScoreCellCollected", &GameScoreAndTimer::ScoreCellCollected)
        .Operation("VideoSuccess", &GameScoreAndTimer::VideoSuccess)
        .Operation("UpdateScore", &GameScoreAndTimer::UpdateScore)
        .Operation("Danger", &GameScoreAndTimer::Danger)
        .Operation("Finish", &GameScoreAndTimer::Finish);
    registry.Add<GameManager>()
        .Field("scoreAndTimer", &GameManager::scoreAndTimer, RequiredLink())
        .Field("popup", &GameManager::popup, RequiredLink())
        .Field("game", &GameManager::game, RequiredLink())
        .Field("loseSound", &GameManager::loseSound)
        .Field("pausePanel", &GameManager::pausePanel)
        .Field("pauseButton", &GameManager::pauseButton)
        .Field("RoundLeft", &GameManager::RoundLeft)
        .Operation("Init", &GameManager::Init)
        .Operation("CheckGameOver", &GameManager::CheckGameOver)
        .Operation("Resume", &GameManager::Resume)
        .Operation("GameLost", &GameManager::GameLost)
        .Operation("VideoSuccess", &GameManager::VideoSuccess)
        .Operation("Pause", &GameManager::Pause)
        .Operation("Unpause", &GameManager::Unpause)
        .Operation("BackToMenu", &GameManager::BackToMenu);
    registry.Add<Popup>()
        .Field("game", &Popup::game, RequiredLink())
        .Field("child", &Popup::child)
        .Operation("Close", static_cast<void (Popup::*)()>(&Popup::Close))
        .Operation("Close", static_cast<void (Popup::*)(bool)>(&Popup::Close))
        .Operation("CloseWithoutGameOver", &Popup::CloseWithoutGameOver)
        .Operation("WaitForVideo", &Popup::WaitForVideo)
        .Operation("VideoNotWatched", &Popup::VideoNotWatched);
    registry.Add<Startup>();
    registry.Add<CrashReportingInit>();
}

} // namespace td
