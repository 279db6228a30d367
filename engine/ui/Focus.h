#pragma once
// Play without a pointer: components that take game keys, the focus that moves between the
// controls on screen, and the frame that shows where it is.
//
// A key goes first to the components that take keys (KeyReceiver), in tree order; the first
// that takes it has it. Otherwise the focus (UIFocus) moves between the buttons a press could
// reach now, or presses the one it is on.

#include "engine/core/GameKey.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <vector>

namespace td {

/// Base of a component that answers game keys before the focus does. Lives as its object.
class KeyReceiver : public ComponentBase<KeyReceiver> {
public:
    /// Acts on the key and says so, or leaves it to the next receiver and the focus. Called
    /// in the frame's input phase, only while the component is active and enabled.
    virtual bool TakeKey(GameKey key) = 0;
    /// True while it takes the moving keys itself (a cursor on the board): the focus then
    /// neither shows nor moves.
    virtual bool TakesNavigation() const { return false; }
};

/// An empty rectangle of four plain edges, laid out on its own UIRect. Makes its edges when
/// first fitted; they take no presses.
class UIFrame : public ComponentOf<UIFrame> {
public:
    static constexpr const char* kTypeName = "UIFrame";
    float thickness = 8;
    Color color{1, 1, 1, 1};

    /// Gives the rectangle that size and lays the edges out along it.
    void Fit(Vec2 size);

private:
    Weak<GameObject> edges_[4];
};

/// The focus of keyboard and controller play, over the screen-space controls. It shows from
/// the first key a player presses and hides at the next pointer press; while it shows, it
/// follows the controls as they move and comes to the first control of a screen that
/// replaces the one it was on. Sits on an object that stays active; frame is its picture.
class UIFocus : public ComponentOf<UIFocus> {
public:
    static constexpr const char* kTypeName = "UIFocus";
    /// Drawn around the control in focus; on a screen-space canvas above the controls.
    Weak<UIFrame> frame;
    /// Room between the control's edges and the frame's.
    float margin = 12;

    /// The key the receivers left: moves the focus, presses the control in it, or (Back)
    /// presses the reachable control marked back.
    void OnKey(GameKey key);
    /// The control in focus while the focus shows; null otherwise.
    UIButton* Focused() const;

protected:
    void Update() override;
    bool UpdateNeedsFrames() const override { return false; } // it answers keys and presses

private:
    /// Follows the focused control, or the first one on screen, and places the frame.
    void Refresh(const std::vector<UIButton*>& reachable);
    void Hide();

    Weak<UIButton> focused_;
    bool shown_ = false;  // keys are in use
    bool placed_ = false; // the frame is on a control
};

/// The buttons a press could reach and click now, on screen, in focus order: their focusOrder,
/// then as they are read, row by row from the top, each row from the left.
std::vector<UIButton*> ReachableButtons(Scene& scene);

/// Whether a component that takes keys takes the moving keys now.
bool KeysNavigateElsewhere(Scene& scene);

/// Routes a key: to the first KeyReceiver that takes it, else to the scene's UIFocus.
/// Installed as the scene's key handler.
void DispatchKey(Scene& scene, GameKey key);

} // namespace td
