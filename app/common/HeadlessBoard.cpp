// The board in the headless runner.
//
//   dump "board": {"Width": W, "Height": H, "types": rows of type names, types[y][x] the
//                  type of point (x, y), row y = 0 (the bottom) first; "moving": whether any
//                  tile slides; "started", "paused"; "timer": the last reported round time;
//                  "cursor": [X, Y], the keys' cursor, only while it shows}
//   script "tap X Y": presses the viewport pixel of board point (X, Y), so the tap takes the
//                  real way: pointer, camera, board map, OnClick. Writes {"tap": [X, Y],
//                  "press": [px, py]} to the trace, with "blocked": true while a test advert
//                  keeps the press from the game.

#include "app/common/Headless.h"
#include "board/BoardBuilder.h"
#include "board/BoardCursor.h"
#include "board/MatchModeRectRectangle.h"
#include "engine/core/Numbers.h"

#include <string>

namespace td {

namespace {

MatchModeRectRectangle* FindBoard(Scene& scene) {
    for (auto& root : scene.Roots())
        if (auto* board = root->GetComponentInChildren<MatchModeRectRectangle>()) return board;
    return nullptr;
}

std::optional<std::int32_t> WholeNumber(const std::string& text) {
    return ParseInt32(text);
}

void DumpBoard(Scene& scene, nlohmann::json& state) {
    MatchModeRectRectangle* board = FindBoard(scene);
    if (!board) return;
    const BoardGrid<MatchCell>& grid = board->matchGrid;
    nlohmann::json types = nlohmann::json::array();
    for (std::int32_t y = 0; y < grid.Height(); ++y) {
        nlohmann::json row = nlohmann::json::array();
        for (std::int32_t x = 0; x < grid.Width(); ++x) {
            const MatchCell* cell = grid.Get({x, y});
            row.push_back(cell ? ToString(cell->Type) : nullptr);
        }
        types.push_back(std::move(row));
    }
    state["board"] = {{"Width", grid.Width()},         {"Height", grid.Height()},
                      {"types", std::move(types)},     {"moving", board->AnyTileMoving()},
                      {"started", board->IsStarted()}, {"paused", board->IsPaused()},
                      {"timer", board->Timer()}};
    if (const BoardCursor* cursor = board->Owner().GetComponent<BoardCursor>();
        cursor && cursor->Shown())
        state["board"]["cursor"] = {cursor->Point().x, cursor->Point().y};
}

std::optional<std::string> Tap(HeadlessGame& game, const ScriptStep& step) {
    auto x = step.args.size() == 2 ? WholeNumber(step.args[0]) : std::nullopt;
    auto y = step.args.size() == 2 ? WholeNumber(step.args[1]) : std::nullopt;
    if (!x || !y) return std::string("tap takes the whole numbers X Y of a board point");
    Scene& scene = game.GetScene();
    MatchModeRectRectangle* board = FindBoard(scene);
    BoardBuilder* builder = board ? board->Builder() : nullptr;
    if (!builder) return std::string("tap needs a board, and the scene has none");
    BoardPoint point{*x, *y};
    if (!board->matchGrid.Contains(point))
        return point.ToString() + " is not on the " + std::to_string(board->matchGrid.Width()) +
               " x " + std::to_string(board->matchGrid.Height()) + " board";
    Camera* camera = Camera::Main(scene);
    if (!camera) return std::string("tap needs a main camera, and the scene has none");
    Vec3 world = builder->Owner().TransformPoint(builder->Map().ToPosition(point));
    Vec2 pixel = camera->WorldToViewport(world, scene.ViewportSize());
    nlohmann::json line{{"tap", {point.x, point.y}}, {"press", {pixel.x, pixel.y}}};
    if (!game.Press(pixel)) line["blocked"] = true;
    game.Emit(std::move(line));
    return std::nullopt;
}

} // namespace

void AddBoardDumpers(HeadlessGame::Extensions& to) {
    to.dumpers["board"] = DumpBoard;
}
void AddBoardCommands(HeadlessGame::Extensions& to) {
    to.commands["tap"] = Tap;
}

} // namespace td
