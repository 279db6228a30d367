/*
 * Copies a template tile once per grid point, then turns pointer presses and queued taps into
 * clicks on the sibling board components. Start builds the grid and the map; Update uses both to
 * find the point hit, and does nothing while no board is built.
 */
#include "board/BoardBuilder.h"

#include "board/MatchMode.h"
#include "engine/core/Log.h"
#include "engine/ui/UI.h"

#include <string>
#include <utility>

namespace td {

namespace {
std::string Where(const Component& c) {
    return "BoardBuilder on \"" + c.Owner().Name() + "\"";
}
} // namespace

template <class F> void BoardBuilder::ForEachBoardComponent(F&& f) {
    // Index walk: an answer may add components to the object.
    const auto& components = Owner().Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (auto* board = components[i]->As<BoardBehaviour>()) f(*board);
}

void BoardBuilder::Start() {
    if (!built_) Build();
}

// Each failed check returns before built_ is set, so Update keeps ignoring presses. A zero Width
// or Height passes: the grid is empty, yet InitGrid is still called.
void BoardBuilder::Build() {
    Log& log = *GetServices().log;
    GameObject* source = cellTemplate.Get();
    if (!source) {
        log.Warning(Where(*this) + ": no cell template, so no board is built");
        return;
    }
    const BoardTile* sourceTile = source->GetComponent<BoardTile>();
    if (!sourceTile) {
        log.Error(Where(*this) + ": the cell template \"" + source->Name() +
                  "\" has no tile component, so no board is built");
        return;
    }
    if (Width < 0 || Height < 0) {
        log.Error(Where(*this) + ": Width and Height must not be negative, so no board " +
                  "is built");
        return;
    }
    built_ = true;
    grid_ = BoardGrid<BoardTile>(Width, Height);

    Vec2 dims = sourceTile->Dimensions();
    map_.pitch = {dims.x * spacing.x, dims.y * spacing.y};
    map_.origin = {};
    // Centres the tile positions: Width 6 at pitch 1 gives origin.x = -2.5, so columns run from
    // -2.5 to 2.5.
    if (alignment == BoardAlignment::Center)
        map_.origin = {-float(Width - 1) * map_.pitch.x / 2, -float(Height - 1) * map_.pitch.y / 2};

    Scene& scene = GetScene();
    for (BoardPoint p : grid_.Points()) {
        GameObject& tileObject = scene.Instantiate(*source, &Owner());
        BoardTile* tile = tileObject.GetComponent<BoardTile>();
        tileObject.localScale = {1, 1, 1};
        tileObject.localPosition = map_.ToPosition(p);
        tileObject.SetName(p.ToString());
        tile->SetAngle(0);
        grid_.Set(p, tile);
    }
    // Runs after the loop, so each component finds the grid filled and the map set.
    ForEachBoardComponent([](BoardBehaviour& board) { board.InitGrid(); });
}

void BoardBuilder::Update() {
    // Taken before any early return, so a tap queued while processTaps is off is dropped instead
    // of firing later.
    const std::optional<BoardPoint> tapped = std::exchange(pendingTap_, std::nullopt);
    Scene& scene = GetScene();
    if (!processTaps || !built_) return;
    BoardPoint point;
    if (scene.Pointer().pressedThisFrame) {
        Camera* camera = Camera::Main(scene);
        if (!camera) return;
        Vec3 world = camera->ViewportToWorld(scene.Pointer().position, scene.ViewportSize());
        point = map_.ToPoint(Owner().InverseTransformPoint(world));
    } else if (tapped) {
        point = *tapped;
    } else {
        return;
    }
    // Also rejects the kNowhere that ToPoint gives for a position it can't map.
    if (!grid_.Contains(point)) return;
    ForEachBoardComponent([point](BoardBehaviour& board) { board.OnClick(point); });
}

} // namespace td
