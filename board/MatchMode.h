#pragma once
// The board components: BoardBehaviour (base of board components) and MatchMode (the board
// with its settings, events and kind lists, and whether a round runs).

#include "board/GameSettings.h"
#include "events/GameEvent.h"
#include "platform/Scene.h"

#include <vector>

namespace td {

class BoardBuilder;
class MatchCell;
struct BoardPoint;

/// Links a board component to the BoardBuilder on the same object.
class BoardBehaviour : public Component {
public:
    /// Called once by the builder after it has built every tile.
    virtual void InitGrid() {}
    BoardBuilder* Builder() const;
};

class MatchMode : public BoardBehaviour {
public:
    /// Names the board in designer-data messages about a reference to it (e.g. "object X has
    /// no component MatchMode"); each concrete board has its own.
    static constexpr const char* kTypeName = "MatchMode";

    // Designer data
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

protected:
    virtual void InitCell(MatchCell& cell) { (void)cell; }
    virtual float GetCellGrowDuration() const { return 0; }

    bool started = false;
    bool paused = false;
    float timer = 0;
};

} // namespace td
