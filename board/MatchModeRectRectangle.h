#pragma once
// The board mode the game plays: a rectangular board, tap matching and sliding lines.

#include "board/BoardGrid.h"
#include "board/MatchCell.h"
#include "board/MatchMode.h"
#include "engine/core/Weak.h"

#include <vector>

namespace td {

/// A rectangular board whose rows and columns slide. Takes over the builder's tiles in
/// InitGrid and from then on keeps matchGrid up to date; serves taps (OnClick) while a round
/// runs and slides the board on every ChangeGrid. Random draws all go through the scene's one
/// generator, in a fixed order, so a seed and a list of taps replay the same board.
class MatchModeRectRectangle : public ComponentOf<MatchModeRectRectangle, MatchMode> {
public:
    static constexpr const char* kTypeName = "MatchModeRectRectangle";

    /// The board's own grid of tiles. During a grid change it keeps the entries it had before;
    /// the change's routine writes the arrivals in the frame after the tiles reach their places.
    BoardGrid<MatchCell> matchGrid;

    void InitGrid() override;
    void ChangeGrid(float t) override;
    void Reset() override;
    /// A tap on point: collects its group of three or more, or is a miss. Ignored unless a
    /// round runs unpaused with every tile in place.
    void OnClick(BoardPoint clickedPoint) override;

    /// True while any tile of matchGrid slides.
    bool AnyTileMoving() const;

protected:
    void InitCell(MatchCell& cell) override;
    float GetCellGrowDuration() const override { return Settings().CellGrowDuration; }

private:
    const std::vector<GameCell*>& KindsToDrawFrom();
    void RecolorMatchedCells(const std::vector<BoardPoint>& connectedSet);
    void Miss(MatchCell& tile);
    /// Calls f on the other board components of this object (the effects that show a tap).
    template <class F> void TellOthers(F&& f);

    /// A tile of a grid change: where it slides from and to, and where it is entered.
    struct Glide {
        Weak<MatchCell> tile;
        MatchCell* cell; // null once tile has gone
        GameObject* object;
        const void* count; // the tile's lifetime count, for looking ahead only
        Vec3 from, to;
        BoardPoint destination;
    };
    void VerticalHorizontalGridChange();
    std::vector<BoardPoint> FindRow(BoardPoint point) const;
    std::vector<BoardPoint> FindCol(BoardPoint point) const;
    void SlideRowLeft(std::vector<BoardPoint> row, std::vector<Glide>& glides);
    void SlideRowRight(std::vector<BoardPoint> row, std::vector<Glide>& glides);
    void SlideRowUp(std::vector<BoardPoint> col, std::vector<Glide>& glides);
    void SlideRowDown(std::vector<BoardPoint> col, std::vector<Glide>& glides);
    void MoveGridLines(const std::vector<BoardPoint>& points, BoardPoint dir,
                       std::vector<Glide>& glides);
    void AddGlide(std::vector<Glide>& glides, BoardPoint start, MatchCell& cell, BoardPoint dir);
    Routine GlideTiles(std::vector<Glide> glides);
};

} // namespace td
