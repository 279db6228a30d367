/*
 * Checks how a board is built from a cell template, which set-up faults are logged, and how a
 * pointer press becomes a click on a board point. Most tests use BuilderTest, which puts a
 * ProbeBoard on the same object as the game's own board component, so the builder's calls can be
 * counted without disturbing the game's part. The order matters: a test changes the template or
 * the builder first, then calls Build, because the first frame creates the tiles. After that, Tap
 * or Frames drives the scene, and results are read from the probe, the grid or the captured log.
 */
#include "board/BoardWorld.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <functional>

namespace td::test {
namespace {

using Points = std::vector<BoardPoint>;

/// A board component that writes down what the builder tells it.
struct ProbeBoard : ComponentOf<ProbeBoard, BoardBehaviour> {
    static constexpr const char* kTypeName = "ProbeBoard";
    int initCalls = 0;
    // Taken inside InitGrid itself, so it shows whether the tiles were already children of the
    // board when the board was told.
    std::size_t childrenAtInit = 0;
    Points clicks;
    // The frame in which each click arrived, at the same index as its point in clicks.
    std::vector<std::int64_t> clickFrames;
    void InitGrid() override {
        ++initCalls;
        childrenAtInit = Owner().Children().size();
    }
    void OnClick(BoardPoint p) override {
        clicks.push_back(p);
        clickFrames.push_back(Time().frameCount);
    }
};

// The probe is added in the constructor, before any frame has run, so it is in place when the
// builder makes its one InitGrid call. b must stay declared before probe, whose initializer uses
// it.
struct BuilderTest : ::testing::Test {
    BoardWorld b;
    ProbeBoard& probe = b.board->AddComponent<ProbeBoard>();
};

TEST_F(BuilderTest, BuildsOneNamedTileAtEachPointThenCallsInitGrid) {
    // The template gets a scale and a turn of its own so that the checks below can tell a reset
    // from a copy: tiles must come out at scale 1 and unturned.
    b.cellTemplate->localScale = {2, 2, 2};
    b.cellTemplate->localRotation = Quat::Euler(0, 0, 30);
    b.Build();
    ASSERT_EQ(b.board->Children().size(), 48u);
    EXPECT_EQ(probe.initCalls, 1);
    EXPECT_EQ(probe.childrenAtInit, 48u);
    const auto& grid = b.builder->Grid();
    for (BoardPoint p : grid.Points()) {
        BoardTile* tile = grid.Get(p);
        ASSERT_TRUE(tile);
        GameObject& o = tile->Owner();
        EXPECT_EQ(o.Name(), p.ToString());
        EXPECT_EQ(o.Parent(), b.board);
        // With pitch 1 and point (0, 0) at the board's origin, the local position equals the
        // point's coordinates.
        EXPECT_EQ(o.localPosition, (Vec3{float(p.x), float(p.y), 0}));
        EXPECT_EQ(o.localScale, (Vec3{1, 1, 1}));
        EXPECT_NEAR(Angle(o.localRotation, Quat{}), 0, 0.1);
        EXPECT_EQ(b.mode->matchGrid.Get(p), tile); // the board took them over
    }
    // Tiles in the enumeration order, as children.
    EXPECT_EQ(b.board->Children()[6]->Name(), "(0, 1)");
    // Later frames must neither build a second set of tiles nor call InitGrid again.
    b.Frames(5);
    EXPECT_EQ(probe.initCalls, 1);
    EXPECT_EQ(b.board->Children().size(), 48u);
}

TEST_F(BuilderTest, PitchIsTheTileSizeTimesTheSpacingAndCenterCentresTheBoard) {
    b.cellTemplate->FindChild("Sprite")->GetComponent<UIRect>()->size = {1.5f, 2};
    b.builder->spacing = {1.1f, 1.2f};
    b.builder->alignment = BoardAlignment::Center;
    b.Build();
    const BoardMap& map = b.builder->Map();
    // 1.5 * 1.1 = 1.65 across and 2 * 1.2 = 2.4 up.
    EXPECT_FLOAT_EQ(map.pitch.x, 1.65f);
    EXPECT_FLOAT_EQ(map.pitch.y, 2.4f);
    Vec3 low = map.ToPosition({0, 0}), high = map.ToPosition({5, 7});
    // Opposite corners cancel out when the board is centred: x runs from -4.125 to 4.125 and y
    // from -8.4 to 8.4.
    EXPECT_NEAR(low.x + high.x, 0, 1e-5);
    EXPECT_NEAR(low.y + high.y, 0, 1e-5);
    EXPECT_NEAR(high.x - low.x, 5 * 1.65f, 1e-5);
}

TEST_F(BuilderTest, WithoutATemplateNothingIsBuiltAndTheBoardIsNotTold) {
    b.builder->cellTemplate = nullptr;
    b.Build();
    EXPECT_EQ(b.w.capture.Lines(),
              (std::vector<LogLine>{{LogLevel::Warning, "BoardBuilder on \"Board\": no cell "
                                                        "template, so no board is built"}}));
    EXPECT_TRUE(b.board->Children().empty());
    EXPECT_EQ(probe.initCalls, 0);
    // A press where a tile would have been must not reach the board component either.
    b.w.scene->PressPointer(b.PixelOf({1, 1}));
    b.Frames(1);
    EXPECT_TRUE(probe.clicks.empty());
}

TEST_F(BuilderTest, PressesOfSeveralFingersInOneFrameAreEachServedInOrderOneAFrame) {
    b.Build();
    // A thumb resting on the screen's edge, then two fingers on tiles, all before one frame.
    b.w.scene->PressPointer({2, 2});
    b.w.scene->PressPointer(b.PixelOf({1, 1}));
    b.w.scene->PressPointer(b.PixelOf({4, 6}));
    // Waiting presses leave no frame that could be skipped, so the answer is 0 even though 10 were
    // offered.
    EXPECT_EQ(b.w.scene->IdleFrames(1.0f / 30, 10), 0) << "presses are work";
    // The press off the board uses up this whole frame; the next one is not served early in its
    // place.
    b.Frames(1);
    EXPECT_TRUE(probe.clicks.empty()) << "the thumb is off the board";
    b.Frames(1);
    EXPECT_EQ(probe.clicks, (Points{{1, 1}}));
    // One frame would be enough for the last press. The two spare ones show that no press is
    // served twice.
    b.Frames(3);
    EXPECT_EQ(probe.clicks, (Points{{1, 1}, {4, 6}}));
}

TEST_F(BuilderTest, ATemplateWithoutATileIsAnError) {
    GameObject& plain = b.w.scene->AddTemplate(std::make_unique<GameObject>("Plain"));
    b.builder->cellTemplate = &plain;
    b.Build();
    EXPECT_EQ(b.w.capture.Texts(),
              (std::vector<std::string>{"BoardBuilder on \"Board\": the cell template \"Plain\" "
                                        "has no tile component, so no board is built"}));
    EXPECT_TRUE(b.board->Children().empty());
    EXPECT_EQ(probe.initCalls, 0);
}

/// A tile that is not the game's.
struct PlainTile : ComponentOf<PlainTile, BoardTile> {
    static constexpr const char* kTypeName = "PlainTile";
    Color GetColor() const override { return {}; }
    void SetColor(Color) override {}
    // The same size as the usual tile of BoardWorld, so the tile's type is what differs in the
    // test below.
    Vec2 Dimensions() const override { return {1, 1}; }
    void SetAngle(float) override {}
};

TEST(BoardSetUpFaults, AreReportedWithTheBoardsName) {
    struct Case {
        // Applied to a fresh world before Build, since the set-up is judged in the first frame.
        std::function<void(BoardWorld&)> spoil;
        std::string error;
        std::size_t tiles; // in matchGrid afterwards
    } cases[] = {
        {[](BoardWorld& b) { b.mode->settings = nullptr; },
         "no settings; the values of a new GameSettings apply", 48},
        {[](BoardWorld& b) { b.mode->defaultCells.clear(); },
         "defaultCells is empty; tiles keep the template's look", 48},
        {[](BoardWorld& b) { b.mode->powerupCells.clear(); },
         "powerupCells is empty; no power-up can be drawn", 48},
        {[](BoardWorld& b) {
             GameObject& plain = b.w.scene->AddTemplate(std::make_unique<GameObject>("Plain"));
             plain.AddComponent<PlainTile>();
             b.builder->cellTemplate = &plain;
         },
         "the tile at (0, 0) is not a MatchCell; the board stays empty", 0},
    };
    for (auto& c : cases) {
        BoardWorld b;
        c.spoil(b);
        b.Build();
        // The whole log is compared, so each fault must be reported exactly once, as an error, and
        // bring no other message with it. Messages logged by the play further down are not
        // checked.
        EXPECT_EQ(b.w.capture.Lines(),
                  (std::vector<LogLine>{
                      {LogLevel::Error, "MatchModeRectRectangle on \"Board\": " + c.error}}));
        const auto& grid = b.mode->matchGrid;
        EXPECT_EQ(std::size_t(grid.Width() * grid.Height()), c.tiles) << c.error;
        // The board still plays as far as it can.
        b.mode->SetStarted(true);
        // An empty grid has no tile to press, but the grid change below is still asked for.
        if (c.tiles) b.Tap({0, 0});
        b.mode->ChangeGrid(10);
        b.Frames(20);
        EXPECT_EQ(std::size_t(grid.Width() * grid.Height()), c.tiles) << c.error;
    }
}

TEST_F(BuilderTest, APressOnTheBoardIsDeliveredAsItsPointInTheSameFrame) {
    b.Build();
    for (BoardPoint p : {BoardPoint{0, 0}, BoardPoint{5, 7}, BoardPoint{2, 3}})
        b.Tap(p);
    EXPECT_EQ(probe.clicks, (Points{{0, 0}, {5, 7}, {2, 3}}));
    // Frame 1 built the board, so the three taps fall in frames 2, 3 and 4, each in the frame that
    // was run for it.
    EXPECT_EQ(probe.clickFrames, (std::vector<std::int64_t>{2, 3, 4}));

    // A press just inside the corner of a tile still counts; 100 pixels are one unit.
    Vec2 corner = b.PixelOf({4, 1});
    // A tile is 100 pixels wide, so its edge lies 50 from the centre and 49 is still inside.
    b.w.scene->PressPointer({corner.x + 49, corner.y + 49});
    b.Frames(1);
    EXPECT_EQ(probe.clicks.back(), (BoardPoint{4, 1}));
}

TEST_F(BuilderTest, AMirroredBoardTakesPressesAtItsMirroredPoints) {
    // A tile size of 1 times a spacing of -1 gives a pitch of -1 across, while the rows still go
    // up.
    b.builder->spacing = {-1, 1};
    b.Build();
    EXPECT_LT(b.PixelOf({5, 0}).x, b.PixelOf({0, 0}).x); // x grows to the west
    for (BoardPoint p : {BoardPoint{0, 0}, BoardPoint{5, 7}, BoardPoint{2, 3}})
        b.Tap(p);
    EXPECT_EQ(probe.clicks, (Points{{0, 0}, {5, 7}, {2, 3}}));
}

TEST_F(BuilderTest, PressesOffTheBoardOrWithTapsOffAreIgnored) {
    b.Build();
    // One step past each side in turn: left, right, top and bottom of the 6 x 8 board.
    for (BoardPoint off :
         {BoardPoint{-1, 3}, BoardPoint{6, 0}, BoardPoint{2, 8}, BoardPoint{0, -1}})
        b.Tap(off);
    b.w.scene->PressPointer({2, 2}); // top-left corner of the screen
    b.Frames(3);                     // frames without presses
    EXPECT_TRUE(probe.clicks.empty());

    b.builder->processTaps = false;
    // (1, 1) is a point on the board, so only the switch can hold this press back.
    b.Tap({1, 1});
    EXPECT_TRUE(probe.clicks.empty());
}

TEST(MatchCell, FindsTheImageOfItsSpriteChild) {
    BoardWorld b;
    b.Build();
    MatchCell& cell = b.At(1, 2);
    UIImage* image = cell.Owner().FindChild("Sprite")->GetComponent<UIImage>();
    EXPECT_EQ(cell.Image(), image);
    cell.SetColor({0.5f, 0.25f, 1, 1});
    EXPECT_EQ(image->color, (Color{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(cell.GetColor(), image->color);
    // The size is that of the Sprite child's UIRect in the template.
    EXPECT_EQ(cell.Dimensions(), (Vec2{1, 1}));
    // Each copy of the template found its own image, though the template's was looked up first.
    EXPECT_NE(b.At(1, 3).Image(), image);
    EXPECT_TRUE(b.w.capture.Lines().empty());
}

TEST(MatchCell, WithoutASpriteChildEveryAskLogsTheError) {
    TestWorld w;
    auto& cell = w.scene->CreateObject("tile").AddComponent<MatchCell>();
    // This child does carry an image, but it is not called "Sprite", and the cell must not take
    // it.
    w.scene->CreateObject("Picture", &cell.Owner()).AddComponent<UIImage>();
    w.Load();
    EXPECT_EQ(cell.Image(), nullptr);
    EXPECT_EQ(cell.Dimensions(), (Vec2{0, 0}));
    cell.SetColor({1, 0, 0, 1}); // nothing to colour, nothing breaks
    const LogLine line{LogLevel::Error, "Cannot retreive Image component from any child."};
    // One line each for Image, Dimensions and SetColor: a failed lookup is reported again on every
    // call.
    EXPECT_EQ(w.capture.Lines(), (std::vector<LogLine>{line, line, line}));
}

TEST(MatchCell, AnglesTurnAboutZOnly) {
    TestWorld w;
    auto& cell = w.scene->CreateObject("tile").AddComponent<MatchCell>();
    cell.Owner().localRotation = Quat::Euler(0, 180, 0); // a flipped tile
    cell.SetAngle(30);
    // SetAngle replaces the whole rotation, so the half turn about y is gone. It does not add up
    // either: SetAngle(0) after 30 degrees gives no turn at all.
    EXPECT_NEAR(Angle(cell.Owner().localRotation, Quat::Euler(0, 0, 30)), 0, 0.1);
    cell.SetAngle(0);
    EXPECT_NEAR(Angle(cell.Owner().localRotation, Quat{}), 0, 0.1);
}

} // namespace
} // namespace td::test
