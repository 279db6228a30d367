#include "engine/data/Registry.h"
#include "menus/BackgroundMusic.h"
#include "menus/BestScoreKeeper.h"
#include "menus/Menu.h"
#include "menus/TransitionHandler.h"

namespace td {

void RegisterMenuComponents(TypeRegistry& registry) {
    registry.Add<Menu>()
        .Field("saveHighscore", &Menu::saveHighscore, RequiredLink())
        .Field("scoreText", &Menu::scoreText)
        .Field("bestText", &Menu::bestText)
        .Field("musicToggle", &Menu::musicToggle)
        .Field("musicOn", &Menu::musicOn)
        .Field("musicOff", &Menu::musicOff)
        .Field("star", &Menu::star)
        .Field("play", &Menu::play)
        .Operation("toggleMusic", &Menu::toggleMusic)
        .Operation("ClearTexts", &Menu::ClearTexts)
        .Operation("Show", &Menu::Show)
        .Operation("KeepBestScore", &Menu::KeepBestScore);
    registry.Add<TransitionHandler>()
        .Field("MainMenuShown", &TransitionHandler::MainMenuShown, RequiredLink())
        .Field("StartGame", &TransitionHandler::StartGame, RequiredLink())
        .Field("RoundLeft", &TransitionHandler::RoundLeft)
        .Field("topBlue", &TransitionHandler::topBlue)
        .Field("bottomBlue", &TransitionHandler::bottomBlue)
        .Field("topMenu", &TransitionHandler::topMenu)
        .Field("topMenuChild", &TransitionHandler::topMenuChild)
        .Field("bottomMenu", &TransitionHandler::bottomMenu)
        .Field("menuCanvas", &TransitionHandler::menuCanvas)
        .Field("firstShowDelay", &TransitionHandler::firstShowDelay, InRange(0, 60))
        .Field("topMenuParked", &TransitionHandler::topMenuParked)
        .Field("topMenuChildParked", &TransitionHandler::topMenuChildParked)
        .Field("bottomMenuParked", &TransitionHandler::bottomMenuParked)
        .Field("show", &TransitionHandler::show)
        .Field("toGame", &TransitionHandler::toGame)
        .Operation("TransitionFromMainMenuToGame", &TransitionHandler::TransitionFromMainMenuToGame)
        .Operation("TransitionFromGameToMainMenu",
                   &TransitionHandler::TransitionFromGameToMainMenu);
    registry.Add<BackgroundMusic>()
        .Field("group", &BackgroundMusic::group)
        .Field("variation", &BackgroundMusic::variation)
        .Field("volume", &BackgroundMusic::volume, InRange(0, 1));
    registry.Add<BestScoreKeeper>().Operation("KeepRoundScore", &BestScoreKeeper::KeepRoundScore);
    registry.Add<ActiveSwitch>().Operation("SetActive", &ActiveSwitch::SetActive);
}

} // namespace td
