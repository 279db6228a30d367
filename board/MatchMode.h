#pragma once
// The board components: BoardBehaviour (base of board components) and MatchMode (the board
// with its settings, events and kind lists, and whether a round runs).

#include "board/BoardPoint.h"
#include "board/GameSettings.h"
#include "engine/core/Scene.h"
#include "events/GameEvent.h"

#include <vector>

namespace td {

class BoardBuilder;
class MatchCell;
struct BoardMap;

/// Links a board component to the BoardBuilder on the same object; lives as long as that
/// object. The builder calls its hooks.
class BoardBehaviour : public ComponentBase<BoardBehaviour> {
public:
    /// Called once by the builder after it has built every tile.
    virtual void InitGrid() {}
    /// Called by the builder in the frame a press lands on point, which is on the board.
    virtual void OnClick(BoardPoint point) { (void)point; }
    /// The builder on the same object, or null.
    BoardBuilder* Builder() const;
    /// Told by the board component of each tile a tap collects, before the tile regrows with a
    /// new kind and before its trigger is raised; tapped for the tile the player tapped. For
    /// what the player sees only: an answer changes nothing of the board.
    virtual void OnCollect(MatchCell& tile, bool tapped) {
        (void)tile;
        (void)tapped;
    }
    /// Told of the tile of a missed tap, before Missclick is raised. For what the player sees
    /// only.
    virtual void OnMiss(MatchCell& tile) { (void)tile; }
    /// Told of the tile of a tap the board takes but ignores (tiles sliding, or that tile
    /// still growing back). For what the player sees only.
    virtual void OnIgnoredTap(MatchCell& tile) { (void)tile; }
};

/// The board component: holds the round's settings, the board's events and its two kind
/// lists, and whether a round runs. Sits on the board object beside the builder; its routines
/// (tiles growing, sliding) end with it. Everything runs on the main thread in frame code.
class MatchMode : public ComponentBase<MatchMode, BoardBehaviour> {
public:
    /// Names the board in designer-data messages about a reference to it (e.g. "object X has
    /// no component MatchMode"); each concrete board has its own.
    static constexpr const char* kTypeName = "MatchMode";

    // Designer data; the assets are owned by the loaded data.
    GameSettings* settings = nullptr;
    GameEvent* Missclick = nullptr;
    GameEvent* AddScore = nullptr;
    std::vector<GameCell*> defaultCells;
    std::vector<GameCell*> powerupCells;

    virtual void SetStarted(bool start) { started = start; }
    virtual void SetPause(bool pause) { paused = pause; }
    /// Answer to ChangeGrid: the remaining round time.
    virtual void ChangeGrid(float t) { timer = t; }
    virtual void Reset() {}

    bool IsStarted() const { return started; }
    bool IsPaused() const { return paused; }
    float Timer() const { return timer; }

    /// A new tile from the builder's cell template, a child of the board at the map position
    /// of point (which may lie off the board), with a new kind, named "-". Not in any grid:
    /// the caller places it. Null when the board has no builder or template.
    MatchCell* MakeNewCell(BoardPoint point);
    /// Grows cell from scale 0 to 1, linearly over GetCellGrowDuration(); run it with
    /// StartRoutine on this component. The caller sets the scale to 0 first. Ends early if
    /// the tile is destroyed.
    Routine MaximizeCell(MatchCell& cell);

protected:
    virtual void InitCell(MatchCell& cell) { (void)cell; }
    virtual float GetCellGrowDuration() const { return 0; }

    /// settings, or the values of a new asset while none is set (InitGrid reports that).
    const GameSettings& Settings() const;
    /// The builder's map; a unit map while there is no builder.
    const BoardMap& Map() const;

    bool started = false;
    bool paused = false;
    float timer = 0;
};

} // namespace td
