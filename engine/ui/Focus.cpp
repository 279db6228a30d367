/*
 * Routes game keys and keeps a focus on the buttons of the screen canvases. DispatchKey offers a
 * key to the enabled KeyReceivers first, and what they leave goes to UIFocus::OnKey, which picks
 * among the buttons ReachableButtons finds. Refresh then settles which button has the focus and
 * fits the UIFrame around it; Update repeats that while the focus shows. Boxes are compared in
 * viewport pixels, y down, the one space that canvases of different scales share. Button lists are
 * raw pointers, so they are rebuilt after a click instead of kept.
 */
#include "engine/ui/Focus.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace td {

void UIFrame::Fit(Vec2 size) {
    UIRect* rect = Owner().GetComponent<UIRect>();
    if (!rect || !Owner().GetScene()) return;
    rect->size = size;
    // Capped at half of each side, so opposite edges meet at most in the middle and the side edges
    // never get a negative height.
    const float t = std::min({thickness, size.x / 2, size.y / 2});
    // Top, bottom, left, right; the sides between the top and the bottom.
    const Vec2 centres[4] = {{0, (size.y - t) / 2},
                             {0, -(size.y - t) / 2},
                             {-(size.x - t) / 2, 0},
                             {(size.x - t) / 2, 0}};
    // The sides leave out the corners, so a translucent colour is not drawn twice there. For a
    // size of 200 x 100 and t = 8, the top edge covers y 42 to 50 and the sides, 84 high, run from
    // -42 to 42.
    const Vec2 sizes[4] = {{size.x, t}, {size.x, t}, {t, size.y - 2 * t}, {t, size.y - 2 * t}};
    for (int i = 0; i < 4; ++i) {
        GameObject* edge = edges_[i].Get();
        if (!edge) {
            edge = &Owner().GetScene()->CreateObject("Edge", &Owner());
            edge->AddComponent<UIRect>();
            // An edge that received presses would be the topmost hit for CollectHits and would
            // hide the control beneath it from presses and from ReachableButtons.
            edge->AddComponent<UIImage>().raycastTarget = false;
            edges_[i] = edge;
        }
        UIRect* edgeRect = edge->GetComponent<UIRect>();
        edgeRect->anchoredPosition = centres[i];
        edgeRect->size = sizes[i];
        edge->GetComponent<UIImage>()->color = color;
    }
}

namespace {

// Looks at the root's canvas only, the same rule by which CollectScreenLayers decides what is a
// screen.
const Canvas* ScreenCanvasOf(const GameObject& o) {
    const GameObject* root = &o;
    while (root->Parent())
        root = root->Parent();
    const Canvas* canvas = root->GetComponent<Canvas>();
    return canvas && canvas->mode == CanvasMode::Screen ? canvas : nullptr;
}

/// A control's box in viewport pixels.
struct Box {
    Vec2 min, max;
    Vec2 Centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

std::optional<Box> ViewportBox(const UIButton& button, Vec2 viewportSize) {
    const GameObject& o = button.Owner();
    const UIRect* rect = o.GetComponent<UIRect>();
    const Canvas* canvas = ScreenCanvasOf(o);
    if (!rect || !canvas) return std::nullopt;
    Vec2 lo = rect->Min(), hi = rect->Max();
    Box box{{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
            {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()}};
    // All four corners are needed: a turned element can have its extremes at any of them, and the
    // change from y up to y down swaps top and bottom.
    for (Vec2 corner : {lo, hi, Vec2{lo.x, hi.y}, Vec2{hi.x, lo.y}}) {
        Vec3 at = o.TransformPoint({corner.x, corner.y, 0});
        Vec2 pixel = CanvasToViewport(*canvas, {at.x, at.y}, viewportSize);
        box.min = {std::min(box.min.x, pixel.x), std::min(box.min.y, pixel.y)};
        box.max = {std::max(box.max.x, pixel.x), std::max(box.max.y, pixel.y)};
    }
    return box;
}

// An inactive object ends the descent, so its whole subtree is left out.
void CollectButtons(GameObject& o, std::vector<UIButton*>& out) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return;
    if (auto* button = o.GetComponent<UIButton>()) out.push_back(button);
    for (auto& child : o.Children())
        CollectButtons(*child, out);
}

} // namespace

std::vector<UIButton*> ReachableButtons(Scene& scene) {
    std::vector<UIButton*> all;
    for (auto& root : scene.Roots())
        if (const Canvas* canvas = root->GetComponent<Canvas>();
            canvas && canvas->mode == CanvasMode::Screen)
            CollectButtons(*root, all);
    const Vec2 viewport = scene.ViewportSize();
    struct Entry {
        UIButton* button;
        Box box;
    };
    std::vector<Entry> reachable;
    for (UIButton* button : all) {
        // The same conditions UIButton::Click checks, so a listed button is one that a click would
        // run.
        if (!button->IsInteractable() || !GroupStateOf(button->Owner()).blocksRaycasts) continue;
        auto box = ViewportBox(*button, viewport);
        if (!box) continue;
        Vec2 centre = box->Centre();
        // On screen, and not under anything else that takes presses.
        if (centre.x < 0 || centre.y < 0 || centre.x > viewport.x || centre.y > viewport.y)
            continue;
        // Only the centre is probed. An image inside the button still resolves to the button,
        // because ButtonAt climbs to the parents; a panel over the centre drops it.
        if (ButtonAt(scene, centre) != button) continue;
        reachable.push_back({button, *box});
    }
    // Reading order: by focusOrder, then rows from the top (a row holds the controls whose
    // centres lie within its first control's height), each row from the left.
    std::stable_sort(reachable.begin(), reachable.end(), [](const Entry& a, const Entry& b) {
        if (a.button->focusOrder != b.button->focusOrder)
            return a.button->focusOrder < b.button->focusOrder;
        return a.box.Centre().y < b.box.Centre().y;
    });
    // Rows are cut after the sort because "in the same row" depends on the row's first control.
    // With centres at y 100, 105 and 300 and a first box ending at 140, the first two form a row
    // and are reordered by x.
    for (std::size_t start = 0; start < reachable.size();) {
        std::size_t end = start + 1;
        const Entry& first = reachable[start];
        while (end < reachable.size() &&
               reachable[end].button->focusOrder == first.button->focusOrder &&
               reachable[end].box.Centre().y <= first.box.max.y)
            ++end;
        std::stable_sort(
            reachable.begin() + std::ptrdiff_t(start), reachable.begin() + std::ptrdiff_t(end),
            [](const Entry& a, const Entry& b) { return a.box.Centre().x < b.box.Centre().x; });
        start = end;
    }
    std::vector<UIButton*> out;
    out.reserve(reachable.size());
    for (const Entry& e : reachable)
        out.push_back(e.button);
    return out;
}

namespace {

/// Walks the active objects in tree order until visit returns true.
bool WalkActive(GameObject& o, const std::function<bool(GameObject&)>& visit) {
    if (!o.ActiveSelf() || o.IsDestroyed()) return false;
    if (visit(o)) return true;
    // Indexes and rereads the size at each step, since visit may run component code that adds
    // children, which could invalidate an iterator.
    for (std::size_t i = 0; i < o.Children().size(); ++i)
        if (WalkActive(*o.Children()[i], visit)) return true;
    return false;
}

bool WalkScene(Scene& scene, const std::function<bool(GameObject&)>& visit) {
    for (std::size_t i = 0; i < scene.Roots().size(); ++i)
        if (WalkActive(*scene.Roots()[i], visit)) return true;
    return false;
}

template <class F> bool AnyReceiver(Scene& scene, F&& f) {
    return WalkScene(scene, [&](GameObject& o) {
        // By index: an answer may add components.
        for (std::size_t i = 0; i < o.Components().size(); ++i)
            if (auto* r = o.Components()[i]->As<KeyReceiver>(); r && r->Enabled() && f(*r))
                return true;
        return false;
    });
}

// The visitor overwrites focus at each object, so after a walk without a match it holds the last
// object's answer, null or disabled; the final check turns both into null.
UIFocus* FocusOf(Scene& scene) {
    UIFocus* focus = nullptr;
    WalkScene(scene, [&](GameObject& o) {
        focus = o.GetComponent<UIFocus>();
        return focus && focus->Enabled();
    });
    return focus && focus->Enabled() ? focus : nullptr;
}

/// The nearest control in the key's direction, favouring those straight ahead; none when no
/// control lies that way.
UIButton* Nearest(const std::vector<UIButton*>& reachable, const UIButton& from, GameKey key,
                  Vec2 viewport) {
    // Viewport pixels: y grows downwards.
    const Vec2 dir = key == GameKey::Up     ? Vec2{0, -1}
                     : key == GameKey::Down ? Vec2{0, 1}
                     : key == GameKey::Left ? Vec2{-1, 0}
                                            : Vec2{1, 0};
    // Read without a check: from and the candidates come from ReachableButtons, which keeps only
    // buttons that have a box.
    const Vec2 start = ViewportBox(from, viewport)->Centre();
    UIButton* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (UIButton* b : reachable) {
        if (b == &from) continue;
        Vec2 c = ViewportBox(*b, viewport)->Centre();
        Vec2 d{c.x - start.x, c.y - start.y};
        float along = d.x * dir.x + d.y * dir.y;
        // Drops what lies behind or level with the start, such as neighbours in the same row when
        // the key is Up or Down.
        if (along < 1) continue;
        float across = std::abs(d.x * dir.y - d.y * dir.x);
        // Sideways distance counts double: a control 200 ahead scores 200 and beats one 100 ahead
        // but 80 aside, which scores 260. On a tie the earlier one in reading order stays.
        float score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = b;
        }
    }
    return best;
}

} // namespace

bool KeysNavigateElsewhere(Scene& scene) {
    return AnyReceiver(scene, [](KeyReceiver& r) { return r.TakesNavigation(); });
}

UIButton* UIFocus::Focused() const {
    return shown_ && placed_ ? focused_.Get() : nullptr;
}

// focused_ is kept, so the next key brings the focus back to the same control if it can still be
// reached.
void UIFocus::Hide() {
    shown_ = placed_ = false;
    if (UIFrame* f = frame.Get()) f->Owner().SetActive(false);
}

void UIFocus::Refresh(const std::vector<UIButton*>& reachable) {
    UIFrame* f = frame.Get();
    UIButton* on = focused_.Get();
    if (on && std::find(reachable.begin(), reachable.end(), on) == reachable.end()) on = nullptr;
    if (!on && !reachable.empty()) on = reachable.front();
    // While a receiver takes the moving keys the focus is remembered but not placed, so Focused
    // gives null and OnKey neither moves nor presses.
    placed_ = on && !KeysNavigateElsewhere(GetScene());
    // With nothing reachable the old control stays remembered and regains the focus if it becomes
    // reachable again before another one takes over.
    if (on) focused_ = on;
    if (!f) return;
    f->Owner().SetActive(placed_);
    if (!placed_) return;
    const Vec2 viewport = GetScene().ViewportSize();
    const Canvas* canvas = ScreenCanvasOf(f->Owner());
    UIRect* rect = f->Owner().GetComponent<UIRect>();
    if (!canvas || !rect) return;
    Box box = *ViewportBox(*on, viewport);
    // Converted with the frame's own canvas, which may differ from the control's. The y flip makes
    // lo the upper corner, hence the abs below.
    Vec2 lo = ViewportToCanvas(*canvas, box.min, viewport);
    Vec2 hi = ViewportToCanvas(*canvas, box.max, viewport);
    // Canvas points are measured from the canvas centre, so this fits a frame whose anchor falls
    // on that centre and whose pivot is its own middle.
    rect->anchoredPosition = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2};
    f->Fit({std::abs(hi.x - lo.x) + 2 * margin, std::abs(hi.y - lo.y) + 2 * margin});
}

void UIFocus::Update() {
    if (!shown_) return;
    if (GetScene().Pointer().pressedThisFrame) {
        Hide();
        return;
    }
    // Searched anew each frame, because controls may have moved, been covered or gone since the
    // last one.
    Refresh(ReachableButtons(GetScene()));
}

void UIFocus::OnKey(GameKey key) {
    if (key == GameKey::Pause) return;
    std::vector<UIButton*> reachable = ReachableButtons(GetScene());
    // Works whether or not the focus shows, and does not make it show. The click may change the
    // screen, so the list is built again before Refresh uses it.
    if (key == GameKey::Back) {
        auto back = std::find_if(reachable.begin(), reachable.end(),
                                 [](const UIButton* b) { return b->back; });
        if (back != reachable.end()) (*back)->Click();
        if (shown_) Refresh(ReachableButtons(GetScene()));
        return;
    }
    // The first key shows where the focus is; the next ones move it or press.
    const bool wasPlaced = Focused() != nullptr && std::find(reachable.begin(), reachable.end(),
                                                             Focused()) != reachable.end();
    shown_ = true;
    if (wasPlaced) {
        UIButton* on = focused_.Get();
        auto at = std::find(reachable.begin(), reachable.end(), on) - reachable.begin();
        auto count = std::ptrdiff_t(reachable.size());
        switch (key) {
        case GameKey::Next:
            focused_ = reachable[std::size_t((at + 1) % count)];
            break;
        case GameKey::Previous:
            // Adding count keeps the remainder from going negative: from index 0 of 3, (0 + 3 - 1)
            // % 3 gives 2, the last.
            focused_ = reachable[std::size_t((at + count - 1) % count)];
            break;
        case GameKey::Press:
            on->Click();
            // The click may have hidden or removed buttons, so Refresh must not see the old list.
            reachable = ReachableButtons(GetScene());
            break;
        default:
            if (UIButton* next = Nearest(reachable, *on, key, GetScene().ViewportSize()))
                focused_ = next;
            break;
        }
    }
    Refresh(reachable);
}

void DispatchKey(Scene& scene, GameKey key) {
    // The walk stops at the first receiver that returns true; without one and without an enabled
    // UIFocus the key has no effect.
    if (AnyReceiver(scene, [key](KeyReceiver& r) { return r.TakeKey(key); })) return;
    if (UIFocus* focus = FocusOf(scene)) focus->OnKey(key);
}

} // namespace td
