#ifdef TILEDRIFT_HAS_SDL
// The shipped game drawn offscreen, as a player would see it: the menu after start-up and the
// board in the middle of a round.

#include "app/common/Headless.h"
#include "backends/sdl/Image.h"
#include "backends/sdl/Offscreen.h"
#include "board/MatchModeRectRectangle.h"
#include "desktop/SdlSupport.h"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

namespace td::test {
namespace {

namespace fs = std::filesystem;

/// The shipped game with the game's font, drawn into a 540 x 960 picture: half the
/// reference size, no letterbox bars.
struct GamePicture {
    std::unique_ptr<HeadlessGame> game;
    std::unique_ptr<sdl::Offscreen> picture;

    explicit GamePicture(std::map<std::string, std::int32_t> prefs = {}, std::uint64_t seed = 3) {
        EnsureSdl();
        HeadlessGame::Options options;
        options.dataFolder = TILEDRIFT_ASSETS;
        options.seed = seed;
        options.preferences = std::move(prefs);
        game = std::make_unique<HeadlessGame>(options);
        game->App().services.fonts.Use(GameFonts());
        auto error = game->Load();
        EXPECT_FALSE(error) << *error;
        picture = std::make_unique<sdl::Offscreen>(540, 960, game->App().Data(), GameFonts(),
                                                   game->App().log);
    }
    Scene& GetScene() { return game->GetScene(); }
    void RunUntil(double seconds) { game->RunUntil(seconds); }
    /// Adds an input at a time still to come; the game takes its script afresh each time.
    void Step(double time, std::string command, std::vector<std::string> args = {}) {
        std::erase_if(script, [&](const ScriptStep& s) { return s.time < GetScene().Time().time; });
        script.push_back({time, std::move(command), std::move(args), int(script.size()) + 1});
        game->SetScript(script);
    }
    const DrawList& Render(const std::string& name) {
        const DrawList& list = picture->Render(GetScene());
        fs::path folder = fs::temp_directory_path() / "tiledrift-pictures";
        fs::create_directories(folder);
        auto error = picture->SavePng(folder / (name + ".png"));
        EXPECT_FALSE(error) << *error;
        return list;
    }
    Rgb At(Vec2 p) const { return Rgb::Of(picture->Pixel(int(p.x), int(p.y))); }
    /// A world point of the board in the picture.
    Vec2 PixelOf(Vec3 world) {
        Vec2 v = Camera::Main(GetScene())->WorldToViewport(world, GetScene().ViewportSize());
        return v * 0.5f;
    }
    const DrawText* Text(const DrawList& list, const std::string& text) {
        for (auto& run : list.texts)
            if (run.text == text) return &run;
        return nullptr;
    }
    /// Pixels of a label's colour inside its glyph boxes: the text is drawn, not just listed.
    int Ink(const DrawList& list, const DrawText& run) {
        int count = 0;
        Rgb colour{int(run.color.r * 255), int(run.color.g * 255), int(run.color.b * 255)};
        for (std::uint32_t i = 0; i < run.itemCount; ++i) {
            const DrawCorners& c = list.items[run.firstItem + i].corners;
            for (float y = c[3].y; y < c[0].y; ++y)
                for (float x = c[0].x; x < c[1].x; ++x)
                    count += Near(At({x, y}), colour, 24);
        }
        return count;
    }
    MatchModeRectRectangle& Board() {
        for (auto& root : GetScene().Roots())
            if (auto* board = root->GetComponentInChildren<MatchModeRectRectangle>()) return *board;
        throw std::runtime_error("no board");
    }
    std::vector<ScriptStep> script;
};

bool HasSprite(const DrawList& list, const std::string& name) {
    for (auto& item : list.items)
        if (item.kind == DrawKind::Sprite && item.sprite->name == name) return true;
    return false;
}

TEST(GamePictures, TheMenuAfterStartUpShowsTheBestScoreAndTheMusicSwitch) {
    struct Case {
        std::map<std::string, std::int32_t> prefs;
        const char* best;
        const char* musicIcon;
    } cases[] = {
        {{}, "0", "icon_music_on"},
        {{{"HighScore", 57}, {"Music", 1}}, "57", "icon_music_off"},
    };
    for (const Case& c : cases) {
        GamePicture shot(c.prefs);
        shot.RunUntil(2.0); // the menu has come in (1.65 s)
        const DrawList& list = shot.Render(std::string("menu-best-") + c.best);
        const DrawText* best = shot.Text(list, c.best);
        ASSERT_NE(best, nullptr) << c.best;
        EXPECT_GT(shot.Ink(list, *best), 40) << c.best;
        const DrawText* caption = shot.Text(list, "BEST");
        ASSERT_NE(caption, nullptr);
        EXPECT_GT(shot.Ink(list, *caption), 40);
        EXPECT_TRUE(HasSprite(list, "button_play"));
        EXPECT_TRUE(HasSprite(list, "title"));
        EXPECT_TRUE(HasSprite(list, c.musicIcon)) << c.musicIcon;
        EXPECT_FALSE(HasSprite(list, "star")); // no new best yet
    }
}

/// The tiles a tap on start would take: start and its same-coloured neighbours, joined up.
/// touchesBonus tells whether a bonus tile touches them (it would join, and score more).
struct Group {
    std::vector<BoardPoint> points;
    bool touchesBonus = false;
};
Group GroupAt(const BoardGrid<MatchCell>& grid, BoardPoint start) {
    Group group{{start}};
    std::vector<BoardPoint> pending{start};
    CellType type = grid.Get(start)->Type;
    while (!pending.empty()) {
        BoardPoint p = pending.back();
        pending.pop_back();
        for (BoardPoint d : {BoardPoint{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            BoardPoint n = p + d;
            if (!grid.Contains(n)) continue;
            if (grid.Get(n)->Type == CellType::POWERUP) group.touchesBonus = true;
            if (grid.Get(n)->Type != type) continue;
            if (std::find(group.points.begin(), group.points.end(), n) != group.points.end())
                continue;
            group.points.push_back(n);
            pending.push_back(n);
        }
    }
    return group;
}

/// The first plain tile whose tap collects (or, if not, misses), with no bonus tile near.
std::optional<BoardPoint> FindTap(const BoardGrid<MatchCell>& grid, bool collects) {
    for (BoardPoint p : grid.Points()) {
        if (grid.Get(p)->Type == CellType::POWERUP) continue;
        Group group = GroupAt(grid, p);
        if (!group.touchesBonus && (group.points.size() >= 3) == collects) return p;
    }
    return std::nullopt;
}

TEST(GamePictures, TheBoardInTheMiddleOfARound) {
    GamePicture shot;
    shot.Step(2.0, "click", {"PlayButton"});
    shot.RunUntil(3.2); // the round runs from 3.03 s; the first slide comes at 4.53 s
    auto& grid = shot.Board().matchGrid;
    auto hit = FindTap(grid, true);
    ASSERT_TRUE(hit);
    std::size_t collected = GroupAt(grid, *hit).points.size();
    shot.Step(3.3, "tap", {std::to_string(hit->x), std::to_string(hit->y)});
    shot.RunUntil(3.8); // the new tiles have grown
    auto miss = FindTap(grid, false);
    ASSERT_TRUE(miss);
    shot.Step(3.9, "tap", {std::to_string(miss->x), std::to_string(miss->y)}); // costs 3 s
    shot.RunUntil(4.4); // new tiles grown, the score counted up, nothing sliding yet
    ASSERT_FALSE(shot.game->scriptError) << *shot.game->scriptError;
    auto state = shot.game->Dump()["round"];
    ASSERT_EQ(state["score"], int(collected));
    float remaining = state["remainingTime"];
    EXPECT_LT(remaining, 30 - 3);
    const DrawList& list = shot.Render("board-mid-round");

    // Each tile's centre shows its kind: the picture's centre in the kind's tint.
    std::map<std::string, Rgb> centres;
    for (BoardPoint p : grid.Points()) {
        MatchCell* cell = grid.Get(p);
        UIImage* image = cell->Image();
        ASSERT_NE(image, nullptr);
        if (!centres.count(image->sprite->name)) {
            sdl::RgbaImage source;
            ASSERT_FALSE(
                sdl::LoadImageFile(fs::path(TILEDRIFT_ASSETS) / image->sprite->file, source));
            centres[image->sprite->name] = Rgb::Of(source.At(source.width / 2, source.height / 2));
        }
        Rgb centre = centres[image->sprite->name];
        Rgb expected{int(float(centre.r) * image->color.r + 0.5f),
                     int(float(centre.g) * image->color.g + 0.5f),
                     int(float(centre.b) * image->color.b + 0.5f)};
        Vec2 at = shot.PixelOf(image->Owner().TransformPoint({0, 0, 0}));
        Rgb seen = shot.At(at);
        EXPECT_TRUE(Near(seen, expected, 12)) << p.ToString() << " " << image->sprite->name << ": "
                                              << ToString(seen) << " vs " << ToString(expected);
    }

    // The timer bar is filled for the time left: measured along its middle, from the left.
    const DrawItem* fill = nullptr;
    for (auto& item : list.items)
        if (item.kind == DrawKind::Sprite && item.sprite->name == "bar_fill") fill = &item;
    ASSERT_NE(fill, nullptr);
    float left = fill->corners[0].x, fullWidth = 850 * 0.5f;
    float y = (fill->corners[0].y + fill->corners[3].y) / 2;
    Rgb filled = shot.At({left + 20, y});
    int width = 0;
    while (width < 500 && Near(shot.At({left + 20 + float(width), y}), filled, 40))
        ++width;
    EXPECT_NEAR(20 + width, fullWidth * remaining / 30, 4) << "remaining " << remaining;

    // The score label shows the score.
    const DrawText* score = shot.Text(list, std::to_string(collected));
    ASSERT_NE(score, nullptr);
    EXPECT_LT(list.items[score->firstItem].corners[0].y, 100); // on the top bar
    EXPECT_GT(shot.Ink(list, *score), 60);
}

/// Relative luminance of an sRGB colour, and the contrast ratio of two, as the web's
/// accessibility guidelines define them.
double Luminance(Rgb c) {
    auto channel = [](int v) {
        double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(Rgb a, Rgb b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(GamePictures, EveryTileKindStandsOutFromTheBoardByAtLeastThreeToOne) {
    GamePicture shot;
    shot.RunUntil(0.1);
    const DrawList& list = shot.Render("contrast");
    Rgb board{int(list.clearColor.r * 255 + 0.5f), int(list.clearColor.g * 255 + 0.5f),
              int(list.clearColor.b * 255 + 0.5f)};
    MatchMode& mode = shot.Board();
    std::vector<GameCell*> kinds = mode.defaultCells;
    kinds.insert(kinds.end(), mode.powerupCells.begin(), mode.powerupCells.end());
    ASSERT_GE(kinds.size(), 7u);
    for (const GameCell* kind : kinds) {
        SCOPED_TRACE(kind->name);
        sdl::RgbaImage source;
        ASSERT_FALSE(sdl::LoadImageFile(fs::path(TILEDRIFT_ASSETS) / kind->sprite->file, source));
        // The face, a fifth of the way in from the top-left corner, clear of the symbol.
        Rgb face = Rgb::Of(source.At(source.width / 5, source.height / 5));
        Color tint = kind->color.ToColor();
        Rgb shown{int(float(face.r) * tint.r + 0.5f), int(float(face.g) * tint.g + 0.5f),
                  int(float(face.b) * tint.b + 0.5f)};
        EXPECT_GE(Contrast(shown, board), 3.0) << ToString(shown) << " on " << ToString(board);
    }
}

} // namespace
} // namespace td::test
#endif
