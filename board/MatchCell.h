#pragma once
// The game's tile: its colour class, whether it slides, and the event it fires when collected.

#include "board/BoardTile.h"
#include "board/GameSettings.h"
#include "engine/core/Weak.h"
#include "engine/ui/UI.h"

#include <cstdint>

namespace td {

class GameEvent;

/// A tile component on the root of a copy of the cell template, whose direct child "Sprite"
/// carries the tile's UIImage. Lives as long as its object; the board gives it its kinds.
class MatchCell : public ComponentOf<MatchCell, BoardTile> {
public:
    static constexpr const char* kTypeName = "MatchCell";

    CellType Type = CellType::BLUE;
    /// True while the tile slides in a grid change.
    bool IsMoving = false;
    /// Raised when the tile is collected; none for plain colours. Owned by the designer data.
    GameEvent* Trigger = nullptr;
    /// Grow routines running on the tile: while any runs, it shows smaller than its full size.
    int growing = 0;

    /// The UIImage of the "Sprite" child, looked up once; none (with an error line, each time
    /// it is asked) when the child or its image is missing.
    UIImage* Image();

    Color GetColor() const override;
    void SetColor(Color color) override;
    Vec2 Dimensions() const override;
    void SetAngle(float angle) override;

private:
    // A copy of a tile finds its own image, never the one of the tile it was copied from.
    struct ImageCache {
        Weak<UIImage> image;
        ImageCache() = default;
        ImageCache(const ImageCache&) {}
        ImageCache& operator=(const ImageCache&) { return *this; }
    };
    mutable ImageCache image_;
    UIImage* FindImage() const;
};

} // namespace td
