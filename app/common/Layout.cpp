/*
 * Walks the object tree of each screen from its root and collects the buttons and labels that
 * show, with their boxes converted from canvas units to viewport pixels. Hiding works in two ways:
 * an inactive object ends its branch, while a transparent one is only left out itself and its
 * children are still visited.
 */
#include "app/common/Headless.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace td {

using json = nlohmann::json;

json HeadlessGame::LayoutOf(const Scene& scene) {
    json controls = json::array(), texts = json::array();
    const Vec2 viewport = scene.ViewportSize();
    for (const ScreenLayers::Screen& screen : CollectScreenLayers(scene).screens) {
        // The scale comes from the height alone: a viewport 1080 high over a reference of 720
        // gives 1.5 pixels a unit.
        const float pixelsPerUnit = viewport.y / screen.canvas->referenceResolution.y;
        auto toViewport = [&](const GameObject& o, Vec2 local) {
            // Canvas points have their origin at the centre with y up. At 1.5 pixels a unit in a
            // 1920 x 1080 viewport, (100, 100) becomes (1110, 390).
            Vec3 at = o.TransformPoint({local.x, local.y, 0});
            return Vec2{at.x * pixelsPerUnit + viewport.x / 2,
                        viewport.y / 2 - at.y * pixelsPerUnit};
        };
        // The box of a local rectangle on screen; turned elements are boxed whole.
        auto box = [&](const GameObject& o, Vec2 min, Vec2 max) {
            // Two opposite corners would not do: in a square turned by 45 degrees they lie on one
            // vertical line, which would give a box without width.
            Vec2 corners[4] = {toViewport(o, min), toViewport(o, {max.x, min.y}),
                               toViewport(o, max), toViewport(o, {min.x, max.y})};
            float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
            for (const Vec2& c : corners) {
                left = std::min(left, c.x);
                right = std::max(right, c.x);
                top = std::min(top, c.y);
                bottom = std::max(bottom, c.y);
            }
            return json::array({left, top, right, bottom});
        };
        std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
            if (!o.ActiveSelf()) return;
            const GroupState group = GroupStateOf(o);
            if (group.alpha > 0.01f) {
                const auto* rect = o.GetComponent<UIRect>();
                const auto* button = o.GetComponent<UIButton>();
                // A button in a group that lets presses through is left out; one that is merely
                // disabled is listed with interactable false.
                if (rect && button && group.blocksRaycasts)
                    controls.push_back({{"name", o.Name()},
                                        {"box", box(o, rect->Min(), rect->Max())},
                                        {"interactable", button->IsInteractable()}});
                const auto* label = o.GetComponent<UIText>();
                if (label && rect && !label->text.empty() && label->color.a > 0.01f) {
                    auto layout = label->Layout();
                    // The text's box is built from its laid-out characters, not the element's
                    // rectangle, and front() needs at least one of them.
                    if (!layout.empty()) {
                        Vec2 min = layout.front().bottomLeft, max = layout.front().topRight;
                        for (const auto& c : layout) {
                            min = {std::min(min.x, c.bottomLeft.x),
                                   std::min(min.y, c.bottomLeft.y)};
                            max = {std::max(max.x, c.topRight.x), std::max(max.y, c.topRight.y)};
                        }
                        // The em as shown, as a font size is given in CSS.
                        Vec2 base = toViewport(o, {0, 0}), up = toViewport(o, {0, label->fontSize});
                        // The length over both axes keeps the em right for a turned label: size 24
                        // at 1.5 pixels a unit gives 36, whatever the angle.
                        float pixels = std::hypot(up.x - base.x, up.y - base.y);
                        texts.push_back({{"name", o.Name()},
                                         {"text", label->text},
                                         {"box", box(o, min, max)},
                                         {"pixels", pixels}});
                    }
                }
            }
            for (const auto& child : o.Children())
                walk(*child);
        };
        walk(*screen.root);
    }
    return {{"controls", std::move(controls)}, {"texts", std::move(texts)}};
}

} // namespace td
