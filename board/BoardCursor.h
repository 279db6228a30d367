#pragma once
// The keys' cursor on the board: the arrows or a controller's D-pad move it from tile to
// tile, and Enter, Space or A taps the tile under it.

#include "board/BoardPoint.h"
#include "engine/core/Scene.h"
#include "engine/ui/Focus.h"

namespace td {

class BoardBuilder;
class MatchMode;

/// Sits on the board object beside its BoardBuilder. While the board takes taps (a round is
/// played, not paused) it takes the moving keys and Press; a press taps its point through the
/// builder, so a tap by the cursor and a touch on the same tile are the same tap. It shows
/// from the first key and hides at the next pointer press, and when the round is over.
class BoardCursor : public ComponentOf<BoardCursor, KeyReceiver> {
public:
    static constexpr const char* kTypeName = "BoardCursor";
    /// Drawn around the tile under the cursor; a child of the board object, in its plane.
    Weak<UIFrame> frame;

    bool TakeKey(GameKey key) override;
    bool TakesNavigation() const override { return Playing(); }

    /// Where the cursor is, and whether it shows (not while the board rests under the offer
    /// or the pause).
    BoardPoint Point() const { return point_; }
    bool Shown() const { return shown_ && Playing(); }

protected:
    void Update() override;
    bool UpdateNeedsFrames() const override { return false; } // it answers keys and presses

private:
    BoardBuilder* Builder() const;
    bool Playing() const;
    void Show(bool show);

    BoardPoint point_{-1, -1};
    bool shown_ = false;
};

} // namespace td
