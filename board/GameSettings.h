#pragma once
// The round's tuning values and the tile kinds: read-only data assets owned by the loaded
// designer data. Nothing in the game writes their fields.

#include "engine/core/Math.h"
#include "engine/data/DesignerTraits.h"

#include <array>
#include <cstdint>
#include <string>

namespace td {

class GameEvent;
struct Sprite;

struct GameSettings {
    std::string name;
    float MaxRoundTime = 30;
    float TimeBetweenMoves = 1.5f;
    float MoveDuration = 0.5f;
    float CellGrowDuration = 0.2f;
    float CountdownStartTime = 5;
    float TimeWhenPowerupsCanSpawn = 20;
    std::int32_t ChanceOfPowerUp = 30;
    float TimeLostWhenMissclicked = 3;
    float TimeGainedOnTimerPowerup = 10;
    float TimeGainedOnVideoWatched = 11;
    std::int32_t ScoreGainedPerCell = 1;
    std::int32_t AdditionalScoreGainedWhenPowerup = 9;
};

/// Colour classes that matching compares; POWERUP has rules of its own.
enum class CellType : std::int32_t {
    BLUE = 0,
    ORANGE = 1,
    PINK = 2,
    YELLOW = 3,
    BLACK = 4,
    POWERUP = 5
};

const char* ToString(CellType type);

/// One tile kind.
struct GameCell {
    std::string name;
    const Sprite* sprite = nullptr;
    CellType type = CellType::BLUE;
    Color32 color{0, 0, 0, 0};
    GameEvent* trigger = nullptr;
};

template <> struct EnumNames<CellType> {
    static constexpr std::array<const char*, 6> names{"BLUE",   "ORANGE", "PINK",
                                                      "YELLOW", "BLACK",  "POWERUP"};
};
template <> struct AssetKind<GameSettings> { static constexpr const char* name = "GameSettings"; };
template <> struct AssetKind<GameCell> { static constexpr const char* name = "GameCell"; };

} // namespace td
