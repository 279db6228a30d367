#pragma once
// The animated passage between the main menu and the game board.

#include "events/GameEvent.h"
#include "platform/Scene.h"
#include "platform/Tween.h"
#include "platform/UI.h"

#include <cstdint>
#include <memory>

namespace td {

/// Moves the blue bars and the menu panels, fades and locks the menu group and zooms the main
/// camera. Each transition is one sequence built here with fixed times and ends; a transition
/// started while another plays does not stop it. It ends by raising StartGame (menu gone) or
/// MainMenuShown (menu back, with the round's score). Every reference is a scene object or an
/// asset the component does not own. Main thread only.
class TransitionHandler : public ComponentOf<TransitionHandler> {
public:
    static constexpr const char* kTypeName = "TransitionHandler";

    static constexpr float kMenuCameraSize = 3.2f;
    static constexpr float kGameCameraSize = 9.6f;

    // Designer data
    GameEvent* MainMenuShown = nullptr;
    GameEvent* StartGame = nullptr;
    Weak<UIRect> topBlue;
    Weak<UIRect> bottomBlue;
    Weak<UIRect> topMenu;
    /// Hidden while the panels move and brought in last.
    Weak<UIRect> topMenuChild;
    Weak<UIRect> bottomMenu;
    Weak<UIGroup> menuCanvas;

    /// The play control: the menu goes, the camera zooms out, then StartGame.
    void TransitionFromMainMenuToGame();
    /// The answer to GameOver: the menu comes back, then MainMenuShown with the score.
    void TransitionFromGameToMainMenu(std::int32_t score);

protected:
    void Start() override;

private:
    void Init();
    Sequence& TransitionMainMenuShow(bool fromGame);
    Sequence& TransitionMainMenuHide();

    /// A move of rect, or a pause as long while it is missing.
    TweenBase& MoveTo(const Weak<UIRect>& rect, Vec2 end, float duration, Ease ease);
    TweenBase& ZoomTo(float size);
    /// Plays an "Effects" variation when the tween starts.
    void PlayOnStart(TweenBase& tween, const char* variation);
    void SetMenuInput(bool enabled);
};

} // namespace td
