#pragma once
// Proving a round's score by playing it again: a ranked round arrives as its recording (a round
// alone, see Recording.h) and only the score that the game's own code gives it counts.

#include "app/common/Recording.h"
#include "engine/data/DataFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace td {

struct RoundLimits {
    /// More frames than a round with one continue and its time bonuses takes at 120 frames a
    /// second: a longer recording is no round anybody played.
    std::size_t maxFrames = 120000;
    /// Two presses closer than this (real time) are faster than a person taps.
    double minPressInterval = 0.08;
    /// Frames run to bring a fresh game from its start to the round's start.
    int maxMenuFrames = 600;
};

struct RoundVerdict {
    /// The replayed score, when the round is accepted.
    std::optional<std::int32_t> score;
    /// Why the round is refused (empty when accepted): said to the player, stored nowhere.
    std::string refusal;
    /// The real time the recorded frames took, in seconds.
    double seconds = 0;
};

/// Holds the designer data of every version it accepts, read once, and replays rounds on fresh
/// games copied from a game built from it once, without reading a file. Verify may run on
/// several threads at once.
class RoundVerifier {
public:
    explicit RoundVerifier(std::string gameVersion, RoundLimits limits = {});
    ~RoundVerifier();

    /// Reads a data folder's files into memory; its hash (DataFolderHash) names it from then
    /// on. Returns the error, or none with the hash in hashOut.
    std::optional<std::string> AddDataFolder(const std::filesystem::path& folder,
                                             std::string& hashOut);
    bool Knows(const std::string& dataHash) const { return versions_.count(dataHash) != 0; }
    /// The data hashes held, in order.
    std::vector<std::string> DataHashes() const;

    /// Checks the recording's form and inputs, then replays it from seed. The score it gives
    /// is accepted only when the replay's round ends in the recording's last frame with the
    /// score the recording claims.
    RoundVerdict Verify(const Recording& round, std::uint64_t seed) const;
    /// The same on a game loaded from the version's parsed documents instead of copied from its
    /// prototype: slower, with the same verdicts; kept to compare the two.
    RoundVerdict VerifyLoaded(const Recording& round, std::uint64_t seed) const;

    /// Only the form and the inputs (no replay): the refusal, or empty.
    std::string CheckInputs(const Recording& round, double& seconds) const;

private:
    struct Version;
    RoundVerdict Replay(const Recording& round, std::uint64_t seed, bool copy) const;
    std::string gameVersion_;
    RoundLimits limits_;
    std::map<std::string, std::unique_ptr<Version>> versions_;
};

class HeadlessGame;

/// How PlayRankedRound plays: a press on a board point drawn from tapSeed every tapEvery
/// seconds, frames of about frameTime with some jitter (as a phone's frames vary), and the
/// continue offer declined (or its advert watched).
struct RoundPlay {
    std::uint64_t tapSeed = 7;
    double tapEvery = 0.35;
    double frameTime = 1.0 / 60;
    double jitter = 0.3; // a frame is frameTime times 1 +- up to this
    /// Game seconds of the round to stay idle before tapping (a slow start).
    double idleFirst = 0;
    /// Watches the continue offer's advert instead of declining it (a game with test adverts).
    bool watchContinue = false;
    /// Told of each control it clicks in the round, for another recorder of the game.
    std::function<void(const std::string&)> clicked{};
};

/// Plays one ranked round from seed on a loaded headless game that shows its menu (at its
/// start or back after earlier rounds): presses play, taps until the round ends, and returns
/// the round alone, or none with the error. For tests and the headless runner's --submit.
std::optional<Recording> PlayRankedRound(HeadlessGame& game, std::uint64_t seed,
                                         const std::string& version, const RoundPlay& play,
                                         std::string& error);

} // namespace td
