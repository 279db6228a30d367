#pragma once
// UI elements: rectangles with anchored positions, images, text labels, groups, buttons,
// canvases, and the camera that looks at the world-space canvas.
//
// Coordinates: a UI rectangle's local frame has its origin at the pivot, y up. A screen-space
// canvas measures in reference units (its rectangle is the reference resolution, centred at
// 0); the front end letterboxes it into the window. A world-space canvas is seen through the
// main camera.

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/data/Binding.h"
#include "engine/data/DesignerTraits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace td {

/// A picture known to the backend by name; owned by the loaded designer data.
struct Sprite {
    std::string name;
    std::string file; // relative to the assets folder
};
template <> struct AssetKind<Sprite> { static constexpr const char* name = "Sprite"; };

class UIRect : public ComponentOf<UIRect> {
public:
    static constexpr const char* kTypeName = "UIRect";
    /// Where in the parent rectangle (0..1 of its size) the anchored position is measured from.
    Vec2 anchor{0.5f, 0.5f};
    /// Where in this rectangle (0..1) its origin sits.
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 size{100, 100};

    /// Bottom-left and top-right corners in the local frame.
    Vec2 Min() const { return {-pivot.x * size.x, -pivot.y * size.y}; }
    Vec2 Max() const { return {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y}; }
};

enum class FillMethod { None, Horizontal };

class UIImage : public ComponentOf<UIImage> {
public:
    static constexpr const char* kTypeName = "UIImage";
    Color color{1, 1, 1, 1};
    const Sprite* sprite = nullptr; // none draws a plain rectangle of the colour
    FillMethod fillMethod = FillMethod::None;
    /// Fraction shown from the left when filled horizontally; limited to 0..1.
    float fillAmount = 1.0f;
    /// Receives presses (and so hides what lies below it from them).
    bool raycastTarget = true;

    void SetFillAmount(float f) { fillAmount = Clamp01(f); }
};

enum class TextAlign { Left, Center, Right };

/// Measures characters; the backend's font, or fixed proportions without one. Bold and regular
/// faces differ in width, so the advance depends on the face a label is drawn in.
class IFontMetrics {
public:
    virtual ~IFontMetrics() = default;
    virtual float Advance(char32_t codepoint, float fontSize, bool bold) const = 0;
    virtual float Ascent(float fontSize) const = 0;
    virtual float Descent(float fontSize) const = 0; // positive, below the baseline
};

/// Proportional stand-in for tests and the headless runner: digits and letters 0.6 em wide.
class FixedFontMetrics : public IFontMetrics {
public:
    float Advance(char32_t, float fontSize, bool) const override { return 0.6f * fontSize; }
    float Ascent(float fontSize) const override { return 0.8f * fontSize; }
    float Descent(float fontSize) const override { return 0.2f * fontSize; }
};

class UIText : public ComponentOf<UIText> {
public:
    static constexpr const char* kTypeName = "UIText";
    std::string text;
    float fontSize = 64;
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    bool bold = true;
    /// The smallest size a text too long for its rectangle shrinks to (a translation may be);
    /// 0: it keeps fontSize and may overflow.
    float minFontSize = 0;

    /// fontSize, or smaller (down to minFontSize) as far as the text needs to fit its width.
    float FittedFontSize() const;
    /// The text's width at a size, in the local frame.
    float WidthAt(float size) const;

    struct CharLayout {
        Vec2 bottomLeft;
        Vec2 topRight;
    };
    /// One entry per character (UTF-8 decoded), in the label's local frame: laid out on one
    /// line, aligned in the rectangle horizontally and centred vertically.
    std::vector<CharLayout> Layout() const;
    int CharacterCount() const;
    /// Where the baseline starts, in the local frame.
    Vec2 BaselineOrigin() const;
};

/// Alpha, interactivity and input blocking for everything below it.
class UIGroup : public ComponentOf<UIGroup> {
public:
    static constexpr const char* kTypeName = "UIGroup";
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

/// Runs its bound targets when pressed, while every group above it is interactable.
class UIButton : public ComponentOf<UIButton> {
public:
    static constexpr const char* kTypeName = "UIButton";
    Binding<> onClick;
    /// Where the keys' focus comes to it: lower first, then in reading order of the layout.
    std::int32_t focusOrder = 0;
    /// Esc or a controller's B presses it while it can be reached: the screen's way back.
    bool back = false;
    /// Pressed this way by the headless runner and tests (checks the groups like a press).
    bool Click();
    bool IsInteractable() const;
};

enum class CanvasMode { Screen, World };

class Canvas : public ComponentOf<Canvas> {
public:
    static constexpr const char* kTypeName = "Canvas";
    CanvasMode mode = CanvasMode::Screen;
    Vec2 referenceResolution{1080, 1920};
    /// Lower orders draw first.
    int sortOrder = 0;
};

/// Orthographic camera looking down -Z at the world-space canvas.
class Camera : public ComponentOf<Camera> {
public:
    static constexpr const char* kTypeName = "Camera";
    /// Half the visible height in world units.
    float orthographicSize = 5.0f;
    Color background{0.1f, 0.1f, 0.15f, 1};
    /// Factor on the sizes the designer data zooms this camera to, set by what frames the
    /// scene for its content (1: as written).
    float sizeScale = 1;

    /// The first enabled camera on an object active in the scene and not being destroyed, in
    /// tree order; null when there is none.
    static Camera* Main(const Scene& scene);
    /// A viewport pixel (origin top-left, y down) on the z = 0 plane.
    Vec3 ViewportToWorld(Vec2 pixel, Vec2 viewportSize) const;
    Vec2 WorldToViewport(Vec3 world, Vec2 viewportSize) const;
};

/// Canvas point (reference units, centred, y up) of a viewport pixel.
Vec2 ViewportToCanvas(const Canvas& canvas, Vec2 pixel, Vec2 viewportSize);

/// Effective group state of an object: alpha multiplied down the tree, flags and-ed.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject& object);

/// Where an object's own origin sits in its parent's frame: a UI rectangle by its anchors in
/// the parent rectangle, anything else by localPosition. GameObject::LocalOrigin with the
/// rectangles already at hand.
Vec3 LocalOriginOf(const GameObject& object, const UIRect* rect, const UIRect* parentRect);

/// What the screen shows, back to front: the world roots through the main camera, then the
/// screen-space canvases by sort order (tree order among equal orders). Drawing and press
/// routing both walk this one list, so what is drawn on top is what a press reaches.
struct ScreenLayers {
    /// The main camera (Camera::Main); none draws no world.
    const Camera* camera = nullptr;
    std::vector<const GameObject*> world;
    struct Screen {
        const Canvas* canvas;
        const GameObject* root;
    };
    std::vector<Screen> screens;
};
ScreenLayers CollectScreenLayers(const Scene& scene);

/// A viewport pixel of a canvas point (reference units, centred, y up).
Vec2 CanvasToViewport(const Canvas& canvas, Vec2 point, Vec2 viewportSize);

/// The button a press at that viewport point would reach (interactable or not), or null.
UIButton* ButtonAt(const Scene& scene, Vec2 viewportPosition);

/// Routes a press to the topmost screen-space element that receives presses; clicks it when it
/// is an interactable button. Installed as the scene's UI press handler.
void DispatchPress(Scene& scene, Vec2 viewportPosition);

/// UTF-8 to code points (invalid bytes become U+FFFD).
std::u32string DecodeUtf8(const std::string& text);

} // namespace td
