#include "board/BoardCamera.h"

#include "board/BoardTile.h"

#include <algorithm>
#include <cmath>

namespace td {

double BoardCamera::Factor(const BoardBuilder& board, std::int32_t framedWidth,
                           std::int32_t framedHeight) {
    GameObject* source = board.CellTemplate();
    const BoardTile* tile = source ? source->GetComponent<BoardTile>() : nullptr;
    if (!tile) return 1;
    Vec2 dims = tile->Dimensions();
    // From the first tile's outer edge to the last one's, as the builder lays them out.
    auto extent = [](std::int32_t tiles, double tileSize, double spacing) {
        return std::max(0, tiles - 1) * std::fabs(tileSize * spacing) + std::fabs(tileSize);
    };
    double across = extent(framedWidth, dims.x, board.spacing.x);
    double up = extent(framedHeight, dims.y, board.spacing.y);
    double factor = 1;
    if (across > 0)
        factor = std::max(factor, extent(board.Width, dims.x, board.spacing.x) / across);
    if (up > 0) factor = std::max(factor, extent(board.Height, dims.y, board.spacing.y) / up);
    return factor;
}

void BoardCamera::Awake() {
    Camera* camera = Owner().GetComponent<Camera>();
    const BoardBuilder* builder = board.Get();
    if (!camera || !builder) return;
    double factor = Factor(*builder, framedWidth, framedHeight);
    if (factor == 1) return; // the framed board, or a smaller one: the sizes as written
    camera->sizeScale = float(factor);
    camera->orthographicSize = float(double(camera->orthographicSize) * factor);
}

} // namespace td
