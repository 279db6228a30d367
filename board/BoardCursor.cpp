/*
 * Keeps a grid point that keys move and a frame drawn around it. TakeKey changes the point and
 * hands presses to the builder, which delivers them in its own Update; this Update hides the frame
 * or brings it back as the game's state changes.
 */
#include "board/BoardCursor.h"

#include "board/BoardBuilder.h"
#include "board/MatchMode.h"

#include <algorithm>

namespace td {

BoardBuilder* BoardCursor::Builder() const {
    return Owner().GetComponent<BoardBuilder>();
}

bool BoardCursor::Playing() const {
    const BoardBuilder* builder = Builder();
    const MatchMode* board = Owner().GetComponent<MatchMode>();
    return builder && builder->IsBuilt() && builder->processTaps && board && board->IsStarted() &&
           !board->IsPaused() && builder->Grid().Width() > 0 && builder->Grid().Height() > 0;
}

// Showing dereferences Builder() unchecked, so call Show(true) only once Playing() has held, as
// TakeKey does.
void BoardCursor::Show(bool show) {
    shown_ = show;
    UIFrame* f = frame.Get();
    if (!f) return;
    f->Owner().SetActive(show);
    UIRect* rect = f->Owner().GetComponent<UIRect>();
    if (!show || !rect) return;
    // The frame may hang anywhere in the board's plane: placed through the world.
    Vec3 at = Owner().TransformPoint(Builder()->Map().ToPosition(point_));
    if (const GameObject* parent = f->Owner().Parent()) at = parent->InverseTransformPoint(at);
    rect->anchoredPosition = {at.x, at.y};
    f->Fit(rect->size);
}

bool BoardCursor::TakeKey(GameKey key) {
    if (!Playing() || key == GameKey::Pause || key == GameKey::Back) return false;
    BoardBuilder& builder = *Builder();
    const std::int32_t width = builder.Grid().Width(), height = builder.Grid().Height();
    // The key that brings the cursor up is used for that alone: it neither moves nor taps. The
    // initial (-1, -1) is off the grid, so a 6 x 8 board starts at (3, 4).
    if (!shown_ || !builder.Grid().Contains(point_)) {
        // The first key shows the cursor where it was last, or mid-board.
        if (!builder.Grid().Contains(point_)) point_ = {width / 2, height / 2};
        Show(true);
        return true;
    }
    switch (key) {
    case GameKey::Up:
        point_.y = std::min(point_.y + 1, height - 1);
        break;
    case GameKey::Down:
        point_.y = std::max(point_.y - 1, 0);
        break;
    case GameKey::Left:
        point_.x = std::max(point_.x - 1, 0);
        break;
    case GameKey::Right:
        point_.x = std::min(point_.x + 1, width - 1);
        break;
    case GameKey::Press:
        builder.Tap(point_);
        break;
    default:
        break; // Tab has nowhere to go on the board
    }
    Show(true);
    return true;
}

void BoardCursor::Update() {
    if (!shown_) return;
    if (GetScene().Pointer().pressedThisFrame) {
        Show(false);
        return;
    }
    const MatchMode* board = Owner().GetComponent<MatchMode>();
    if (!board || !board->IsStarted()) {
        Show(false); // the round is over
        return;
    }
    // A pause only deactivates the frame; shown_ and point_ stay, so it returns on the same tile
    // when play resumes.
    if (UIFrame* f = frame.Get()) f->Owner().SetActive(Playing());
}

} // namespace td
