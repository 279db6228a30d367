#include "app/common/Simulation.h"

#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "board/MatchModeRectRectangle.h"
#include "board/Matching.h"
#include "data/GameData.h"
#include "engine/core/Numbers.h"
#include "menus/TransitionHandler.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"
#include "services/AdsManager.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace td {

// ---- Settings overrides --------------------------------------------------------------------

namespace {

// The settings' fields and limits are the loader's, declared once with the asset type.
const TypeRegistry& Registry() {
    static const TypeRegistry registry = [] {
        TypeRegistry r;
        RegisterGameTypes(r);
        return r;
    }();
    return registry;
}

const FieldInfo* FindField(const std::string& name) {
    return Registry().FindAsset(AssetKind<GameSettings>::name)->FindField(name);
}

std::optional<double> Number(const std::string& text) {
    std::optional<double> v = ParseDouble(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::string UnknownField(const std::string& name) {
    std::string known;
    for (const auto& f : Registry().FindAsset(AssetKind<GameSettings>::name)->fields)
        known += (known.empty() ? "" : ", ") + f.name;
    return "no setting \"" + name + "\" (settings: " + known + ")";
}

/// The value as the loader would take it for the field, on a scratch asset.
std::optional<std::string> CheckValue(const FieldInfo& field, double value) {
    GameSettings scratch;
    return SetAssetField(Registry(), AssetKind<GameSettings>::name, &scratch, field.name, value);
}

std::string Shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

std::vector<std::string> SettingFieldNames() {
    std::vector<std::string> names;
    for (const auto& f : Registry().FindAsset(AssetKind<GameSettings>::name)->fields)
        names.push_back(f.name);
    return names;
}

std::optional<std::string> ParseSettingOverride(const std::string& text, SettingOverride& out) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return "\"" + text + "\" is not Name=Value";
    out.field = text.substr(0, eq);
    const FieldInfo* field = FindField(out.field);
    if (!field) return UnknownField(out.field);
    auto value = Number(text.substr(eq + 1));
    if (!value) return out.field + ": \"" + text.substr(eq + 1) + "\" is not a number";
    if (auto error = CheckValue(*field, *value)) return error;
    out.value = *value;
    return std::nullopt;
}

std::optional<std::string> ParseSettingSweep(const std::string& text,
                                             std::vector<SettingOverride>& out,
                                             std::vector<std::string>* refused) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return "\"" + text + "\" is not Name=From:To:Step";
    std::string name = text.substr(0, eq), range = text.substr(eq + 1);
    const FieldInfo* field = FindField(name);
    if (!field) return UnknownField(name);
    auto c1 = range.find(':'), c2 = c1 == std::string::npos ? c1 : range.find(':', c1 + 1);
    if (c2 == std::string::npos) return name + ": \"" + range + "\" is not From:To:Step";
    auto from = Number(range.substr(0, c1)), to = Number(range.substr(c1 + 1, c2 - c1 - 1)),
         step = Number(range.substr(c2 + 1));
    if (!from || !to || !step) return name + ": \"" + range + "\" is not From:To:Step";
    if (*step <= 0 || *to < *from)
        return name + ": a sweep goes up from From to To by a Step above 0";
    double count = std::floor((*to - *from) / *step + 1e-9) + 1;
    if (count > 1000) return name + ": a sweep of more than 1000 values";
    out.clear();
    for (int i = 0; i < int(count); ++i) {
        double v = *from + i * *step;
        v = std::round(v * 1e9) / 1e9; // 1.0 + 3 * 0.1 reads as 1.3
        if (auto error = CheckValue(*field, v)) {
            if (!refused) return error;
            refused->push_back(*error);
            continue;
        }
        out.push_back({name, v});
    }
    return std::nullopt;
}

std::optional<std::string> ApplySettingOverrides(const std::vector<SettingOverride>& overrides,
                                                 GameData& data) {
    // Checked on copies first: an override that breaks a rule leaves the data as it was.
    const char* kind = AssetKind<GameSettings>::name;
    std::vector<GameSettings> changed;
    for (const std::string& name : data.assets.Names(kind)) {
        GameSettings s = *data.Find<GameSettings>(name);
        for (const auto& o : overrides) {
            if (!FindField(o.field)) return UnknownField(o.field);
            if (auto error = SetAssetField(Registry(), kind, &s, o.field, o.value)) return error;
        }
        if (auto error = CheckAssetRules(Registry(), kind, &s)) {
            std::string given;
            for (const auto& o : overrides)
                given += " " + o.field + "=" + Shown(o.value);
            return "settings \"" + name + "\" with" + given + ": " + *error;
        }
        changed.push_back(std::move(s));
    }
    std::size_t i = 0;
    for (const std::string& name : data.assets.Names(kind))
        *data.Find<GameSettings>(name) = std::move(changed[i++]);
    return std::nullopt;
}

// ---- Groups --------------------------------------------------------------------------------

std::vector<BoardPoint> GroupAt(const BoardView& view, BoardPoint p) {
    if (!view.Contains(p) || view.At(p) == CellType::POWERUP) return {};
    // A copy: the search retypes the power-ups it takes.
    TileKinds kinds{GridShape(view.width, view.height), view.types};
    return MatchingGroup(kinds, p);
}

std::vector<Group> AllGroups(const BoardView& view) {
    std::vector<Group> groups;
    std::vector<bool> covered(view.types.size());
    for (std::int32_t y = 0; y < view.height; ++y)
        for (std::int32_t x = 0; x < view.width; ++x) {
            std::size_t i = std::size_t(y * view.width + x);
            if (covered[i] || view.types[i] == CellType::POWERUP) continue;
            Group g{{x, y}};
            for (BoardPoint q : GroupAt(view, {x, y})) {
                std::size_t j = std::size_t(q.y * view.width + q.x);
                // A power-up can join several groups; only its own colour's tiles are covered.
                if (view.types[j] != CellType::POWERUP) covered[j] = true;
                ++g.size;
                if (view.clock[j]) ++g.clocks;
            }
            groups.push_back(g);
        }
    return groups;
}

// ---- Player models -------------------------------------------------------------------------

namespace {

double Uniform(Random& random, double from, double to) {
    return from + (to - from) * double(random.NextU64() >> 11) / double(1ull << 53);
}

/// Taps any board point, a steady 3 taps a second, whether tiles glide or not.
class RandomTaps : public PlayerModel {
public:
    explicit RandomTaps(std::uint64_t seed) : random_(seed) {}
    std::optional<BoardPoint> Decide(const BoardView& view, double now) override {
        if (now < next_) return std::nullopt;
        next_ = now + 1.0 / 3;
        return BoardPoint{random_.Range(0, view.width - 1), random_.Range(0, view.height - 1)};
    }

private:
    Random random_;
    double next_ = 0;
};

/// Waits for a still board, then taps the largest group (the first one found on a tie), at
/// most 2 taps a second; never taps a group too small to collect.
class Greedy : public PlayerModel {
public:
    std::optional<BoardPoint> Decide(const BoardView& view, double now) override {
        if (view.moving || now < next_) return std::nullopt;
        auto groups = AllGroups(view);
        auto best =
            std::max_element(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.size < b.size; });
        if (best == groups.end() || best->size < 3) return std::nullopt;
        next_ = now + 0.5;
        return best->tap;
    }

private:
    double next_ = 0;
};

/// A person's pace: a reaction time drawn from 0.4 to 1.0 s once the board stands still (and
/// again after each act), never while tiles glide (a glide spoils the plan).
class PersonPaced : public PlayerModel {
protected:
    explicit PersonPaced(std::uint64_t seed) : random_(seed) {}
    bool Ready(const BoardView& view, double now) {
        if (view.moving) {
            readyAt_.reset();
            return false;
        }
        if (!readyAt_) readyAt_ = now + Uniform(random_, 0.4, 1.0);
        return now >= *readyAt_;
    }
    void Acted() { readyAt_.reset(); }

    Random random_;

private:
    std::optional<double> readyAt_;
};

/// Like a person: looks for a reaction time drawn from 0.4 to 1.0 s once the board stands
/// still (and again after each tap), never taps while tiles glide (a glide spoils the plan),
/// taps any group it can collect, and one time in ten taps a small group by mistake.
class HumanLike : public PersonPaced {
public:
    explicit HumanLike(std::uint64_t seed) : PersonPaced(seed) {}
    std::optional<BoardPoint> Decide(const BoardView& view, double now) override {
        if (!Ready(view, now)) return std::nullopt;
        Acted();
        auto groups = AllGroups(view);
        std::vector<Group> wanted;
        bool slip = random_.Range(0, 9) == 0;
        for (const Group& g : groups)
            if ((g.size >= 3) != slip) wanted.push_back(g);
        if (wanted.empty()) return std::nullopt;
        return wanted[std::size_t(random_.Range(0, std::int32_t(wanted.size()) - 1))].tap;
    }
};

/// Plays at a person's pace (a reaction time drawn from 0.4 to 1.0 s once the board stands
/// still and after each tap, never while tiles glide) and goes for the clock tiles: a group
/// that takes one comes first (the most clocks, then the largest), else the largest group.
/// Clock tiles only come while the time is low; until then it plays greedy.
class ClockSeeker : public PersonPaced {
public:
    explicit ClockSeeker(std::uint64_t seed) : PersonPaced(seed) {}
    std::optional<BoardPoint> Decide(const BoardView& view, double now) override {
        if (!Ready(view, now)) return std::nullopt;
        auto groups = AllGroups(view);
        auto better = [](const Group& a, const Group& b) {
            bool ca = a.size >= 3 && a.clocks > 0, cb = b.size >= 3 && b.clocks > 0;
            if (ca != cb) return cb;
            if (ca && a.clocks != b.clocks) return a.clocks < b.clocks;
            return a.size < b.size;
        };
        auto best = std::max_element(groups.begin(), groups.end(), better);
        if (best == groups.end() || best->size < 3) return std::nullopt;
        Acted();
        return best->tap;
    }
};

} // namespace

std::vector<std::string> PlayerModelNames() {
    return {"random", "greedy", "human", "clock"};
}

std::unique_ptr<PlayerModel> MakePlayerModel(const std::string& name, std::uint64_t seed) {
    // The model's own draws never touch the game's generator, so the board is the game's.
    std::uint64_t own = seed * 0x9E3779B97F4A7C15ull + 0x5851F42D4C957F2Dull;
    if (name == "random") return std::make_unique<RandomTaps>(own);
    if (name == "greedy") return std::make_unique<Greedy>();
    if (name == "human") return std::make_unique<HumanLike>(own);
    if (name == "clock") return std::make_unique<ClockSeeker>(own);
    return nullptr;
}

// ---- One round -----------------------------------------------------------------------------

std::vector<std::string> PowerUpKinds(const GameData& data) {
    std::vector<std::string> kinds;
    for (const std::string& name : data.assets.Names(AssetKind<GameCell>::name))
        if (data.Find<GameCell>(name)->trigger) kinds.push_back(name);
    return kinds;
}

namespace {

template <class T> T* FindInScene(Scene& scene) {
    for (auto& root : scene.Roots())
        if (auto* found = root->GetComponentInChildren<T>()) return found;
    return nullptr;
}

void ReadBoard(const MatchModeRectRectangle& board, const GameEvent* clockEvent, BoardView& view) {
    const BoardGrid<MatchCell>& grid = board.matchGrid;
    view.width = grid.Width();
    view.height = grid.Height();
    std::size_t n = std::size_t(view.width * view.height);
    view.types.assign(n, CellType::BLUE);
    view.clock.assign(n, false);
    view.moving = false;
    for (std::int32_t y = 0; y < view.height; ++y)
        for (std::int32_t x = 0; x < view.width; ++x) {
            const MatchCell* cell = grid.Get({x, y});
            std::size_t i = std::size_t(y * view.width + x);
            if (!cell) {
                view.moving = true; // a tile is on its way in
                continue;
            }
            view.types[i] = cell->Type;
            view.clock[i] = clockEvent && cell->Trigger == clockEvent;
            view.moving = view.moving || cell->IsMoving;
        }
}

} // namespace

RoundResult PlayRound(const SimulationOptions& options, const std::string& model,
                      std::uint64_t seed) {
    RoundResult result;
    result.seed = seed;
    result.model = model;
    auto player = MakePlayerModel(model, seed);
    if (!player) {
        result.error = "no player model \"" + model + "\"";
        return result;
    }
    HeadlessGame::Options gameOptions;
    gameOptions.dataFolder = options.dataFolder;
    gameOptions.seed = seed;
    gameOptions.trace = false;
    gameOptions.testAds = true; // the continue offer can be taken on any platform
    auto overrides = options.overrides;
    gameOptions.adjustData = [overrides](GameData& data) {
        return ApplySettingOverrides(overrides, data);
    };
    HeadlessGame game(gameOptions);
    game.App().checkMedia = false; // checked once, before the first round

    // Counted as the game raises its events, known by the components that raise them (set
    // once the scene is loaded; nothing the round counts is raised before).
    struct RoundEvents {
        const GameEvent *startGame = nullptr, *addScore = nullptr, *missclick = nullptr,
                        *timeOver = nullptr, *videoSuccess = nullptr, *gameOver = nullptr;
    } round;
    std::map<const GameEvent*, std::size_t> powerUpEvents;
    std::optional<double> started, lastTimeOver;
    bool over = false;
    game.onEvent = [&](const GameEvent& e, const EventPayload& payload) {
        double now = game.GetScene().Time().time;
        if (auto it = powerUpEvents.find(&e); it != powerUpEvents.end())
            ++result.powerUps[it->second];
        else if (&e == round.startGame && !started)
            started = now;
        else if (&e == round.addScore)
            ++result.collects;
        else if (&e == round.missclick)
            ++result.misses;
        else if (&e == round.timeOver)
            lastTimeOver = now;
        else if (&e == round.videoSuccess)
            result.continueUsed = true;
        else if (&e == round.gameOver && started) {
            result.score = payload.sentInt;
            over = true;
        }
    };
    if (auto error = game.Load()) {
        result.error = *error;
        return result;
    }
    const GameData& data = game.App().Data();
    auto kinds = PowerUpKinds(data);
    result.powerUps.assign(kinds.size(), 0);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        powerUpEvents[data.Find<GameCell>(kinds[i])->trigger] = i;

    Scene& scene = game.GetScene();
    // All three live as long as the scene: neither is ever destroyed during a game.
    MatchModeRectRectangle* board = FindInScene<MatchModeRectRectangle>(scene);
    Popup* popup = FindInScene<Popup>(scene);
    GameScoreAndTimer* clock = FindInScene<GameScoreAndTimer>(scene);
    auto* transitions = FindInScene<TransitionHandler>(scene);
    auto* ads = FindInScene<AdsManager>(scene);
    if (!board || !popup || !clock || !transitions || !ads) {
        result.error = "the scene has no board, round clock, continue popup, transitions or "
                       "advertising";
        return result;
    }
    round = {transitions->StartGame, board->AddScore,   board->Missclick,
             clock->TimeOver,        ads->VideoSuccess, clock->GameOver};
    // The tiles whose trigger the round clock answers with time.
    const GameEvent* clockEvent = clock->TimeBonus;
    Random choices(seed ^ 0xC0FFEEull);
    BoardView view;
    ScriptStep tap{0, "tap", {"", ""}};
    const auto& tapCommand = game.Commands().at("tap");
    while (!over) {
        double now = scene.Time().time;
        if (now > options.timeLimit) {
            result.cutOff = true;
            result.score = clock->score;
            if (started) lastTimeOver = now;
            break;
        }
        if (!started) {
            game.Click("PlayButton"); // accepted once the menu takes presses
        } else if (popup->State() == PopupState::Shown && popup->canClick) {
            // An accepted answer takes the popup out of this state at once; one it gives back
            // (no video to show, or one closed before its reward) is answered again, as a
            // player would, instead of standing until the time limit. A refused click (the
            // watch control hidden while no video is loaded) draws again next frame.
            bool watch = Uniform(choices, 0, 1) < options.continueChance;
            game.Click(watch ? "WatchButton" : "DeclineButton");
        } else if (board->IsStarted() && !board->IsPaused()) {
            ReadBoard(*board, clockEvent, view);
            view.remainingTime = clock->roundTimer;
            if (auto p = player->Decide(view, now)) {
                tap.args[0] = std::to_string(p->x);
                tap.args[1] = std::to_string(p->y);
                if (auto error = tapCommand(game, tap)) {
                    result.error = *error;
                    break;
                }
            }
        }
        game.Step();
    }
    if (started && lastTimeOver) result.length = *lastTimeOver - *started;
    return result;
}

} // namespace td
