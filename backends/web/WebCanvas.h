#pragma once
// Draws the engine's draw lists on the page's canvas (Canvas 2D), once per shown frame.
//
// The list is packed into one flat array of floats and handed to the page in a single call,
// which reads it straight from the wasm heap (see library_tiledrift.js). The page keeps each
// sprite tinted and resampled at the size it is shown, so that nearly every draw is a plain
// copy. A frame whose list hashes the same as the last one shown is not drawn at all, and one
// that differs paints only the areas that changed: the canvas keeps its pixels between frames.

#include "backends/web/DrawPacking.h"
#include "engine/core/Scene.h"
#include "engine/ui/DrawChanges.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace td::web {

/// Main thread only. Sprites' files are named relative to the page's assets folder.
class WebCanvas {
public:
    WebCanvas();

    /// The canvas's backing store in pixels (its CSS size times the device pixel ratio).
    Vec2 OutputSize() const;
    /// Builds the scene's list for the current canvas size and draws it when it changed, or
    /// when the last drawing still missed a picture that was loading. Returns true if drawn.
    bool Present(const Scene& scene);
    /// Forces the next Present to draw everything (the page was shown again, the canvas was
    /// resized).
    void Invalidate() {
        dirty_ = true;
        shown_.clear();
    }
    /// The next Present draws whatever the list (a resize, a picture that arrived).
    bool Dirty() const { return dirty_; }
    /// The canvas point (in backing-store pixels) as a viewport point, if inside the game.
    std::optional<Vec2> ToViewport(Vec2 pixel, Vec2 viewportSize) const;

    const DrawTarget& Target() const { return target_; }
    std::int64_t FramesDrawn() const { return drawn_; }
    /// A frame was drawn with every picture it shows.
    bool ShownComplete() const { return complete_; }
    /// The canvas pixels the last drawing painted (of the whole canvas's).
    double PaintedShare() const { return paintedShare_; }

private:
    SpriteIndex sprites_;
    bool prefetch_ = true;
    DrawList list_;
    std::vector<float> packed_;
    DrawTarget target_;
    std::uint64_t shownHash_ = 0;
    bool dirty_ = true;
    bool complete_ = false;
    std::int64_t drawn_ = 0;
    std::vector<ShownItem> shown_; // the last list drawn in full (empty: paint everything)
    std::vector<ShownItem> next_;
    Color shownClear_;
    std::vector<int> areas_;
    double paintedShare_ = 0;
};

} // namespace td::web
