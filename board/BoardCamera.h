#pragma once
// The main camera frames the board it is given, whatever its size: the camera's size and the
// zoom sizes of the designer data are set for one board, and scale with the board's extent.

#include "board/BoardBuilder.h"
#include "engine/ui/UI.h"

#include <cstdint>

namespace td {

/// Sits on the camera's object. When the scene wakes, it multiplies the camera's
/// orthographicSize by how much larger than the framed board (framedWidth x framedHeight tiles,
/// with the same tiles and spacing) the board is, along the axis where it grows most, and sets
/// the camera's sizeScale to that factor for the zooms that follow. A board no larger than the
/// framed one keeps the designer's sizes exactly, so its tiles and margins stay as they are.
/// References a board it does not own; main thread only.
class BoardCamera : public ComponentOf<BoardCamera> {
public:
    static constexpr const char* kTypeName = "BoardCamera";

    // Designer data
    Weak<BoardBuilder> board;
    std::int32_t framedWidth = 6;
    std::int32_t framedHeight = 8;

    /// The factor for a board of width x height tiles against the framed one (at least 1).
    static double Factor(const BoardBuilder& board, std::int32_t framedWidth,
                         std::int32_t framedHeight);

protected:
    void Awake() override;
};

} // namespace td
