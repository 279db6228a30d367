/*
 * Lays out text, resolves group state and routes presses for the UI elements. CollectScreenLayers
 * sorts the roots into world and screens, back to front; ButtonAt walks those screens and keeps
 * the last element hit, which is the topmost, and DispatchPress runs that element's button. The
 * text methods build on one another: FittedFontSize picks the size, BaselineOrigin places the line
 * and Layout steps along it. The conversions between viewport, canvas and world scale by height
 * alone and flip y.
 */
#include "engine/ui/UI.h"

#include <algorithm>

namespace td {

std::u32string DecodeUtf8(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A stray continuation byte, or a sequence cut off by the end of the text, gives one
        // U+FFFD and skips a single byte.
        if (extra < 0 || i + extra >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits. For C3 A9, C3 & 1F is 3, and (3 << 6) | 29
        // (hex) gives E9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = text[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a bad sequence only the lead byte is skipped, so a valid character right behind it
        // is still decoded.
        i += ok ? extra + 1 : 1;
    }
    return out;
}

namespace {
// A label outside a scene has no services to ask, so it is measured with the fixed proportions.
const IFontMetrics& MetricsOf(const Component& c) {
    static const FixedFontMetrics fixed;
    if (c.Owner().GetScene()) return *c.GetServices().fonts;
    return fixed;
}
} // namespace

int UIText::CharacterCount() const {
    return int(DecodeUtf8(text).size());
}

float UIText::WidthAt(float size) const {
    const IFontMetrics& m = MetricsOf(*this);
    float width = 0;
    for (char32_t ch : DecodeUtf8(text))
        width += m.Advance(ch, size, bold);
    return width;
}

float UIText::FittedFontSize() const {
    if (minFontSize <= 0 || minFontSize >= fontSize) return fontSize;
    const UIRect* rect = Owner().GetComponent<UIRect>();
    if (!rect || rect->size.x <= 0) return fontSize;
    float width = WidthAt(fontSize);
    if (width <= rect->size.x) return fontSize;
    // Takes width as proportional to size: at 64 a text 400 wide in a rectangle of 300 gets 48.
    // With a minimum of 50 it stays at 50 and overflows.
    return std::max(minFontSize, fontSize * rect->size.x / width);
}

Vec2 UIText::BaselineOrigin() const {
    const IFontMetrics& m = MetricsOf(*this);
    float size = FittedFontSize();
    float width = WidthAt(size);
    const UIRect* rect = Owner().GetComponent<UIRect>();
    Vec2 min = rect ? rect->Min() : Vec2{};
    Vec2 max = rect ? rect->Max() : Vec2{};
    float x = align == TextAlign::Left    ? min.x
              : align == TextAlign::Right ? max.x - width
                                          : (min.x + max.x - width) / 2;
    float ascent = m.Ascent(size), descent = m.Descent(size);
    // Centres the whole line, not the baseline. With ascent 80 and descent 20 the baseline sits 30
    // below the middle, and the line reaches 50 to either side.
    float y = (min.y + max.y) / 2 - (ascent - descent) / 2;
    return {x, y};
}

std::vector<UIText::CharLayout> UIText::Layout() const {
    const IFontMetrics& m = MetricsOf(*this);
    Vec2 pen = BaselineOrigin();
    float size = FittedFontSize();
    float ascent = m.Ascent(size), descent = m.Descent(size);
    std::vector<CharLayout> out;
    for (char32_t ch : DecodeUtf8(text)) {
        float adv = m.Advance(ch, size, bold);
        out.push_back({{pen.x, pen.y - descent}, {pen.x + adv, pen.y + ascent}});
        pen.x += adv;
    }
    return out;
}

// Starts at the object itself, so its own group counts too; two nested groups of alpha 0.5 give
// 0.25.
GroupState GroupStateOf(const GameObject& object) {
    GroupState s;
    for (const GameObject* o = &object; o; o = o->Parent()) {
        if (auto* g = o->GetComponent<UIGroup>()) {
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
        }
    }
    return s;
}

bool UIButton::IsInteractable() const {
    return IsActiveAndEnabled() && GroupStateOf(Owner()).interactable;
}

bool UIButton::Click() {
    // A pointer press would pass through a group that does not block raycasts, so a click from
    // code is refused there as well.
    if (!IsInteractable() || !GroupStateOf(Owner()).blocksRaycasts) return false;
    onClick.Invoke();
    return true;
}

namespace {
Camera* FindCamera(const GameObject& o) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return nullptr;
    if (auto* c = o.GetComponent<Camera>(); c && c->Enabled()) return c;
    for (auto& child : o.Children())
        if (auto* c = FindCamera(*child)) return c;
    return nullptr;
}
} // namespace

Camera* Camera::Main(const Scene& scene) {
    for (auto& root : scene.Roots())
        if (auto* c = FindCamera(*root)) return c;
    return nullptr;
}

Vec3 LocalOriginOf(const GameObject& object, const UIRect* rect, const UIRect* parentRect) {
    if (!rect) return object.localPosition;
    Vec2 base{};
    // A parent 1000 wide with pivot 0.5 and an anchor at 1 gives a base of 500, its right edge;
    // without a parent rectangle the base stays at 0.
    if (parentRect)
        base = {(rect->anchor.x - parentRect->pivot.x) * parentRect->size.x,
                (rect->anchor.y - parentRect->pivot.y) * parentRect->size.y};
    return {base.x + rect->anchoredPosition.x, base.y + rect->anchoredPosition.y,
            object.localPosition.z};
}

ScreenLayers CollectScreenLayers(const Scene& scene) {
    ScreenLayers layers;
    for (auto& root : scene.Roots()) {
        auto* canvas = root->GetComponent<Canvas>();
        if (canvas && canvas->mode == CanvasMode::Screen)
            layers.screens.push_back({canvas, root.get()});
        else
            layers.world.push_back(root.get());
    }
    // Stable, so canvases of equal sortOrder keep their tree order.
    std::stable_sort(layers.screens.begin(), layers.screens.end(),
                     [](auto& a, auto& b) { return a.canvas->sortOrder < b.canvas->sortOrder; });
    layers.camera = Camera::Main(scene);
    return layers;
}

Vec3 Camera::ViewportToWorld(Vec2 pixel, Vec2 viewportSize) const {
    Vec3 pos = Owner().TransformPoint({});
    // Height sets the scale for both axes: with orthographicSize 5, the top pixel row lies 5 units
    // above the camera.
    float unitsPerPixel = 2 * orthographicSize / viewportSize.y;
    return {pos.x + (pixel.x - viewportSize.x / 2) * unitsPerPixel,
            pos.y + (viewportSize.y / 2 - pixel.y) * unitsPerPixel, 0};
}

Vec2 Camera::WorldToViewport(Vec3 world, Vec2 viewportSize) const {
    Vec3 pos = Owner().TransformPoint({});
    float pixelsPerUnit = viewportSize.y / (2 * orthographicSize);
    return {viewportSize.x / 2 + (world.x - pos.x) * pixelsPerUnit,
            viewportSize.y / 2 - (world.y - pos.y) * pixelsPerUnit};
}

Vec2 ViewportToCanvas(const Canvas& canvas, Vec2 pixel, Vec2 viewportSize) {
    float unitsPerPixel = canvas.referenceResolution.y / viewportSize.y;
    return {(pixel.x - viewportSize.x / 2) * unitsPerPixel,
            (viewportSize.y / 2 - pixel.y) * unitsPerPixel};
}

Vec2 CanvasToViewport(const Canvas& canvas, Vec2 point, Vec2 viewportSize) {
    float pixelsPerUnit = viewportSize.y / canvas.referenceResolution.y;
    return {viewportSize.x / 2 + point.x * pixelsPerUnit,
            viewportSize.y / 2 - point.y * pixelsPerUnit};
}

namespace {
// Visits parents before children and overwrites hit, so the last match, the one drawn on top,
// wins. Children are tested even where they reach outside their parent.
void CollectHits(const GameObject& o, Vec3 point, const GameObject*& hit) {
    if (!o.ActiveInHierarchy()) return;
    if (auto* rect = o.GetComponent<UIRect>()) {
        auto* image = o.GetComponent<UIImage>();
        // A button receives presses even when disabled, so it still covers what lies below it.
        bool receives = (image && image->Enabled() && image->raycastTarget) ||
                        o.GetComponent<UIButton>() != nullptr;
        if (receives && GroupStateOf(o).blocksRaycasts) {
            // Tested in the element's own frame, so turned or scaled rectangles need no special
            // case.
            Vec3 local = o.InverseTransformPoint(point);
            Vec2 min = rect->Min(), max = rect->Max();
            if (local.x >= min.x && local.x <= max.x && local.y >= min.y && local.y <= max.y)
                hit = &o;
        }
    }
    for (auto& child : o.Children())
        CollectHits(*child, point, hit);
}
} // namespace

UIButton* ButtonAt(const Scene& scene, Vec2 viewportPosition) {
    const ScreenLayers layers = CollectScreenLayers(scene);
    const GameObject* hit = nullptr;
    for (auto& [canvas, root] : layers.screens) {
        Vec2 p = ViewportToCanvas(*canvas, viewportPosition, scene.ViewportSize());
        CollectHits(*root, {p.x, p.y, 0}, hit);
    }
    // A press on an image inside a button counts for the button. A hit with no button above it
    // gives null, so a plain panel shields the buttons behind it.
    for (const GameObject* o = hit; o; o = o->Parent())
        if (auto* button = o->GetComponent<UIButton>()) return button;
    return nullptr;
}

void DispatchPress(Scene& scene, Vec2 viewportPosition) {
    if (UIButton* button = ButtonAt(scene, viewportPosition))
        if (button->IsInteractable()) button->onClick.Invoke();
}

} // namespace td
