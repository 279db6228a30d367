#pragma once
// Builds the board's tiles from the cell template once, and turns presses into board points.

#include "board/BoardGrid.h"
#include "board/BoardMap.h"
#include "board/BoardTile.h"
#include "engine/core/Scene.h"
#include "engine/data/DesignerTraits.h"

#include <array>
#include <cstdint>
#include <optional>

namespace td {

/// Where the map's origin puts the board in its object's plane.
enum class BoardAlignment {
    /// Point (0, 0) at the object's origin.
    BottomLeft,
    /// The whole board centred on the object's origin.
    Center,
};

template <> struct EnumNames<BoardAlignment> {
    static constexpr std::array<const char*, 2> names{"BottomLeft", "Center"};
};

/// Sits on the board object beside the board component (a BoardBehaviour). When it starts it
/// copies the cell template once per point into children of its object, then calls InitGrid
/// of the object's board components. While processTaps is on, a press of the pointer that lands on
/// the board calls OnClick(point) on the object's board components in the same frame. Any mouse
/// button or touch counts: the front ends deliver them all as the one pointer press.
/// The board lies in its object's XY plane, which the main camera looks at along -Z.
class BoardBuilder : public ComponentOf<BoardBuilder> {
public:
    static constexpr const char* kTypeName = "BoardBuilder";

    // Layout, from designer data
    /// Template whose root carries a BoardTile; none builds nothing.
    Weak<GameObject> cellTemplate;
    std::int32_t Width = 6;
    std::int32_t Height = 8;
    /// Pitch = the template's Dimensions times this, component-wise.
    Vec2 spacing{1, 1};
    BoardAlignment alignment = BoardAlignment::Center;
    bool processTaps = true;

    /// The tiles as built; not updated when they move later (the board component keeps its
    /// own grid). Used to tell whether a point is on the board.
    const BoardGrid<BoardTile>& Grid() const { return grid_; }
    const BoardMap& Map() const { return map_; }
    GameObject* CellTemplate() const { return cellTemplate.Get(); }
    bool IsBuilt() const { return built_; }
    /// Taps the tile at a point as a press on it would, in this frame's update (the keys'
    /// cursor); a pointer press in the same frame comes first and this one is dropped.
    void Tap(BoardPoint point) { pendingTap_ = point; }

protected:
    void Start() override;
    void Update() override;
    bool UpdateNeedsFrames() const override { return false; } // it only answers presses

private:
    void Build();
    template <class F> void ForEachBoardComponent(F&& f);

    BoardGrid<BoardTile> grid_;
    BoardMap map_;
    bool built_ = false;
    std::optional<BoardPoint> pendingTap_;
};

} // namespace td
