/*
 * Describes the menu's components to the type registry: each type is added, then its fields and
 * operations are tied to a text name, some with limits and most fields with a description. Those
 * names are separate from the C++ members they point to, so renaming a member leaves the text name
 * as it was, while changing the text name breaks data that uses it. The member functions listed
 * here are the ones events and controls can reach by name; helpers such as Menu's CountUp stay
 * private to the code.
 */
#include "engine/data/Registry.h"
#include "menus/BackgroundMusic.h"
#include "menus/BestScoreKeeper.h"
#include "menus/Menu.h"
#include "menus/Settings.h"
#include "menus/TransitionHandler.h"

namespace td {

// Field types come from the member pointers, so a field whose type changes also changes what its
// data must look like. Defaults are not given here: they stay with the member initialisers in the
// headers.
void RegisterMenuComponents(TypeRegistry& registry) {
    // The parameters of an operation have to fit the event that calls it. Show takes a bool and an
    // integer, the pair TransitionHandler raises with MainMenuShown, and KeepBestScore takes the
    // single integer raised with RoundLeft. The label, image and star fields carry no
    // RequiredLink, and Menu tests each for null before using it.
    registry.Add<Menu>()
        .Field("saveHighscore", &Menu::saveHighscore, RequiredLink(),
               "event raised after a new best score is shown")
        .Field("scoreText", &Menu::scoreText, "label showing the last round's score")
        .Field("bestText", &Menu::bestText, "label showing the best score")
        .Field("musicToggle", &Menu::musicToggle, "image of the music switch")
        .Field("musicOn", &Menu::musicOn, "picture of the switch with music on")
        .Field("musicOff", &Menu::musicOff, "picture of the switch with music off")
        .Field("star", &Menu::star, "star shown for a new best score")
        .Field("play", &Menu::play, "the play control")
        .Operation("toggleMusic", &Menu::toggleMusic)
        .Operation("ClearTexts", &Menu::ClearTexts)
        .Operation("Show", &Menu::Show)
        .Operation("KeepBestScore", &Menu::KeepBestScore);
    // RoundLeft is the one event here without RequiredLink; the handler does nothing on quitting
    // when it is unset. The lists show and toGame hold TransitionStep entries, whose members are
    // read and checked by ReadDesignerValue in TransitionHandler.cpp, so the members named in the
    // description of show have to follow that function. The first delay has the same 0 to 60
    // second range as a step's duration.
    registry.Add<TransitionHandler>()
        .Field("MainMenuShown", &TransitionHandler::MainMenuShown, RequiredLink(),
               "event raised when the menu is back, with the score")
        .Field("StartGame", &TransitionHandler::StartGame, RequiredLink(),
               "event raised when the board is in view")
        .Field("RoundLeft", &TransitionHandler::RoundLeft,
               "event raised with the score when the player leaves while the menu comes back")
        .Field("topBlue", &TransitionHandler::topBlue, "top blue bar")
        .Field("bottomBlue", &TransitionHandler::bottomBlue, "bottom blue bar")
        .Field("topMenu", &TransitionHandler::topMenu, "top menu panel")
        .Field("topMenuChild", &TransitionHandler::topMenuChild,
               "part of the top panel that comes in last")
        .Field("bottomMenu", &TransitionHandler::bottomMenu, "bottom menu panel")
        .Field("menuCanvas", &TransitionHandler::menuCanvas,
               "group of the menu that fades and locks")
        .Field("firstShowDelay", &TransitionHandler::firstShowDelay, InRange(0, 60) | Unit("s"),
               "wait before the menu first comes in")
        .Field("topMenuParked", &TransitionHandler::topMenuParked, Unit("units"),
               "place of the top panel out of view")
        .Field("topMenuChildParked", &TransitionHandler::topMenuChildParked, Unit("units"),
               "place of the top panel's last part out of view")
        .Field("bottomMenuParked", &TransitionHandler::bottomMenuParked, Unit("units"),
               "place of the bottom panel out of view")
        .Field("show", &TransitionHandler::show,
               "steps that bring the menu in: {action, element, to, size, duration, ease, sound..}")
        .Field("toGame", &TransitionHandler::toGame, "steps from the menu to the board, as in show")
        .Operation("TransitionFromMainMenuToGame", &TransitionHandler::TransitionFromMainMenuToGame)
        .Operation("TransitionFromGameToMainMenu",
                   &TransitionHandler::TransitionFromGameToMainMenu);
    // Group and variation are passed to the audio service together, so a change to one usually
    // needs a matching change to the other. A volume of 0 is accepted and still starts the sound.
    registry.Add<BackgroundMusic>()
        .Field("group", &BackgroundMusic::group, "sound group of the music")
        .Field("variation", &BackgroundMusic::variation, "variation of the music")
        .Field("volume", &BackgroundMusic::volume, InRange(0, 1), "loudness, 1 as recorded");
    // Has no fields, since its key is fixed in the code. It differs from Menu's KeepBestScore in
    // using KeepAtLeast instead of SetInt, which lets Menu still find the new best later.
    registry.Add<BestScoreKeeper>().Operation("KeepRoundScore", &BestScoreKeeper::KeepRoundScore);
    // There is no music toggle among the operations because Menu owns that switch. Refresh is
    // offered for the same reason: the music row calls it after Menu's toggleMusic, and in the
    // opposite order the label would show the state before the press.
    registry.Add<Settings>()
        .Field("musicState", &Settings::musicState, "label showing whether music plays")
        .Field("effectsState", &Settings::effectsState, "label showing whether sound effects play")
        .Field("vibrationState", &Settings::vibrationState,
               "label showing whether the game vibrates")
        .Field("motionState", &Settings::motionState, "label showing whether motion is reduced")
        .Field("vibrationRow", &Settings::vibrationRow,
               "group of the vibration row, dimmed where the device cannot vibrate")
        .Field("languageState", &Settings::languageState, "label showing the chosen language")
        .Field("languageNote", &Settings::languageNote,
               "label saying that a new language comes with the next start")
        .Field("onText", &Settings::onText, SettingsText(), "state shown for a setting that is on")
        .Field("offText", &Settings::offText, SettingsText(),
               "state shown for a setting that is off")
        .Field("unavailableText", &Settings::unavailableText, SettingsText(),
               "state shown where the device has no vibration")
        .Field("systemText", &Settings::systemText, SettingsText(),
               "language state while the system's language is used")
        .Field("restartText", &Settings::restartText, SettingsText(),
               "note while the chosen language differs from the one the game started in")
        .Field("unavailableAlpha", &Settings::unavailableAlpha, InRange(0, 1),
               "opacity of a row the device cannot use")
        .Operation("toggleEffects", &Settings::toggleEffects)
        .Operation("toggleVibration", &Settings::toggleVibration)
        .Operation("toggleReducedMotion", &Settings::toggleReducedMotion)
        .Operation("cycleLanguage", &Settings::cycleLanguage)
        .Operation("Refresh", &Settings::Refresh);
    // A duration of 0 is allowed. Neither panel nor behind is a required link: without panel the
    // layer opens and closes at once, and without behind no other group is locked.
    registry.Add<MenuPanel>()
        .Field("panel", &MenuPanel::panel, "the part that slides in and out")
        .Field("behind", &MenuPanel::behind, "menu group that takes no input while it is open")
        .Field("home", &MenuPanel::home, InRange(-100000, 100000) | Unit("units"),
               "place of the panel when open")
        .Field("parked", &MenuPanel::parked, InRange(-100000, 100000) | Unit("units"),
               "place of the panel out of view")
        .Field("duration", &MenuPanel::duration, InRange(0, 10) | Unit("s"), "time a slide takes")
        .Field("easeIn", &MenuPanel::easeIn, "easing of the slide in")
        .Field("easeOut", &MenuPanel::easeOut, "easing of the slide out")
        .Operation("Open", &MenuPanel::Open)
        .Operation("Close", &MenuPanel::Close);
    // The operation takes one bool and passes it to the owning object, so there is no field to
    // register.
    registry.Add<ActiveSwitch>().Operation("SetActive", &ActiveSwitch::SetActive);
}

} // namespace td
