/*
 * Supplies what concrete boards share: the builder beside them, fallbacks for missing settings or
 * map, and the making and growing of tiles. The kind of a new tile comes from the virtual
 * InitCell.
 */
#include "board/MatchMode.h"

#include "board/BoardBuilder.h"
#include "board/MatchCell.h"

namespace td {

BoardBuilder* BoardBehaviour::Builder() const {
    return Owner().GetComponent<BoardBuilder>();
}

const GameSettings& MatchMode::Settings() const {
    static const GameSettings defaults;
    return settings ? *settings : defaults;
}

const BoardMap& MatchMode::Map() const {
    static const BoardMap unit;
    const BoardBuilder* builder = Builder();
    return builder ? builder->Map() : unit;
}

MatchCell* MatchMode::MakeNewCell(BoardPoint point) {
    BoardBuilder* builder = Builder();
    GameObject* source = builder ? builder->CellTemplate() : nullptr;
    if (!source) return nullptr;
    GameObject& tileObject = GetScene().Instantiate(*source, &Owner());
    auto* cell = tileObject.GetComponent<MatchCell>();
    if (!cell) {
        // Without this the useless copy would stay on the board as a child.
        GetScene().Destroy(tileObject);
        return nullptr;
    }
    tileObject.localScale = {1, 1, 1};
    tileObject.localPosition = builder->Map().ToPosition(point);
    InitCell(*cell);
    tileObject.SetName("-");
    return cell;
}

Routine MatchMode::MaximizeCell(MatchCell& cell) {
    // A count, not a flag, so that overlapping routines on one tile keep it above 0 until the last
    // has finished.
    ++cell.growing;
    co_await Animate(cell, GetCellGrowDuration(), [](MatchCell& tile, float t) {
        tile.Owner().localScale = {t, t, t};
    });
    // Not reached when the tile goes first; then nothing asks any more.
    --cell.growing;
}

} // namespace td
