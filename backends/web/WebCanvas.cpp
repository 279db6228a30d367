#include "backends/web/WebCanvas.h"

#include "backends/web/WebBindings.h"
#include "engine/ui/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace td::web {

WebCanvas::WebCanvas()
    : sprites_(
          [](int index, const Sprite& sprite) { td_canvas_sprite(index, sprite.file.c_str()); }) {
}

Vec2 WebCanvas::OutputSize() const {
    return {float(td_canvas_width()), float(td_canvas_height())};
}

std::optional<Vec2> WebCanvas::ToViewport(Vec2 pixel, Vec2 viewportSize) const {
    return OutputToViewport(pixel, target_, viewportSize);
}

bool WebCanvas::Present(const Scene& scene) {
    DrawTarget target = FitLetterbox(OutputSize(), scene.ViewportSize());
    if (!(target == target_)) {
        target_ = target;
        Invalidate();
    }
    BuildDrawList(scene, target_, list_);
    // The pictures a frame shows start loading as it is packed; every other picture the scene
    // may show starts once the first frame is on the screen, so they never compete with it.
    if (prefetch_ && complete_) {
        prefetch_ = false;
        DrawList everything;
        BuildDrawList(scene, target_, everything, {.includeHidden = true});
        sprites_.Add(everything);
    }
    std::uint64_t hash = list_.Hash();
    if (hash == shownHash_ && !dirty_) return false;
    PackDrawList(list_, sprites_, packed_);
    next_.clear();
    for (const DrawItem& item : list_.items) {
        ShownItem shown = ShowItem(list_, item);
        if (item.kind == DrawKind::Glyph && !shown.bounds.Empty()) {
            // As far as the page looks for a glyph's ink past its box (runtime.js, paint).
            int m = int(0.25f * float(std::max(shown.bounds.w, shown.bounds.h))) + 2;
            shown.bounds = {shown.bounds.x - m, shown.bounds.y - m, shown.bounds.w + 2 * m,
                            shown.bounds.h + 2 * m};
        }
        next_.push_back(shown);
    }
    PixelArea view{int(std::floor(target_.origin.x)), int(std::floor(target_.origin.y)),
                   int(std::ceil(target_.size.x)), int(std::ceil(target_.size.y))};
    bool all = shown_.empty() || !(list_.clearColor == shownClear_);
    areas_.clear();
    long long painted = 0;
    if (!all) {
        for (const PixelArea& a : ChangedAreas(shown_, next_)) {
            int x0 = std::max(a.x, view.x), y0 = std::max(a.y, view.y);
            int x1 = std::min(a.x + a.w, view.x + view.w),
                y1 = std::min(a.y + a.h, view.y + view.h);
            if (x1 <= x0 || y1 <= y0) continue;
            areas_.insert(areas_.end(), {x0, y0, x1 - x0, y1 - y0});
            painted += (long long)(x1 - x0) * (y1 - y0);
        }
        // Past about half the view, one pass over everything costs less than many clipped ones.
        all = painted * 2 > (long long)view.w * view.h;
    }
    int count = int(areas_.size() / 4);
    if (!all && count == 0) {
        // The same picture after all (the list's hash differs in what draws nothing).
        shownHash_ = hash;
        dirty_ = false;
        paintedShare_ = 0;
        return false;
    }
    int shown = td_canvas_draw(packed_.data(), int(list_.items.size()),
                               all ? nullptr : areas_.data(), all ? 0 : count);
    Vec2 size = OutputSize();
    paintedShare_ = all ? 1.0 : double(painted) / std::max(1.0, double(size.x) * size.y);
    complete_ = shown != 0;
    // A picture still loading is drawn once it has arrived; one the page showed at another
    // size than asked (it makes the right one when asked twice) is drawn again next frame,
    // all of it, as is everything after a frame the page could not draw as listed.
    dirty_ = shown != 1;
    shownClear_ = list_.clearColor;
    if (shown == 1)
        std::swap(shown_, next_);
    else
        shown_.clear();
    shownHash_ = hash;
    ++drawn_;
    return true;
}

} // namespace td::web
