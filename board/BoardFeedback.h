#pragma once
// What the player sees of a tap on the board: the screen effects of the designer data placed
// on the tiles a tap collects or misses.

#include "board/MatchMode.h"
#include "engine/anim/Effects.h"
#include "engine/ui/UI.h"

namespace td {

/// Sits on the board object beside the board component, which tells it of every collected
/// and missed tile before it raises the tap's events. It places the screen elements the
/// effects of the designer data start from (tapMarker on the tapped tile, collectMarker on
/// each collected tile in turn, so that an effect answering a power-up's event starts on that
/// tile), bursts collectBurst on each collected tile in the tile's colour, and flashes
/// missFlash over a missed tile in its shape, and flashes pressMark (small, and silent) over
/// the tile of a tap that the board took but ignored, so the player sees it arrived. Reads the
/// board and changes nothing of it; every reference is optional. Main thread only.
class BoardFeedback : public ComponentOf<BoardFeedback, BoardBehaviour> {
public:
    static constexpr const char* kTypeName = "BoardFeedback";

    // Designer data: elements of a screen canvas.
    Weak<UIRect> tapMarker;
    Weak<UIRect> collectMarker;
    Weak<Burst> collectBurst;
    Weak<Flash> missFlash;
    Weak<Flash> pressMark;

    void OnCollect(MatchCell& tile, bool tapped) override;
    void OnMiss(MatchCell& tile) override;
    void OnIgnoredTap(MatchCell& tile) override;

private:
    /// Where the tile's centre shows on the canvas of element, in that canvas's frame.
    Vec3 PointFor(const MatchCell& tile, const GameObject& element) const;
};

} // namespace td
