/*
 * Places markers and plays effects on the tile a tap collected, missed or left ignored. Each
 * handler skips references that are unset and gets its position from PointFor.
 */
#include "board/BoardFeedback.h"

#include "board/MatchCell.h"

namespace td {

// Worked out per element, since each may hang under a different canvas; with no root canvas the
// world position is used as it is.
Vec3 BoardFeedback::PointFor(const MatchCell& tile, const GameObject& element) const {
    Vec3 world = tile.Owner().TransformPoint({});
    const Canvas* canvas = RootCanvasOf(element);
    return canvas ? CanvasPointOfWorld(GetScene(), *canvas, world) : world;
}

void BoardFeedback::OnCollect(MatchCell& tile, bool tapped) {
    if (UIRect* marker = tapMarker.Get(); marker && tapped)
        PlaceAt(*marker, PointFor(tile, marker->Owner()));
    if (UIRect* marker = collectMarker.Get()) PlaceAt(*marker, PointFor(tile, marker->Owner()));
    if (Burst* burst = collectBurst.Get())
        burst->PlayAt(PointFor(tile, burst->Owner()), tile.GetColor());
}

void BoardFeedback::OnMiss(MatchCell& tile) {
    if (UIRect* marker = tapMarker.Get()) PlaceAt(*marker, PointFor(tile, marker->Owner()));
    if (Flash* flash = missFlash.Get()) {
        const UIImage* image = tile.Image();
        // A tile without an image still flashes, with a null sprite.
        flash->PlayAt(PointFor(tile, flash->Owner()), image ? image->sprite : nullptr);
    }
}

void BoardFeedback::OnIgnoredTap(MatchCell& tile) {
    if (Flash* mark = pressMark.Get()) {
        const UIImage* image = tile.Image();
        mark->PlayAt(PointFor(tile, mark->Owner()), image ? image->sprite : nullptr);
    }
}

} // namespace td
