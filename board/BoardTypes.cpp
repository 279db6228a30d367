#include "board/BoardBuilder.h"
#include "board/BoardFeedback.h"
#include "board/GameSettings.h"
#include "board/MatchCell.h"
#include "board/MatchModeRectRectangle.h"
#include "engine/core/Scene.h"
#include "engine/data/Registry.h"
#include "engine/ui/UI.h"
#include "events/GameEvent.h"

#include <cmath>

namespace td {

namespace {

// The limits a round can really be played with. Durations stay far below what a float
// counts exactly; a board side of 64 still gives a tile a few pixels on a phone and keeps
// a collected set's points (side * side * ScoreGainedPerCell) inside a 32-bit score.
constexpr double kLongest = 3600;     // seconds
constexpr double kShortest = 0.01;    // seconds
constexpr std::int32_t kMaxSide = 64; // tiles
constexpr double kMaxPoints = 1000;   // points per tile
constexpr double kMaxBonus = 100000;  // points per score-bonus tile

/// A grid change must be over before the next one comes. Its tiles reach their place in the
/// first frame at or after MoveDuration and are entered in the grid one frame later, and the
/// next change waits TimeBetweenMoves from the frame of this one: with frames up to the
/// engine's longest, the gap must hold two of them.
std::optional<std::string> MovesFitBetweenChanges(const GameSettings& s) {
    const double room = 2.0 * double(Scene::kMaxFrameTime);
    if (double(s.TimeBetweenMoves) - double(s.MoveDuration) >= room) return std::nullopt;
    return "MoveDuration must be shorter than TimeBetweenMoves by at least " +
           FormatNumber(std::ceil(room * 100) / 100) +
           " s (two of the longest frames the game runs), found " + FormatNumber(s.MoveDuration) +
           " and " + FormatNumber(s.TimeBetweenMoves);
}

} // namespace

void RegisterBoardComponents(TypeRegistry& registry) {
    registry.AddAsset<GameSettings>()
        .Field("MaxRoundTime", &GameSettings::MaxRoundTime, InRange(1, kLongest))
        .Field("TimeBetweenMoves", &GameSettings::TimeBetweenMoves, InRange(0.1, kLongest))
        .Field("MoveDuration", &GameSettings::MoveDuration, InRange(kShortest, kLongest))
        .Field("CellGrowDuration", &GameSettings::CellGrowDuration, InRange(kShortest, 10))
        .Field("CountdownStartTime", &GameSettings::CountdownStartTime, InRange(0, kLongest))
        // 0 means power-ups never come.
        .Field("TimeWhenPowerupsCanSpawn", &GameSettings::TimeWhenPowerupsCanSpawn,
               InRange(0, kLongest))
        // At 1 every new tile is a power-up while they can come: a power-up cannot be tapped,
        // so after a few collects the board holds nothing that can be collected.
        .Field("ChanceOfPowerUp", &GameSettings::ChanceOfPowerUp, InRange(2, 1000000))
        .Field("TimeLostWhenMissclicked", &GameSettings::TimeLostWhenMissclicked,
               InRange(0, kLongest))
        .Field("TimeGainedOnTimerPowerup", &GameSettings::TimeGainedOnTimerPowerup,
               InRange(0, kLongest))
        .Field("TimeGainedOnVideoWatched", &GameSettings::TimeGainedOnVideoWatched,
               InRange(0, kLongest))
        .Field("ScoreGainedPerCell", &GameSettings::ScoreGainedPerCell, InRange(0, kMaxPoints))
        .Field("AdditionalScoreGainedWhenPowerup", &GameSettings::AdditionalScoreGainedWhenPowerup,
               InRange(0, kMaxBonus))
        .Check(MovesFitBetweenChanges);
    registry.AddAsset<GameCell>()
        .Field("sprite", &GameCell::sprite)
        .Field("type", &GameCell::type)
        .Field("color", &GameCell::color)
        .Field("trigger", &GameCell::trigger);

    registry.Add<BoardBuilder>()
        .Field("cellTemplate", &BoardBuilder::cellTemplate)
        .Field("Width", &BoardBuilder::Width, InRange(1, kMaxSide))
        .Field("Height", &BoardBuilder::Height, InRange(1, kMaxSide))
        // A negative factor mirrors the board; 0 would stack every tile on one spot.
        .Field("spacing", &BoardBuilder::spacing, InRange(-100, 100) | NotZero())
        .Field("alignment", &BoardBuilder::alignment)
        .Field("processTaps", &BoardBuilder::processTaps);
    registry.Add<BoardFeedback>()
        .Field("tapMarker", &BoardFeedback::tapMarker)
        .Field("collectMarker", &BoardFeedback::collectMarker)
        .Field("collectBurst", &BoardFeedback::collectBurst)
        .Field("missFlash", &BoardFeedback::missFlash)
        .Field("pressMark", &BoardFeedback::pressMark);
    registry.Add<MatchCell>().Field("Type", &MatchCell::Type).Field("Trigger", &MatchCell::Trigger);
    registry.Add<MatchModeRectRectangle>()
        .Field("settings", &MatchMode::settings, Required() | NotNull())
        .Field("Missclick", &MatchMode::Missclick, RequiredLink())
        .Field("AddScore", &MatchMode::AddScore, RequiredLink())
        .Field("defaultCells", &MatchMode::defaultCells, Required() | NotEmpty() | NotNull())
        .Field("powerupCells", &MatchMode::powerupCells, Required() | NotEmpty() | NotNull())
        .Operation("SetStarted", &MatchMode::SetStarted)
        .Operation("SetPause", &MatchMode::SetPause)
        .Operation("ChangeGrid", &MatchMode::ChangeGrid)
        .Operation("Reset", &MatchMode::Reset);
}

} // namespace td
