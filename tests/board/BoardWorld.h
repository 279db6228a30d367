#pragma once
// A board of its own for tests: a camera as in the shipped scene, a cell template of 1 x 1
// units, a Width x Height board at pitch 1 with point (0, 0) at the board object's origin,
// five colour kinds and two power-up kinds whose triggers, like AddScore and Missclick, are
// recorded in the order they are raised.

#include "board/BoardBuilder.h"
#include "board/MatchModeRectRectangle.h"
#include "support/TestWorld.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace td::test {

/// Tile letters in pictures: B O P Y K for the colours, * for a power-up.
inline char LetterOf(CellType type) {
    return "BOPYK*"[int(type)];
}

struct BoardWorld {
    // Assets before the world: the scene's teardown deregisters its listeners from them.
    GameSettings settings;
    GameEvent addScore, missclick, timeBonus, scoreBonus;
    std::array<Sprite, 7> sprites;
    std::array<GameCell, 5> colours;
    GameCell timeKind, scoreKind;
    /// Raised events: "AddScore <points>", "Missclick", "TimeBonus", "ScoreBonus".
    std::vector<std::string> raised;
    TestWorld w;

    GameObject* cellTemplate = nullptr;
    GameObject* board = nullptr;
    BoardBuilder* builder = nullptr;
    MatchModeRectRectangle* mode = nullptr;

    explicit BoardWorld(std::int32_t width = 6, std::int32_t height = 8, std::uint64_t seed = 1)
        : w(seed) {
        const Color32 tints[] = {{58, 160, 236, 255},
                                 {250, 150, 40, 255},
                                 {240, 90, 160, 255},
                                 {250, 215, 50, 255},
                                 {60, 70, 90, 255}};
        for (int i = 0; i < 7; ++i)
            sprites[i].name = "sprite" + std::to_string(i);
        for (int i = 0; i < 5; ++i)
            colours[i] = {"kind" + std::to_string(i), &sprites[i], CellType(i), tints[i], nullptr};
        timeKind = {"TimeBonus", &sprites[5], CellType::POWERUP, {255, 255, 255, 255}, &timeBonus};
        scoreKind = {
            "ScoreBonus", &sprites[6], CellType::POWERUP, {255, 255, 255, 255}, &scoreBonus};
        addScore.name = "AddScore";
        missclick.name = "Missclick";
        timeBonus.name = "TimeBonus";
        scoreBonus.name = "ScoreBonus";

        Scene& scene = *w.scene;
        scene.CreateObject("MainCamera").AddComponent<Camera>().orthographicSize = 9.6f;
        scene.Find("MainCamera")->localPosition = {0, 0, -10};

        auto root = std::make_unique<GameObject>("Cell");
        root->AddComponent<MatchCell>();
        auto sprite = std::make_unique<GameObject>("Sprite");
        sprite->AddComponent<UIRect>().size = {1, 1};
        sprite->AddComponent<UIImage>();
        root->AddChild(std::move(sprite));
        cellTemplate = &scene.AddTemplate(std::move(root));

        board = &scene.CreateObject("Board");
        board->localPosition = {-float(width - 1) / 2, -float(height - 1) / 2, 0};
        builder = &board->AddComponent<BoardBuilder>();
        builder->cellTemplate = cellTemplate;
        builder->Width = width;
        builder->Height = height;
        builder->alignment = BoardAlignment::BottomLeft;
        mode = &board->AddComponent<MatchModeRectRectangle>();
        mode->settings = &settings;
        mode->AddScore = &addScore;
        mode->Missclick = &missclick;
        for (auto& c : colours)
            mode->defaultCells.push_back(&c);
        mode->powerupCells = {&timeKind, &scoreKind};

        auto& listener = scene.CreateObject("Recorder").AddComponent<GameEventListener>();
        auto record = [&](GameEvent& e, std::function<std::string()> text) {
            listener.eventAndResponses.emplace_back();
            listener.eventAndResponses.back().gameEvent = &e;
            listener.eventAndResponses.back().response.AddTarget(
                [this, text] { raised.push_back(text()); });
        };
        listener.eventAndResponses.emplace_back();
        listener.eventAndResponses.back().gameEvent = &addScore;
        listener.eventAndResponses.back().responseForSentInt.AddTarget([this](std::int32_t points) {
            raised.push_back("AddScore " + std::to_string(points));
        });
        record(missclick, [] { return std::string("Missclick"); });
        record(timeBonus, [] { return std::string("TimeBonus"); });
        record(scoreBonus, [] { return std::string("ScoreBonus"); });
    }

    /// Runs the first frame, in which the builder builds the board.
    void Build(float step = 1.0f / 30) { w.Frames(1, step); }
    void Frames(int count, float step = 1.0f / 30) { w.Frames(count, step); }

    MatchCell& At(std::int32_t x, std::int32_t y) const { return *mode->matchGrid.Get({x, y}); }
    /// The viewport pixel at the centre of a board point.
    Vec2 PixelOf(BoardPoint p) const {
        Vec3 world = board->TransformPoint(builder->Map().ToPosition(p));
        return Camera::Main(*w.scene)->WorldToViewport(world, w.scene->ViewportSize());
    }
    /// Presses the pointer on a point and runs the frame that delivers it.
    void Tap(BoardPoint p, float step = 1.0f / 30) {
        w.scene->PressPointer(PixelOf(p));
        w.Frames(1, step);
    }

    /// Sets the tiles' types from rows of letters, the top row (y = Height - 1) first. A '.'
    /// stands for a filler in a checkerboard of yellow and black, which joins nothing.
    void Paint(const std::vector<std::string>& rows) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::int32_t y = std::int32_t(rows.size() - 1 - r);
            for (std::int32_t x = 0; x < std::int32_t(rows[r].size()); ++x) {
                char c = rows[r][std::size_t(x)];
                if (c == '.') c = (x + y) % 2 ? 'Y' : 'K';
                MatchCell& cell = At(x, y);
                cell.Type = CellType(std::string("BOPYK*").find(c));
                cell.Trigger = c == '*' ? &timeBonus : nullptr;
            }
        }
    }
    /// The types as Paint takes them, the top row first.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (std::int32_t y = mode->matchGrid.Height(); y-- > 0;) {
            std::string row;
            for (std::int32_t x = 0; x < mode->matchGrid.Width(); ++x)
                row += LetterOf(At(x, y).Type);
            rows.push_back(row);
        }
        return rows;
    }

    /// Moves the generator on until its next two draws are the grid change's orientation
    /// (1: columns) and phase.
    void NextChangeWillBe(std::int32_t orientation, std::int32_t phase) {
        for (;;) {
            Random probe = w.random;
            if (probe.Range(0, 1) == orientation && probe.Range(0, 1) == phase) return;
            w.random.Range(0, 1);
        }
    }
};

} // namespace td::test
