#pragma once
// The balance simulator: plays whole rounds of the headless game with a player model and
// tells what came of each (score, length, collects, misses, power-ups taken, continue used).
//
//   Settings overrides  - "Name=Value" applied to every GameSettings asset after it is read
//   Board view          - what a model sees each frame: kinds, clock tiles, whether tiles glide
//   Player models       - random, greedy, human, clock (see MakePlayerModel)
//   PlayRound           - one round from a seed, on the calling thread
//
// One round is one HeadlessGame with its trace off; rounds on different threads share
// nothing but the read-only tables of the headless runner.

#include "board/BoardPoint.h"
#include "board/GameSettings.h"
#include "engine/core/Random.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace td {

class GameData;

// ---- Settings overrides --------------------------------------------------------------------

/// One designer override of a GameSettings field, e.g. {"ChanceOfPowerUp", 20}.
struct SettingOverride {
    std::string field;
    double value = 0;
};

/// Parses "Name=Value"; the error names the field or the value that is wrong.
std::optional<std::string> ParseSettingOverride(const std::string& text, SettingOverride& out);

/// Parses "Name=From:To:Step" into one override per value, From and To included. With
/// refused, a value outside the field's range is left out and its reason added there;
/// without, it is the error.
std::optional<std::string> ParseSettingSweep(const std::string& text,
                                             std::vector<SettingOverride>& out,
                                             std::vector<std::string>* refused = nullptr);

/// Applies the overrides to every GameSettings asset and checks the result as the loader
/// checks the file; the error says which override breaks which rule.
std::optional<std::string> ApplySettingOverrides(const std::vector<SettingOverride>& overrides,
                                                 GameData& data);

/// The GameSettings fields an override may name, in declaration order.
std::vector<std::string> SettingFieldNames();

// ---- What a model sees ---------------------------------------------------------------------

/// The board as a player sees it: row y = 0 (the bottom) first, types[y * width + x].
struct BoardView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<CellType> types;
    /// Tiles whose kind gives time when collected.
    std::vector<bool> clock;
    /// Tiles slide in a grid change: taps are ignored now.
    bool moving = false;
    float remainingTime = 0;

    CellType At(BoardPoint p) const { return types[std::size_t(p.y * width + p.x)]; }
    bool Contains(BoardPoint p) const {
        return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
    }
};

/// The group a tap on p would take, by the board's matching rules (power-ups join a group
/// they touch and take its colour); the tapped point first. Empty for a tap on a power-up.
std::vector<BoardPoint> GroupAt(const BoardView& view, BoardPoint p);

/// Every group of the board once, each with its first point as the tap that takes it.
struct Group {
    BoardPoint tap;
    std::int32_t size = 0;
    std::int32_t clocks = 0; // clock tiles it would take
};
std::vector<Group> AllGroups(const BoardView& view);

// ---- Player models -------------------------------------------------------------------------

/// A policy over the board view: each frame of a running round it may tap one point.
class PlayerModel {
public:
    virtual ~PlayerModel() = default;
    /// now: game time in seconds. The tap reaches the board in the next frame.
    virtual std::optional<BoardPoint> Decide(const BoardView& view, double now) = 0;
};

/// The model of that name (PlayerModelNames()), drawing its own choices from seed; none for
/// an unknown name.
std::unique_ptr<PlayerModel> MakePlayerModel(const std::string& name, std::uint64_t seed);
std::vector<std::string> PlayerModelNames();

// ---- One round -----------------------------------------------------------------------------

struct SimulationOptions {
    std::string dataFolder = "assets";
    std::vector<SettingOverride> overrides;
    /// Chance that the player watches the offered video when the time is up (0 to 1).
    double continueChance = 0;
    /// A round still running at this game time is cut off there (RoundResult::cutOff).
    double timeLimit = 3600;
};

struct RoundResult {
    std::uint64_t seed = 0;
    std::string model;
    std::int32_t score = 0;
    /// Game time from the round's start to its last time-out, videos included.
    double length = 0;
    std::int32_t collects = 0;
    std::int32_t misses = 0;
    /// Power-up tiles taken, one count per power-up kind of PowerUpKinds(), in that order.
    std::vector<std::int32_t> powerUps;
    bool continueUsed = false;
    /// Still running at the time limit: score and length are those at the cut.
    bool cutOff = false;
    /// Bad data, or a scene the simulator cannot play.
    std::optional<std::string> error;
};

/// The kinds with a trigger event (the power-ups), by name, as the result counts them.
std::vector<std::string> PowerUpKinds(const GameData& data);

/// Plays one round from seed with the model, from the menu to the end of the round.
RoundResult PlayRound(const SimulationOptions& options, const std::string& model,
                      std::uint64_t seed);

} // namespace td
