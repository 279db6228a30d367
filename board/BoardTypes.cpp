#include "board/BoardBuilder.h"
#include "board/BoardCamera.h"
#include "board/BoardCursor.h"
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
        .Field("MaxRoundTime", &GameSettings::MaxRoundTime, InRange(1, kLongest) | Unit("s"),
               "length of a round: the clock starts here, the bar shows the time left against it, "
               "a time bonus never goes above it")
        .Field("TimeBetweenMoves", &GameSettings::TimeBetweenMoves,
               InRange(0.1, kLongest) | Unit("s"),
               "time between two slides of the board while the clock runs")
        .Field("MoveDuration", &GameSettings::MoveDuration,
               InRange(kShortest, kLongest) | Unit("s"),
               "time a tile takes to slide one step; shorter than TimeBetweenMoves")
        .Field("CellGrowDuration", &GameSettings::CellGrowDuration,
               InRange(kShortest, 10) | Unit("s"), "time a collected tile takes to grow back")
        .Field("CountdownStartTime", &GameSettings::CountdownStartTime,
               InRange(0, kLongest) | Unit("s"),
               "time left below which the bar turns red and the countdown sounds")
        .Field("TimeWhenPowerupsCanSpawn", &GameSettings::TimeWhenPowerupsCanSpawn,
               InRange(0, kLongest) | Unit("s"),
               "power-ups come only while the time left is below this; 0: never")
        // At 1 every new tile is a power-up while they can come: a power-up cannot be tapped,
        // so after a few collects the board holds nothing that can be collected.
        .Field("ChanceOfPowerUp", &GameSettings::ChanceOfPowerUp,
               InRange(2, 1000000) | Unit("1 in N"),
               "once power-ups can come, a new tile is one with chance 1 in this")
        .Field("TimeLostWhenMissclicked", &GameSettings::TimeLostWhenMissclicked,
               InRange(0, kLongest) | Unit("s"), "time a miss takes off the clock")
        .Field("TimeGainedOnTimerPowerup", &GameSettings::TimeGainedOnTimerPowerup,
               InRange(0, kLongest) | Unit("s"), "time a collected time-bonus tile adds")
        .Field("TimeGainedOnVideoWatched", &GameSettings::TimeGainedOnVideoWatched,
               InRange(0, kLongest) | Unit("s"), "time a watched rewarded video adds")
        .Field("ScoreGainedPerCell", &GameSettings::ScoreGainedPerCell,
               InRange(0, kMaxPoints) | Unit("points"), "points for each tile of a collected group")
        .Field("AdditionalScoreGainedWhenPowerup", &GameSettings::AdditionalScoreGainedWhenPowerup,
               InRange(0, kMaxBonus) | Unit("points"),
               "extra points for a collected score-bonus tile")
        .Check({"MoveDuration", "TimeBetweenMoves"}, MovesFitBetweenChanges,
               "TimeBetweenMoves is at least MoveDuration + 0.67 s (two of the longest frames), "
               "so a slide is over before the next");
    registry.AddAsset<GameCell>()
        .Field("sprite", &GameCell::sprite, "picture shown on a tile of this kind")
        .Field("type", &GameCell::type, Declares(),
               "colour class that matching compares; a new name makes a new class; POWERUP "
               "joins any group it touches")
        .Field("color", &GameCell::color, "tint of the tile's picture")
        .Field("trigger", &GameCell::trigger,
               "event raised each time a tile of this kind is collected; null: none");

    registry.Add<BoardBuilder>()
        .Field("cellTemplate", &BoardBuilder::cellTemplate, "template each tile is made from")
        .Field("Width", &BoardBuilder::Width, InRange(1, kMaxSide) | Unit("tiles"),
               "columns of the board")
        .Field("Height", &BoardBuilder::Height, InRange(1, kMaxSide) | Unit("tiles"),
               "rows of the board")
        // A negative factor mirrors the board; 0 would stack every tile on one spot.
        .Field("spacing", &BoardBuilder::spacing, InRange(-100, 100) | NotZero(),
               "distance of neighbouring tiles against a tile's size; negative mirrors")
        .Field("alignment", &BoardBuilder::alignment,
               "point of the board that sits on its object: its centre or its bottom-left tile")
        .Field("processTaps", &BoardBuilder::processTaps,
               "turns presses on the board into taps of its points");
    registry.Add<BoardCursor>().Field(
        "frame", &BoardCursor::frame, RequiredLink(),
        "frame drawn around the tile the keys' cursor is on, in the board's plane");
    registry.Add<BoardCamera>()
        .Field("board", &BoardCamera::board, NotNull(), "board the camera frames")
        .Field("framedWidth", &BoardCamera::framedWidth, InRange(1, kMaxSide) | Unit("tiles"),
               "board width the camera's size and zoom sizes are written for")
        .Field("framedHeight", &BoardCamera::framedHeight, InRange(1, kMaxSide) | Unit("tiles"),
               "board height the camera's size and zoom sizes are written for");
    registry.Add<BoardFeedback>()
        .Field("tapMarker", &BoardFeedback::tapMarker,
               "element placed on the tapped tile, for effects that start there")
        .Field("collectMarker", &BoardFeedback::collectMarker,
               "element placed on a collected group, for effects that start there")
        .Field("collectBurst", &BoardFeedback::collectBurst,
               "burst played where a group is collected")
        .Field("missFlash", &BoardFeedback::missFlash, "flash played on a miss")
        .Field("pressMark", &BoardFeedback::pressMark, "small silent flash over a pressed tile");
    registry.Add<MatchCell>()
        .Field("Type", &MatchCell::Type, "colour class of the tile")
        .Field("Trigger", &MatchCell::Trigger, "event raised when the tile is collected");
    registry.Add<MatchModeRectRectangle>()
        .Field("settings", &MatchMode::settings, Required() | NotNull(), "the round's settings")
        .Field("Missclick", &MatchMode::Missclick, RequiredLink(), "event raised on a miss")
        .Field("AddScore", &MatchMode::AddScore, RequiredLink(),
               "event raised with a collected group's points")
        .Field("defaultCells", &MatchMode::defaultCells, Required() | NotEmpty() | NotNull(),
               "ordinary tile kinds, drawn with equal chance")
        .Field("powerupCells", &MatchMode::powerupCells, Required() | NotEmpty() | NotNull(),
               "power-up tile kinds, drawn with equal chance when a power-up comes")
        .Operation("SetStarted", &MatchMode::SetStarted)
        .Operation("SetPause", &MatchMode::SetPause)
        .Operation("ChangeGrid", &MatchMode::ChangeGrid)
        .Operation("Reset", &MatchMode::Reset);
}

} // namespace td
