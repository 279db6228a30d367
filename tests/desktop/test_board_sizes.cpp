#ifdef TILEDRIFT_HAS_SDL
// Boards of other sizes than the shipped one, drawn as the player sees them once the round has
// started: the camera frames the whole board, and its corner tiles are on screen, clear of the
// bars, and answer a press.

#include "app/common/Headless.h"
#include "backends/sdl/Offscreen.h"
#include "board/MatchModeRectRectangle.h"
#include "desktop/SdlSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// The shipped data with another board size.
struct SizedData {
    fs::path dir;
    SizedData(int width, int height)
        : dir(fs::temp_directory_path() /
              ("tiledrift-board-" + std::to_string(width) + "x" + std::to_string(height))) {
        fs::remove_all(dir);
        fs::copy(TILEDRIFT_ASSETS, dir, fs::copy_options::recursive);
        std::stringstream in;
        in << std::ifstream(dir / "scene/board.json").rdbuf();
        std::string s = in.str();
        const std::string shipped = "\"Width\": 6, \"Height\": 8";
        s.replace(s.find(shipped), shipped.size(),
                  "\"Width\": " + std::to_string(width) +
                      ", \"Height\": " + std::to_string(height));
        std::ofstream(dir / "scene/board.json", std::ios::trunc) << s;
    }
    ~SizedData() { fs::remove_all(dir); }
};

/// A round of the sized data, 0.3 s in, with one press at pixel (viewport units) if given.
struct SizedRound {
    std::unique_ptr<HeadlessGame> game;
    int boardEvents = 0; // a miss or a collected group: the press reached the board

    SizedRound(const fs::path& data, std::optional<Vec2> press) {
        HeadlessGame::Options options;
        options.dataFolder = data.string();
        options.seed = 3;
        options.trace = false;
        game = std::make_unique<HeadlessGame>(options);
        game->onEvent = [this](const GameEvent& e, const EventPayload&) {
            if (e.name == "Missclick" || e.name == "AddScore") ++boardEvents;
        };
        game->App().services.fonts.Use(GameFonts());
        auto error = game->Load();
        EXPECT_FALSE(error) << *error;
        std::string script = "2 click PlayButton\n";
        if (press)
            script += "3.2 press " + std::to_string(int(press->x)) + " " +
                      std::to_string(int(press->y)) + "\n";
        std::vector<ScriptStep> steps;
        EXPECT_FALSE(ParseScript(script, steps));
        game->SetScript(std::move(steps));
        game->RunUntil(3.3);
    }
    Scene& GetScene() { return game->GetScene(); }
    MatchModeRectRectangle& Board() {
        for (auto& root : GetScene().Roots())
            if (auto* board = root->GetComponentInChildren<MatchModeRectRectangle>()) return *board;
        throw std::runtime_error("no board");
    }
    /// The viewport rectangle (min, max) a tile covers.
    std::pair<Vec2, Vec2> TileOnScreen(BoardPoint p) {
        MatchCell* cell = Board().matchGrid.Get(p);
        const UIRect* rect = cell->Image()->Owner().GetComponent<UIRect>();
        const Camera* camera = Camera::Main(GetScene());
        Vec2 a = camera->WorldToViewport(
            cell->Image()->Owner().TransformPoint({rect->Min().x, rect->Min().y, 0}),
            GetScene().ViewportSize());
        Vec2 b = camera->WorldToViewport(
            cell->Image()->Owner().TransformPoint({rect->Max().x, rect->Max().y, 0}),
            GetScene().ViewportSize());
        return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    }
};

TEST(BoardSizes, EveryCornerTileIsOnScreenClearOfTheBarsAndAnswersAPress) {
    // The blue bars cover the top and bottom 200 of the screen's 1920 during a round.
    const float bar = 200, width = 1080, height = 1920;
    struct Size {
        int width, height;
    };
    for (Size size :
         {Size{6, 8}, Size{1, 1}, Size{10, 12}, Size{3, 40}, Size{40, 3}, Size{64, 64}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        SizedData data(size.width, size.height);
        std::vector<BoardPoint> corners{
            {0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1}};
        {
            SizedRound round(data.dir, std::nullopt);
            ASSERT_EQ(round.Board().matchGrid.Width(), size.width);
            sdl::Offscreen picture(540, 960, round.game->App().Data(), GameFonts(),
                                   round.game->App().log);
            picture.Render(round.GetScene());
            fs::path shots = fs::temp_directory_path() / "tiledrift-pictures";
            fs::create_directories(shots);
            auto error = picture.SavePng(shots / ("board-" + std::to_string(size.width) + "x" +
                                                  std::to_string(size.height) + ".png"));
            EXPECT_FALSE(error) << *error;
            for (BoardPoint p : corners) {
                auto [min, max] = round.TileOnScreen(p);
                EXPECT_GE(min.x, 0) << p.ToString();
                EXPECT_LE(max.x, width) << p.ToString();
                EXPECT_GE(min.y, bar) << p.ToString();
                EXPECT_LE(max.y, height - bar) << p.ToString();
                // Drawn: the tile's face, between its edge and its symbol, is not the
                // background (the picture is half the viewport's size).
                Vec2 middle = (min + (max - min) * 0.25f) * 0.5f;
                Rgb background{26, 26, 38};
                EXPECT_FALSE(
                    Near(Rgb::Of(picture.Pixel(int(middle.x), int(middle.y))), background, 8))
                    << p.ToString();
            }
        }
        for (BoardPoint p : corners) {
            std::pair<Vec2, Vec2> tile = SizedRound(data.dir, std::nullopt).TileOnScreen(p);
            SizedRound pressed(data.dir, (tile.first + tile.second) * 0.5f);
            EXPECT_EQ(pressed.boardEvents, 1) << p.ToString();
        }
    }
}

} // namespace
} // namespace td::test
#endif
