#pragma once
// Round control: starts a round and decides what happens when its time is up.

#include "board/GameSettings.h"
#include "board/MatchMode.h"
#include "platform/Scene.h"

namespace td {

class GameScoreAndTimer;

/// Starts rounds on StartGame and answers TimeOver: once per round it shows the continue
/// popup over the paused board; otherwise it plays "lose" and ends the round 0.25 s later.
/// Lives on a scene object of the game screen and drives the board and the score directly.
/// Main thread only.
class GameManager : public ComponentOf<GameManager> {
public:
    static constexpr const char* kTypeName = "GameManager";

    // Designer data
    Weak<GameScoreAndTimer> scoreAndTimer;
    /// Activating it shows the continue popup.
    Weak<GameObject> popup;
    Weak<MatchMode> game;

    /// The continue offer is still available in this round.
    bool canWatch = true;
    /// The board's settings, taken once at start.
    const GameSettings* settings = nullptr;

    void Init();
    void CheckGameOver();
    void Resume();
    void GameLost();

protected:
    void Start() override;
};

} // namespace td
