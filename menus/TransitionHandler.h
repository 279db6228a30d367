#pragma once
// The animated passage between the main menu and the game board.

#include "engine/anim/Tween.h"
#include "engine/core/Scene.h"
#include "engine/data/DesignerTraits.h"
#include "engine/ui/UI.h"
#include "events/GameEvent.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace td {

class FieldReader;

/// What one step of a transition does.
enum class TransitionAction {
    Move,        // slides element to `to`
    Zoom,        // zooms the main camera to `size`
    Activate,    // makes element's object active
    EnableInput, // the menu group takes presses again
    MenuAlpha,   // sets the menu group's alpha to `alpha` at once
};
template <> struct EnumNames<TransitionAction> {
    static constexpr std::array<const char*, 5> names{"move", "zoom", "activate", "enableInput",
                                                      "menuAlpha"};
};

/// The parts of the screen a transition moves.
enum class TransitionElement { TopBlue, BottomBlue, TopMenu, TopMenuChild, BottomMenu };
template <> struct EnumNames<TransitionElement> {
    static constexpr std::array<const char*, 5> names{"topBlue", "bottomBlue", "topMenu",
                                                      "topMenuChild", "bottomMenu"};
};

/// One step of a transition's timeline, as the designer data lists it. A step starts when
/// the timeline so far has played, or (withPrevious) together with the step before it; the
/// instant steps (activate, enableInput, menuAlpha) always come after what is before them.
struct TransitionStep {
    TransitionAction action = TransitionAction::Move;
    TransitionElement element = TransitionElement::TopBlue;
    bool withPrevious = false;
    Vec2 to{};
    float size = 0;
    float alpha = 0;
    float duration = 0;
    Ease ease = Ease::OutQuad;
    /// A variation of the "Effects" sounds played when the step starts; none when empty.
    std::string sound;
    /// Played instead of sound when the menu comes back after a round, unless empty.
    std::string soundAfterRound;
};
void ReadDesignerValue(FieldReader& reader, TransitionStep& step);

/// Moves the blue bars and the menu panels, fades and locks the menu group and zooms the main
/// camera, following the timelines in the designer data (show, toGame); the defaults below
/// are the shipped values. A transition started while another plays does not stop it. It
/// ends by raising StartGame (menu gone) or MainMenuShown (menu back, with the round's
/// score). Every reference is a scene object or an asset the component does not own. Main
/// thread only.
class TransitionHandler : public ComponentOf<TransitionHandler> {
public:
    static constexpr const char* kTypeName = "TransitionHandler";

    // Designer data
    GameEvent* MainMenuShown = nullptr;
    GameEvent* StartGame = nullptr;
    /// Raised, with the round's score in sentInt, when the player leaves the game while the
    /// menu comes back and before MainMenuShown has taken the score there.
    GameEvent* RoundLeft = nullptr;
    Weak<UIRect> topBlue;
    Weak<UIRect> bottomBlue;
    Weak<UIRect> topMenu;
    /// Hidden while the panels move and brought in last.
    Weak<UIRect> topMenuChild;
    Weak<UIRect> bottomMenu;
    Weak<UIGroup> menuCanvas;
    /// Real time from the start to the first show.
    float firstShowDelay = 0.5f;
    /// Where the panels wait off screen before the first show (the last panel before every
    /// show).
    Vec2 topMenuParked{-1300, 0};
    Vec2 topMenuChildParked{750, 0};
    Vec2 bottomMenuParked{1500, 0};
    /// The menu coming in: at the start and after each round.
    std::vector<TransitionStep> show = DefaultShow();
    /// The menu going and the camera pulling back for the board.
    std::vector<TransitionStep> toGame = DefaultToGame();

    /// The play control: the menu goes, the camera zooms out, then StartGame.
    void TransitionFromMainMenuToGame();
    /// The answer to GameOver: the menu comes back, then MainMenuShown with the score.
    void TransitionFromGameToMainMenu(std::int32_t score);

    static std::vector<TransitionStep> DefaultShow();
    static std::vector<TransitionStep> DefaultToGame();

protected:
    void Start() override;
    void OnApplicationQuit() override;

private:
    /// The show timeline, after the menu is made opaque and its last panel parked.
    Sequence& Show(bool afterRound);
    /// One sequence of steps; the tween of a missing element is a pause as long.
    Sequence& Build(const std::vector<TransitionStep>& steps, bool afterRound);
    Weak<UIRect> ElementRect(TransitionElement element) const;
    void SetMenuInput(bool enabled);

    /// The score of a round whose MainMenuShown is still to come.
    std::optional<std::int32_t> scoreOnItsWay_;
};

} // namespace td
