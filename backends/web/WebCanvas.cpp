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
        dirty_ = true;
    }
    if (prefetch_) {
        // Every picture the scene may show starts loading now, the first frame's first.
        prefetch_ = false;
        BuildDrawList(scene, target_, list_);
        sprites_.Add(list_);
        DrawList everything;
        BuildDrawList(scene, target_, everything, {.includeHidden = true});
        sprites_.Add(everything);
    }
    BuildDrawList(scene, target_, list_);
    std::uint64_t hash = list_.Hash();
    if (hash == shownHash_ && !dirty_) return false;
    PackDrawList(list_, sprites_, packed_);
    int shown = td_canvas_draw(packed_.data(), int(list_.items.size()));
    complete_ = shown != 0;
    // A picture still loading is drawn once it has arrived; one the page showed at another
    // size than asked (it makes the right one when asked twice) is drawn again next frame.
    dirty_ = shown != 1;
    shownHash_ = hash;
    ++drawn_;
    return true;
}

} // namespace td::web
