/*
 * Plays headless games with seeded random input and checks the game's rules after each frame. Run
 * builds one SoakGame per number; its Play loop takes a snapshot in Before, scripts the next frame
 * in ChooseInputs, steps the game and compares the outcome in Check, until enough rounds have
 * ended or a rule breaks. Hooks on the scene meanwhile record the frame times and inputs, from
 * which Fail writes a file to replay. The games share one Result, which gathers their counts and
 * failure messages.
 */
#include "soak/Soak.h"

#include "app/common/Headless.h"
#include "app/common/Recording.h"
#include "app/common/Simulation.h"
#include "board/MatchCell.h"
#include "board/MatchModeRectRectangle.h"
#include "engine/core/Random.h"
#include "menus/Menu.h"
#include "menus/Settings.h"
#include "round/GameManager.h"
#include "round/GameScoreAndTimer.h"
#include "round/Popup.h"
#include "services/AdsManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace td::soak {

namespace {

namespace fs = std::filesystem;

// Searches the root objects in order and returns the first match; null means that none of them
// holds a T, which Play treats as a failure.
template <class T> T* FindInScene(const Scene& scene) {
    for (auto& root : scene.Roots())
        if (auto* found = root->GetComponentInChildren<T>()) return found;
    return nullptr;
}

const char* PlatformName(RuntimePlatform p) {
    switch (p) {
    case RuntimePlatform::Android:
        return "android";
    case RuntimePlatform::IPhone:
        return "ios";
    default:
        return "other";
    }
}

/// Bytes the heap holds for the program, or nothing where that cannot be told (the sanitizers
/// keep their own heap).
std::optional<std::size_t> HeapInUse() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Large blocks are mapped separately and are missing from uordblks, so hblkhd is added to see
    // them too.
    struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return std::nullopt;
#endif
}

// The directory being read has a descriptor of its own, which is counted as well. That adds the
// same to each call, so comparing two counts still works. Where the folder cannot be read the
// result is 0.
std::size_t OpenFiles() {
    std::error_code error;
    std::size_t n = 0;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++n;
    return n;
}

/// One game of the soak: its set-up comes from its number alone.
class SoakGame {
public:
    SoakGame(std::uint64_t number, Result& result) : number_(number), result_(result) {
        // Set-up draws from its own generator, apart from choices_, so the number of set-up draws
        // does not shift the play. Game 0, for example, uses seed 17 here, 1 for the game itself,
        // 3 for the choices and 5 for a player model.
        Random pick(number * 7919 + 17);
        options_.dataFolder = TILEDRIFT_ASSETS;
        options_.seed = number + 1;
        const RuntimePlatform platforms[] = {RuntimePlatform::Other, RuntimePlatform::Android,
                                             RuntimePlatform::IPhone};
        options_.platform = platforms[pick.Range(0, 2)];
        options_.testAds = pick.Range(0, 3) != 0; // watched, or closed early, in most games
        // From a smooth 60 frames a second to the slowest frame the loop allows.
        const double steps[] = {1.0 / 60, 1.0 / 30, 1.0 / 30, 0.1, 0.25, 1.0 / 3};
        // Range includes both ends, so 0 to 5 covers the six entries; 1/30 stands there twice and
        // comes up twice as often as another step.
        options_.timeStep = steps[pick.Range(0, 5)];
        choices_.Seed(number * 104729 + 3);
        // Taps of the simulator's player models in most games, plain random ones in the rest.
        auto models = PlayerModelNames();
        // The upper end lies one past the last model on purpose: with three models, a draw of 3
        // leaves model_ null and the game gets random taps.
        int which = pick.Range(0, int(models.size()));
        if (which < int(models.size())) model_ = MakePlayerModel(models[which], number + 5);
    }

    /// Plays rounds until the count or the first broken invariant; false on a failure.
    bool Play(int rounds) {
        // The game lives on this stack frame. game_ and the component pointers found below point
        // into it, so they are good only until Play returns.
        HeadlessGame game(options_);
        game_ = &game;
        game.App().log.AddSink([this](const LogLine& line) {
            if (line.level == LogLevel::Error) errors_.push_back(line.text);
        });
        game.onEvent = [this](const GameEvent& e, const EventPayload&) {
            // Events can arrive while the data loads, before ads_ is found; the null test lets
            // those pass.
            if (!ads_ || &e != ads_->VideoSuccess) return;
            // A reward that comes once the offer is gone (declined meanwhile, or a second
            // advert's) is dropped by design, and counted.
            if (manager_->State() == RoundState::OfferShown && popup_->OfferStands())
                videoSucceeded_ = true;
            else
                ++result_.videosWithNoOffer;
        };
        if (auto error = game.Load()) return Fail("the shipped data does not load: " + *error);
        // From here on Fail may ask the scene for its time and frame count.
        loaded_ = true;
        Scene& scene = game.GetScene();
        // What the game was given, frame by frame, as a session recording to replay a failure.
        recording_.version = TILEDRIFT_VERSION;
        recording_.dataHash = DataHash();
        recording_.seed = options_.seed;
        recording_.testAds = options_.testAds;
        // Runs as the scene advances and gathers what ChooseInputs left for this frame. The
        // exchange resets closedEarly_, so one early close marks one frame; clicks_ is cleared
        // because a moved-from vector has no promised content.
        scene.beforeAdvance = [this](Scene& s, float elapsed) {
            Recording::Frame frame;
            frame.elapsed = elapsed;
            frame.background = s.InBackground();
            frame.closeAdvert = std::exchange(closedEarly_, false);
            frame.clicks = std::move(clicks_);
            clicks_.clear();
            recording_.frames.push_back(std::move(frame));
        };
        // The capture copies the former handler before the assignment replaces it, so presses
        // still reach the game. A press belongs to the frame pushed last.
        scene.uiPressHandler = [this, inner = scene.uiPressHandler](Scene& s, Vec2 at) {
            if (!recording_.frames.empty()) recording_.frames.back().presses.push_back(at);
            if (inner) inner(s, at);
        };
        clock_ = FindInScene<GameScoreAndTimer>(scene);
        manager_ = FindInScene<GameManager>(scene);
        popup_ = FindInScene<Popup>(scene);
        board_ = FindInScene<MatchModeRectRectangle>(scene);
        ads_ = FindInScene<AdsManager>(scene);
        if (!clock_ || !manager_ || !popup_ || !board_ || !ads_)
            return Fail("the scene lacks the clock, round control, popup, board or advertising");
        for (const auto& [panel, done] : {std::pair{"SettingsPanel", "SettingsDone"},
                                          std::pair{"StatisticsPanel", "StatisticsDone"}}) {
            const std::string name = panel;
            if (GameObject* o =
                    scene.FindFirst([&](const GameObject& g) { return g.Name() == name; }))
                if (auto* p = o->GetComponent<MenuPanel>()) panels_.push_back({p, done});
        }
        // Kept to recognise the tiles that win time: ModelTap compares their Trigger with this
        // event.
        clockEvent_ = clock_->TimeBonus;
        for (const auto* list : {&board_->defaultCells, &board_->powerupCells})
            for (const GameCell* kind : *list)
                if (kind) kinds_.insert(kind->type);

        // roundsDone_ rises only when a round ends, so without a cap a stuck game would loop for
        // ever. For two rounds the cap is 60000 frames; at 1/60 s a step, 20000 frames are about
        // 333 s.
        const std::uint64_t frameCap = std::uint64_t(rounds + 1) * 20000;
        for (std::uint64_t frame = 0; roundsDone_ < rounds; ++frame) {
            if (frame > frameCap) return Fail("the game stopped making rounds");
            Before();
            ChooseInputs();
            game.Step();
            ++result_.frames;
            if (!Check()) return false;
        }
        return true;
    }

private:
    // The state just before a step. Check sets it against the state after the step to notice
    // rounds starting or ending, points won and the popup leaving.
    struct Seen {
        bool running = false;
        bool started = false;
        std::int32_t score = 0;
        std::int32_t best = 0;
        PopupState popup = PopupState::Hidden;
        float timer = 0;
    };

    void Before() {
        seen_.running = clock_->running;
        seen_.started = board_->IsStarted();
        seen_.score = clock_->score;
        seen_.best = game_->Prefs().GetInt(kHighScoreKey);
        seen_.popup = popup_->State();
        seen_.timer = clock_->roundTimer;
        // Cleared before each step, so that in Check it means a video succeeded within this very
        // step.
        videoSucceeded_ = false;
    }

    // Queues a command for the coming frame and keeps it as a line of script text for Fail. Both
    // carry the current scene time; clicks are also noted by name for the recording.
    void Add(std::vector<ScriptStep>& steps, std::string command, std::vector<std::string> args) {
        ScriptStep step;
        step.time = game_->GetScene().Time().time;
        step.command = std::move(command);
        step.args = std::move(args);
        // Script lines count from 1, and script_ holds one entry per line, the advert note
        // included, so this is the line the command gets in the written file.
        step.line = int(script_.size()) + 1;
        if (step.command == "click") clicks_.push_back(step.args[0]);
        char time[40];
        // 17 significant digits bring a double back to exactly the same value when the script is
        // read.
        std::snprintf(time, sizeof time, "%.17g", step.time);
        std::string line = std::string(time) + " " + step.command;
        for (auto& a : step.args)
            line += " " + a;
        // Taken before the move below empties the string; OwnBytes later subtracts this memory
        // from the heap figure.
        scriptBytes_ += line.capacity();
        script_.push_back(std::move(line));
        steps.push_back(std::move(step));
    }

    /// A player who taps a lot, plays again when the menu is back, sometimes watches a video,
    /// sometimes declines, now and then presses anywhere, opens a link, mutes the music or
    /// puts the phone away.
    void ChooseInputs() {
        // Draws from choices_ depend on the state of the game and on the order of the branches.
        // Adding or moving a draw changes all that follows in a numbered game, so an earlier
        // failure may no longer come back under its number.
        std::vector<ScriptStep> steps;
        TestAdsSdk* ads = game_->TestAds();
        if (ads && ads->IsShowing()) {
            // Two frames in a hundred on average end the advert early. No other input is given
            // while it shows, and the background countdown below waits too.
            if (choices_.Range(0, 99) < 2) {
                ads->CloseEarly();
                ++earlyCloses_;
                closedEarly_ = true;
                script_.push_back("# the advert is closed early here");
            }
            game_->SetScript({});
            return;
        }
        // Counts frames down without input and returns on the last. With background_ at 3, two
        // frames pass silently and the third sends "foreground".
        if (background_ > 0) {
            if (--background_ == 0) Add(steps, "foreground", {});
            game_->SetScript(std::move(steps));
            return;
        }
        // A player does answer the offer in the end.
        const double now = game_->GetScene().Time().time;
        // Follows the clock while the offer is not fully shown, so the difference below is how
        // long it has stood. Past 20 s Decline is clicked on each frame that comes here, until the
        // popup leaves its Shown state.
        if (popup_->State() != PopupState::Shown) offerSince_ = now;
        if (now - offerSince_ > 20) Add(steps, "click", {"DeclineButton"});
        // Nor does a player leave a pause for ever (game time stands in it).
        if (manager_->State() == RoundState::Paused && choices_.Range(0, 99) < 10)
            Add(steps, "click", {choices_.Range(0, 3) == 0 ? "MenuButton" : "ResumeButton"});
        // Nor a panel of the menu (settings, statistics): it closes by its own control.
        for (const auto& [panel, done] : panels_)
            if (panel->IsOpen() && choices_.Range(0, 99) < 10) Add(steps, "click", {done});
        // One draw in a thousand parts picks the action by rising limits: 80 to 109 is Play, 110
        // to 124 Watch, 125 to 134 Decline, and from 156 up nothing happens. A new action needs
        // its own slice, or it narrows the one after it.
        int r = choices_.Range(0, 999);
        const int w = board_->matchGrid.Width(), h = board_->matchGrid.Height();
        if (model_ && r < 80) {
            if (auto p = ModelTap()) {
                Add(steps, "tap", {std::to_string(p->x), std::to_string(p->y)});
                ++result_.taps;
            }
        } else if (r < 80 && w > 0 && h > 0) {
            Add(steps, "tap",
                {std::to_string(choices_.Range(0, w - 1)),
                 std::to_string(choices_.Range(0, h - 1))});
            ++result_.taps;
        } else if (r < 110) {
            Add(steps, "click", {"PlayButton"});
            // The menu takes a moment to come back; once it has, Play must start a round.
            const bool settled = now - menuSince_ >= kMenuSettles;
            // Only the first press is timed; later ones leave playAskedAt_ alone, or a player who
            // keeps tapping would push the deadline back. Check clears it when a round starts or a
            // panel shows.
            if (!board_->IsStarted() && settled && !PanelOpen() && playAskedAt_ < 0)
                playAskedAt_ = now;
        } else if (r < 125) {
            Add(steps, "click", {"WatchButton"});
        } else if (r < 135) {
            Add(steps, "click", {"DeclineButton"});
        } else if (r < 140) {
            static const char* const others[] = {"MusicButton", "LeaderboardButton", "RateButton",
                                                 "StoreButton", "SocialButton"};
            Add(steps, "click", {others[choices_.Range(0, 4)]});
        } else if (r < 150) {
            Add(steps, "press",
                {std::to_string(choices_.Range(0, 1080)), std::to_string(choices_.Range(0, 1920))});
        } else if (r < 152) {
            Add(steps, "background", {});
            ++backgrounds_;
            background_ = choices_.Range(1, 40);
        } else if (r < 156) {
            Add(steps, "click", {"PauseButton"});
        }
        game_->SetScript(std::move(steps));
    }

    bool PanelOpen() const {
        return std::any_of(panels_.begin(), panels_.end(),
                           [](const auto& p) { return p.first->Showing(); });
    }

    // Shows the board to the player model and returns the tile it wants tapped. Nothing comes back
    // when no round is open to taps or the model chooses to wait, and then the frame goes without
    // a tap.
    std::optional<BoardPoint> ModelTap() {
        if (!board_->IsStarted() || board_->IsPaused()) return std::nullopt;
        const auto& grid = board_->matchGrid;
        view_.width = grid.Width();
        view_.height = grid.Height();
        // Refilled on each call, so nothing of the last board is left over; a place without a tile
        // would keep BLUE.
        view_.types.assign(std::size_t(view_.width * view_.height), CellType::BLUE);
        view_.clock.assign(view_.types.size(), false);
        view_.moving = board_->AnyTileMoving();
        for (BoardPoint p : grid.Points())
            if (const MatchCell* cell = grid.Get(p)) {
                // Row by row: on a board 6 wide, the tile at x 2, y 1 has index 8.
                std::size_t i = std::size_t(p.y * view_.width + p.x);
                view_.types[i] = cell->Type;
                // The null test matters: without it, a missing bonus event would match the tiles
                // that have no trigger.
                view_.clock[i] = clockEvent_ && cell->Trigger == clockEvent_;
            }
        view_.remainingTime = clock_->roundTimer;
        return model_->Decide(view_, game_->GetScene().Time().time);
    }

    // Returns at the first broken rule, so later checks may rely on earlier ones. It also moves on
    // the round count and the timers that the next ChooseInputs reads, so it has to run once after
    // each step.
    bool Check() {
        const Scene& scene = game_->GetScene();
        std::ostringstream why;

        // The board: full, of the kinds it draws from, and nothing under it but its tiles.
        const auto& grid = board_->matchGrid;
        std::set<const MatchCell*> cells;
        for (BoardPoint p : grid.Points()) {
            const MatchCell* cell = grid.Get(p);
            if (!cell) return Fail("no tile at " + p.ToString());
            if (cell->Owner().IsDestroyed()) return Fail("a destroyed tile at " + p.ToString());
            if (cell->Owner().Parent() != &board_->Owner())
                return Fail("the tile at " + p.ToString() + " is not on the board");
            if (!kinds_.count(cell->Type))
                return Fail("the tile at " + p.ToString() +
                            " is of a kind the board lacks: " + ToString(cell->Type));
            if (!cells.insert(cell).second) return Fail("one tile twice in the grid");
        }
        // A tile that is not in the grid may only be sliding in or out, for one move's time.
        std::string strays;
        bool sliding = false;
        for (auto& child : board_->Owner().Children()) {
            const MatchCell* tile = child->GetComponent<MatchCell>();
            sliding = sliding || (tile && tile->IsMoving);
            // A child without a MatchCell gives null, which is never in the set because the loop
            // above rejects empty places; such a child counts as a stray.
            if (!cells.count(tile))
                strays += " " + child->Name() + (tile && tile->IsMoving ? " (sliding)" : "");
        }
        const double now = scene.Time().time;
        if (strays.empty()) {
            strayingSince_ = -1;
        } else {
            if (strayingSince_ < 0) strayingSince_ = now;
            const GameSettings* s = board_->settings;
            // One move plus two frames of slack and a little for rounding. With a MoveDuration of
            // 0.3 and steps of 0.1 that makes 0.501 s.
            double most = (s ? s->MoveDuration : 0) + 2 * options_.timeStep + 1e-3;
            if (now - strayingSince_ > most)
                return Fail("objects under the board outside the grid for " +
                            std::to_string(now - strayingSince_) + " s:" + strays);
        }
        if (!sliding) {
            if (!strays.empty()) return Fail("objects under the board outside the grid:" + strays);
            // The first frame at rest sets the count, and later frames at rest must match it
            // exactly. This catches objects left behind elsewhere in the scene, not only under the
            // board. While tiles slide the count may differ, so it is not compared.
            if (restingObjects_ == 0) restingObjects_ = scene.ObjectCount();
            if (scene.ObjectCount() != restingObjects_)
                return Fail(std::to_string(scene.ObjectCount()) + " scene objects, not " +
                            std::to_string(restingObjects_) + " as before");
        }

        // The score: never negative, rising only while the clock runs, back to 0 at the end.
        const std::int32_t score = clock_->score;
        if (score < 0) return Fail("the score is " + std::to_string(score));
        // Asks whether the clock ran before the step, since the step that scores may also be the
        // one that stops it.
        if (score > seen_.score && !seen_.running)
            return Fail("the score rose from " + std::to_string(seen_.score) + " to " +
                        std::to_string(score) + " while the clock stood");
        // The one fall allowed is to 0 with no round on: 120 to 0 after the end passes, while 120
        // to 90, or 120 to 0 during a round, fails.
        if (score < seen_.score && (score != 0 || board_->IsStarted()))
            return Fail("the score fell from " + std::to_string(seen_.score) + " to " +
                        std::to_string(score) + " within a round");
        const std::int32_t best = game_->Prefs().GetInt(kHighScoreKey);
        if (best < seen_.best)
            return Fail("the best score went back from " + std::to_string(seen_.best) + " to " +
                        std::to_string(best));

        // The clock: within a frame below zero and the most a round can hold.
        if (const GameSettings* s = clock_->settings) {
            // The last tick can overshoot zero by a whole frame, so with steps of 0.1 a reading of
            // -0.1 is still in range.
            float dt = std::min(float(options_.timeStep), Scene::kMaxFrameTime);
            float most = std::max(s->MaxRoundTime, s->TimeGainedOnVideoWatched);
            if (clock_->roundTimer < -dt - 1e-4f || clock_->roundTimer > most + 1e-3f)
                return Fail("the remaining time is " + std::to_string(clock_->roundTimer));
        }

        // Round control, popup and clock together, as the round's state table has them.
        const bool running = clock_->running, started = board_->IsStarted(),
                   paused = board_->IsPaused(), canWatch = manager_->canWatch;
        const PopupState popup = popup_->State();
        auto state = [&] {
            std::ostringstream s;
            s << " (clock " << (running ? "running" : "stopped") << ", board "
              << (started ? "started" : "not started") << (paused ? ", paused" : "") << ", popup "
              << ToString(popup) << ", offer " << (canWatch ? "open" : "spent") << ", "
              << clock_->roundTimer << " s left)";
            return s.str();
        };
        if (running && clock_->roundTimer <= 0) return Fail("the clock runs at no time" + state());
        if (running && !started) return Fail("the clock runs with no round" + state());
        // Sliding out is allowed because the round may go on while the popup is still leaving the
        // screen.
        if (running && popup != PopupState::Hidden && popup != PopupState::SlidingOut)
            return Fail("the clock runs under the offer" + state());
        const bool roundPaused = manager_->State() == RoundState::Paused;
        if (running && paused && popup != PopupState::SlidingOut && !roundPaused)
            return Fail("the clock runs on a paused board" + state());
        // Holds both ways: game time stands in a paused round and runs in the other states. A
        // board paused by the offer is not a paused round here.
        if (roundPaused != game_->GetScene().GamePaused())
            return Fail(std::string("game time ") +
                        (roundPaused ? "runs in a paused round" : "stands out of a pause") +
                        state());
        if (roundPaused && !paused) return Fail("a paused round's board takes taps" + state());
        // The offer must already be spent while the popup is visible, which keeps a round from
        // offering a second video. This covers the slides in and out as well.
        if (popup != PopupState::Hidden && (canWatch || !paused || !started))
            return Fail("the offer shows outside a paused round" + state());
        if (!started && (running || popup != PopupState::Hidden))
            return Fail("no round, yet the round goes on" + state());

        // Rounds end, and each final score reaches the best one.
        if (seen_.started && !started) {
            ++roundsDone_;
            ++result_.rounds;
            // Read from the snapshot, as the step that ends a round may already have put the score
            // back to 0.
            lastFinal_ = seen_.score;
        }
        if (!seen_.started && started) {
            // Compared when the next round starts, not at the end of the last, so a best score
            // stored some frames after the end still passes.
            if (best < lastFinal_)
                return Fail("the last round ended with " + std::to_string(lastFinal_) +
                            " points, and the best score is " + std::to_string(best));
        }
        // And nothing stands still: a round lasts as long as the player keeps winning time, but
        // a stopped clock moves on within a minute of game time, and the menu, once back, starts
        // a round when Play is pressed. (How long the menu rests is up to the random player.)
        if (running || started != seen_.started || seen_.running) stillSince_ = now;
        // Measured in game time, which stands in a paused round, so a long pause does not count as
        // standing still.
        if (started && now - stillSince_ > 60)
            return Fail("the game has stood still for " + std::to_string(now - stillSince_) +
                        " s of game time" + state());
        if (seen_.started && !started) menuSince_ = now;
        // A panel opened over the menu holds Play back until it closes.
        if (started || PanelOpen()) playAskedAt_ = -1;
        // A press at 100.0 s with still no round at 103.1 s fails, being past the 3 s allowed.
        if (playAskedAt_ >= 0 && now - playAskedAt_ > kPlayStartsWithin)
            return Fail("Play was pressed on the menu " + std::to_string(now - playAskedAt_) +
                        " s ago, " + std::to_string(playAskedAt_ - menuSince_) +
                        " s after it came back, and no round started" + state());
        // A popup that has just gone while the clock runs marks a round that was continued, and it
        // is counted in the frame of that change only.
        if (seen_.popup != PopupState::Hidden && popup == PopupState::Hidden && running &&
            !canWatch)
            ++result_.videosWatched;
        // A video watched to its end for a standing offer adds its time to the round.
        if (videoSucceeded_) {
            const GameSettings* s = clock_->settings;
            float dt = std::min(float(options_.timeStep), Scene::kMaxFrameTime);
            float gain = s ? s->TimeGainedOnVideoWatched : 0;
            // The clock may already tick in the step that adds the time, so one frame may be
            // lacking. From 0 s with a gain of 15 and steps of 0.1, about 14.9 s must be left.
            if (clock_->roundTimer < seen_.timer + gain - dt - 1e-3f)
                return Fail("a watched video gave " +
                            std::to_string(clock_->roundTimer - seen_.timer) + " s, not " +
                            std::to_string(gain) + state());
        }

        // What the game holds stays level from round to round: memory (less the soak's own
        // record of the game) and open files.
        if (!seen_.started && started && !CheckResources()) return false;

        if (!errors_.empty()) return Fail("an error line in the log: " + errors_.front());
        return true;
    }

    /// The soak's own record of the game so far, which grows with every frame.
    std::size_t OwnBytes() const {
        // Uses capacities, not sizes, because the heap holds the reserved room too. The sum is an
        // estimate, which the limit in CheckResources leaves room for.
        std::size_t bytes = recording_.frames.capacity() * sizeof(Recording::Frame) +
                            script_.capacity() * sizeof(std::string) + scriptBytes_;
        for (const auto& line : game_->Trace())
            bytes += sizeof(std::string) + line.capacity();
        return bytes;
    }

    // Called by Check in the frame a round starts, so the figures are taken at the same point of
    // each round.
    bool CheckResources() {
        const std::size_t files = OpenFiles();
        if (files != openFiles_) {
            // 0 means no count has been taken yet; the first round's count then becomes the
            // measure for the later ones.
            if (openFiles_ != 0)
                return Fail(std::to_string(files) + " files open at the start of round " +
                            std::to_string(roundsDone_ + 1) + ", " + std::to_string(openFiles_) +
                            " at the first");
            openFiles_ = files;
        }
        std::optional<std::size_t> heap = HeapInUse();
        if (!heap) return true;
        const std::size_t own = OwnBytes();
        // Both are unsigned, so an estimate above the heap figure would wrap round to a huge
        // number without this test.
        const std::size_t game = *heap > own ? *heap - own : 0;
        // The first rounds fill what is made once (pictures' metrics, pools); later ones may
        // only wobble.
        if (roundsDone_ < kRoundsToWarm) {
            // The starts of rounds 1 to 3 raise the mark to their highest value; from round 4 on
            // it stays fixed. With a mark of 30 MiB, more than 34 MiB fails.
            heapAfterWarming_ = std::max(heapAfterWarming_, game);
        } else if (game > heapAfterWarming_ + kHeapWobble) {
            return Fail("the game holds " + std::to_string(game >> 10) + " KiB at round " +
                        std::to_string(roundsDone_ + 1) + ", " +
                        std::to_string(heapAfterWarming_ >> 10) + " KiB after the first " +
                        std::to_string(kRoundsToWarm));
        }
        return true;
    }

    static const std::string& DataHash() {
        // Worked out once per process and shared by the games, as they all load the same folder.
        static const std::string hash = DataFolderHash(TILEDRIFT_ASSETS);
        return hash;
    }

    // Adds the message and a file to replay to the result, and returns false so that callers can
    // write "return Fail(...)". It also serves a failed load, when there is no scene time to read
    // and both time and frame are given as 0.
    bool Fail(const std::string& what) {
        std::string base =
            (fs::temp_directory_path() / ("tiledrift-soak-game-" + std::to_string(number_)))
                .string();
        std::ostringstream message;
        double t = loaded_ ? game_->GetScene().Time().time : 0;
        std::int64_t frame = loaded_ ? game_->GetScene().Time().frameCount : 0;
        message << "game " << number_ << ", frame " << frame << ", " << t << " s: " << what
                << "\n  again: TILEDRIFT_SOAK_FIRST=" << number_
                << " TILEDRIFT_SOAK_GAMES=1 tiledrift_tests --gtest_filter='Shares/Soak.*/0'";
        if (options_.platform == RuntimePlatform::Other) {
            // A recording replays frame for frame: background, early closes and all.
            std::ofstream(base + ".recording") << RecordingText(recording_);
            message << "\n  replay: tiledrift-headless --replay " << base << ".recording";
        } else {
            // For the phone platforms the inputs go out as a script, with the platform and the
            // step passed on the command line. Early closes and time in the background are not
            // repeated by it, hence the note at the end of the message.
            std::ofstream out(base + ".script");
            for (auto& line : script_)
                out << line << '\n';
            // The step is printed with 17 digits to be read back exactly, then the stream returns
            // to its usual 6. The run gets at least a second more than it took to fail: 12.3 s
            // becomes 14.
            message << "\n  replay: tiledrift-headless --seed " << options_.seed << " --dt "
                    << std::setprecision(17) << options_.timeStep << std::setprecision(6)
                    << " --platform " << PlatformName(options_.platform)
                    << (options_.testAds ? " --test-ads" : "") << " --seconds " << std::ceil(t + 1)
                    << " --script " << base << ".script"
                    << (earlyCloses_ || backgrounds_
                            ? " (near: a script neither closes an advert early nor stays in "
                              "the background)"
                            : "");
        }
        result_.failures.push_back(message.str());
        return false;
    }

    // The first two limits are seconds of scene time, not frames, so they hold alike for each step
    // length.
    static constexpr double kMenuSettles = 10;
    static constexpr double kPlayStartsWithin = 3;
    static constexpr int kRoundsToWarm = 3;
    static constexpr std::size_t kHeapWobble = 4 << 20;

    std::uint64_t number_;
    // Owned by Run and shared by its games, so it must outlive this object.
    Result& result_;
    HeadlessGame::Options options_;
    Random choices_;
    HeadlessGame* game_ = nullptr;
    GameScoreAndTimer* clock_ = nullptr;
    GameManager* manager_ = nullptr;
    Popup* popup_ = nullptr;
    AdsManager* ads_ = nullptr;
    /// The menu's panels with the names of their closing controls.
    std::vector<std::pair<MenuPanel*, std::string>> panels_;
    MatchModeRectRectangle* board_ = nullptr;
    std::set<CellType> kinds_;
    std::unique_ptr<PlayerModel> model_;
    const GameEvent* clockEvent_ = nullptr;
    BoardView view_;
    std::vector<std::string> errors_;
    std::vector<std::string> script_;
    // 0 until the board first rests.
    std::size_t restingObjects_ = 0;
    // Scene time when strays were first seen; -1 while there are none.
    double strayingSince_ = -1;
    double offerSince_ = 0;
    // Frames left before the game is brought back to the foreground.
    int background_ = 0;
    int earlyCloses_ = 0;
    int backgrounds_ = 0;
    bool closedEarly_ = false;
    std::vector<std::string> clicks_;
    Recording recording_;
    bool loaded_ = false;
    int roundsDone_ = 0;
    double stillSince_ = 0;
    double menuSince_ = 0;
    // Scene time of the Play press being waited on; -1 when there is none, since 0 is a possible
    // time.
    double playAskedAt_ = -1;
    bool videoSucceeded_ = false;
    std::size_t scriptBytes_ = 0;
    std::size_t openFiles_ = 0;
    std::size_t heapAfterWarming_ = 0;
    std::int32_t lastFinal_ = 0;
    Seen seen_;
};

} // namespace

Result Run(const Options& options) {
    Result result;
    // A game depends on its number, not on the games before it, so a failing one can be run alone
    // by making it the first. Play's answer is not needed here: Fail has already stored the
    // message. Ten failures are enough to stop.
    for (std::uint64_t n = options.firstGame; n < options.firstGame + options.games; ++n) {
        SoakGame game(n, result);
        game.Play(options.roundsPerGame);
        ++result.games;
        if (result.failures.size() >= 10) break;
    }
    return result;
}

} // namespace td::soak
