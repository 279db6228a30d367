#pragma once
// The round's tuning values and the tile kinds: read-only data assets owned by the loaded
// designer data. Nothing in the game writes their fields.

#include "engine/core/Math.h"
#include "engine/data/DesignerTraits.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// Colour classes that matching compares; POWERUP has rules of its own. The five colours and
/// POWERUP are built in; a tile kind in the designer data may name another class, which takes
/// the next free value (6, 7, ...) in the order the data first names it, for the whole run.
enum class CellType : std::int32_t {
    BLUE = 0,
    ORANGE = 1,
    PINK = 2,
    YELLOW = 3,
    BLACK = 4,
    POWERUP = 5
};

/// The class's name ("BLUE", or the name the data gave it); "?" for a value never named.
const char* ToString(CellType type);
/// The class of that name, built in or named before; nothing for another name.
std::optional<CellType> FindCellType(std::string_view name);
/// The class of that name, made if it is new. Any thread.
CellType DeclareCellType(std::string_view name);
/// The names of the classes known so far, in value order.
std::vector<std::string> CellTypeNames();

class FieldReader;
struct FieldRules;
struct FieldDescription;
/// A class by name. A tile kind's type (rules.declares) may name a new one; elsewhere the
/// name must be known.
void ReadDesignerValue(FieldReader& reader, CellType& type, const FieldRules& rules);
FieldDescription DescribeDesignerValue(const CellType& type);

/// One tile kind.
struct GameCell {
    std::string name;
    const Sprite* sprite = nullptr;
    CellType type = CellType::BLUE;
    Color32 color{0, 0, 0, 0};
    GameEvent* trigger = nullptr;
};

template <> struct AssetKind<GameSettings> { static constexpr const char* name = "GameSettings"; };
template <> struct AssetKind<GameCell> { static constexpr const char* name = "GameCell"; };

} // namespace td
