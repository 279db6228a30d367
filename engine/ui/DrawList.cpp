/*
 * Flattens a scene into a list of coloured quads in output pixels, in painting order.
 * BuildDrawList empties the list, works out one Projection per root kind and lets Builder walk
 * each tree depth first: world objects through the camera, then the screen canvases over them. The
 * walk hands frame, parent rectangle and alpha down from parent to child. Glyph items point by
 * index into the list's texts, so the two vectors must be filled and cleared together.
 */
#include "engine/ui/DrawList.h"

#include "engine/ui/BarChart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace td {

// Leaves target and clearColor alone; the vectors keep their capacity, so a list reused each frame
// seldom allocates.
void DrawList::Clear() {
    items.clear();
    texts.clear();
}

// Hashes field by field, so padding bytes inside an item never count. A glyph adds its run's size
// and weight rather than its run index, which says nothing about how it looks.
std::uint64_t DrawList::Hash() const {
    std::uint64_t h = kHashStart;
    h = HashBytes(h, &target, sizeof target);
    h = HashBytes(h, &clearColor, sizeof clearColor);
    for (const DrawItem& item : items) {
        h = HashBytes(h, &item.kind, sizeof item.kind);
        h = HashBytes(h, item.corners.data(), sizeof item.corners);
        if (item.kind == DrawKind::Sprite) {
            h = HashBytes(h, item.uv.data(), sizeof item.uv);
            h = HashBytes(h, &item.sprite, sizeof item.sprite);
        }
        h = HashBytes(h, &item.color, sizeof item.color);
        if (item.kind == DrawKind::Glyph) {
            h = HashBytes(h, &item.codepoint, sizeof item.codepoint);
            // Needs item.text to be a valid index; AddText ensures it by storing a run whenever it
            // added at least one glyph.
            h = HashBytes(h, &texts[item.text].fontPixels, sizeof texts[item.text].fontPixels);
            h = HashBytes(h, &texts[item.text].bold, sizeof texts[item.text].bold);
        }
    }
    return h;
}

namespace {

/// Maps a point of one root's frame (world or canvas units, y up) to output pixels (y down):
/// both the camera's view and a canvas's reference units are a scale and an offset.
struct Projection {
    // Where the frame's origin lands in the output. With offset.y 300 and scale.y 50, a point at y
    // 2 lands on row 200.
    Vec2 offset;
    Vec2 scale;
    Vec2 operator()(Vec3 p) const { return {offset.x + scale.x * p.x, offset.y - scale.y * p.y}; }
};

/// The components drawing cares about on one object: the first of each kind, as GetComponent
/// would find them.
struct Parts {
    const UIRect* rect = nullptr;
    const UIImage* image = nullptr;
    const UIText* text = nullptr;
    const UIGroup* group = nullptr;
    const BarChart* chart = nullptr;
};

Parts PartsOf(const GameObject& o) {
    Parts parts;
    for (auto& component : o.Components()) {
        const Component& c = *component;
        if (!parts.rect) parts.rect = c.As<UIRect>();
        if (!parts.image) parts.image = c.As<UIImage>();
        if (!parts.text) parts.text = c.As<UIText>();
        if (!parts.group) parts.group = c.As<UIGroup>();
        if (!parts.chart) parts.chart = c.As<BarChart>();
    }
    return parts;
}

struct Builder {
    const Scene& scene;
    const DrawTarget& target;
    DrawList& list;
    bool everything;

    // Tests the box around the corners, so a turned quad may pass while its own area lies just
    // outside. The comparisons are strict: a quad that only touches the target's edge is dropped.
    bool Visible(const DrawCorners& c) const {
        if (everything) return true;
        float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
        for (Vec2 p : c) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        Vec2 lo = target.origin, hi = target.origin + target.size;
        return maxX > lo.x && minX < hi.x && maxY > lo.y && minY < hi.y;
    }

    // Runs bottom-left, bottom-right, top-right, top-left; the uv list in AddImage relies on this
    // order. Each corner is transformed on its own, so rotation is kept.
    DrawCorners Corners(const Affine& frame, const Projection& project, Vec2 min, Vec2 max) const {
        return {project(frame.Apply({min.x, min.y, 0})), project(frame.Apply({max.x, min.y, 0})),
                project(frame.Apply({max.x, max.y, 0})), project(frame.Apply({min.x, max.y, 0}))};
    }

    void AddImage(const Affine& o, const UIRect& rect, const UIImage& image,
                  const Projection& project, float alpha) {
        Color color = image.color;
        color.a *= alpha;
        if (color.a <= 0 && !everything) return;
        Vec2 min = rect.Min(), max = rect.Max();
        float uRight = 1;
        if (image.fillMethod == FillMethod::Horizontal) {
            // The fraction cuts both the quad and its uv, so the picture is cropped from the
            // right, not squeezed: 0.25 of a 200 wide image draws its left quarter, 50 wide.
            uRight = Clamp01(image.fillAmount);
            if (uRight <= 0) return;
            max.x = min.x + (max.x - min.x) * uRight;
        }
        DrawItem item;
        item.corners = Corners(o, project, min, max);
        if (!Visible(item.corners)) return;
        item.color = color;
        if (image.sprite) {
            item.kind = DrawKind::Sprite;
            item.sprite = image.sprite;
            // v is 1 along the bottom and 0 along the top, in step with the corner order.
            item.uv = {Vec2{0, 1}, Vec2{uRight, 1}, Vec2{uRight, 0}, Vec2{0, 0}};
        } else {
            item.kind = DrawKind::Rect;
        }
        list.items.push_back(item);
    }

    void AddChart(const Affine& o, const UIRect& rect, const BarChart& chart,
                  const Projection& project, float alpha) {
        for (const BarChart::Bar& bar : chart.Bars(rect)) {
            DrawItem item;
            item.corners = Corners(o, project, bar.min, bar.max);
            item.color = bar.color;
            item.color.a *= alpha;
            if ((item.color.a <= 0 && !everything) || !Visible(item.corners)) continue;
            list.items.push_back(item);
        }
    }

    void AddText(const Affine& o, const UIText& label, const Projection& project, float alpha) {
        Color color = label.color;
        color.a *= alpha;
        if ((color.a <= 0 && !everything) || label.text.empty()) return;
        // The font size is measured by projecting an upright segment of that length, which takes
        // in every scale on the way and still works for turned text.
        Vec2 base = project(o.Apply({0, 0, 0}));
        Vec2 up = project(o.Apply({0, label.FittedFontSize(), 0}));
        float fontPixels = std::hypot(up.x - base.x, up.y - base.y);
        if (fontPixels < 0.5f) return;
        auto layout = label.Layout();
        auto codepoints = DecodeUtf8(label.text);
        DrawText run;
        run.text = label.text;
        run.fontPixels = fontPixels;
        run.bold = label.bold;
        run.color = color;
        run.firstItem = std::uint32_t(list.items.size());
        // The index this run will get if it is stored below. When every glyph is culled nothing is
        // pushed, no item refers to it, and the next label takes the same index.
        auto index = std::uint32_t(list.texts.size());
        for (std::size_t i = 0; i < layout.size() && i < codepoints.size(); ++i) {
            DrawItem item;
            item.kind = DrawKind::Glyph;
            item.corners = Corners(o, project, layout[i].bottomLeft, layout[i].topRight);
            if (!Visible(item.corners)) continue;
            item.color = color;
            item.codepoint = codepoints[i];
            item.text = index;
            list.items.push_back(item);
        }
        // Nothing else is added during the loop, so the run's glyphs are contiguous from
        // firstItem; culled ones leave no gap.
        run.itemCount = std::uint32_t(list.items.size()) - run.firstItem;
        if (run.itemCount > 0) list.texts.push_back(std::move(run));
    }

    void Visit(const GameObject& o, const Affine& parent, const UIRect* parentRect,
               const Projection& project, float alpha) {
        // Returning here drops the whole subtree. Destroyed objects are skipped even when hidden
        // ones are included.
        if ((!o.ActiveSelf() && !everything) || o.IsDestroyed()) return;
        Parts parts = PartsOf(o);
        Affine frame =
            parent.Then(LocalOriginOf(o, parts.rect, parentRect), o.localRotation, o.localScale);
        // Groups multiply down the tree: 0.5 inside 0.5 draws at 0.25. The object's own parts are
        // faded too.
        if (parts.group) alpha *= parts.group->alpha;
        // Image, chart, text, then children: later items paint over earlier ones, so this order is
        // the stacking order.
        if (parts.rect && parts.image && (parts.image->Enabled() || everything))
            AddImage(frame, *parts.rect, *parts.image, project, alpha);
        if (parts.rect && parts.chart && (parts.chart->Enabled() || everything))
            AddChart(frame, *parts.rect, *parts.chart, project, alpha);
        if (parts.text && (parts.text->Enabled() || everything))
            AddText(frame, *parts.text, project, alpha);
        // Passes this object's own rectangle, null if it has none; a grandparent's is not handed
        // through.
        for (auto& child : o.Children())
            Visit(*child, frame, parts.rect, project, alpha);
    }
};

} // namespace

void BuildDrawList(const Scene& scene, const DrawTarget& target, DrawList& list,
                   const DrawListOptions& options) {
    list.Clear();
    list.target = target;
    Builder builder{scene, target, list, options.includeHidden};
    Vec2 viewport = scene.ViewportSize();
    // Scales each axis on its own, so a target of another aspect ratio stretches the picture. The
    // viewport must not be zero in either direction.
    Vec2 toOutput{target.size.x / viewport.x, target.size.y / viewport.y};

    const ScreenLayers layers = CollectScreenLayers(scene);
    const Camera* camera = layers.camera;
    // Without a camera the world roots are left out, while the canvases below are still drawn.
    if (camera) {
        list.clearColor = camera->background;
        // Camera::WorldToViewport, then the viewport onto the target.
        Vec3 eye = camera->Owner().TransformPoint({});
        // orthographicSize is half the visible height: size 5 in a viewport 1080 high gives 108
        // pixels per unit.
        float pixelsPerUnit = viewport.y / (2 * camera->orthographicSize);
        // Puts the camera's position at the target's centre. The eye's y is added, not subtracted,
        // because output y runs down.
        Projection project{
            {target.origin.x + toOutput.x * (viewport.x / 2 - eye.x * pixelsPerUnit),
             target.origin.y + toOutput.y * (viewport.y / 2 + eye.y * pixelsPerUnit)},
            {toOutput.x * pixelsPerUnit, toOutput.y * pixelsPerUnit}};
        for (const GameObject* root : layers.world)
            builder.Visit(*root, Affine{}, nullptr, project, 1);
    }

    for (auto& [canvas, root] : layers.screens) {
        // Height alone sets the scale: a reference height of 1080 in a viewport 540 high gives
        // 0.5. Canvas coordinates start at the target's centre.
        float pixelsPerUnit = viewport.y / canvas->referenceResolution.y;
        Projection project{{target.origin.x + toOutput.x * viewport.x / 2,
                            target.origin.y + toOutput.y * viewport.y / 2},
                           {toOutput.x * pixelsPerUnit, toOutput.y * pixelsPerUnit}};
        builder.Visit(*root, Affine{}, nullptr, project, 1);
    }
}

} // namespace td
