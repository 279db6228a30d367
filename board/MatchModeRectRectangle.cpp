#include "board/MatchModeRectRectangle.h"

#include "board/BoardBuilder.h"
#include "board/Matching.h"
#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include <algorithm>
#include <string>

namespace td {

// ---- Set-up ------------------------------------------------------------------------------

void MatchModeRectRectangle::InitGrid() {
    Log& log = *GetServices().log;
    auto error = [&](const std::string& what) {
        log.Error("MatchModeRectRectangle on \"" + Owner().Name() + "\": " + what);
    };
    if (!settings) error("no settings; the values of a new GameSettings apply");
    if (defaultCells.empty()) error("defaultCells is empty; tiles keep the template's look");
    if (powerupCells.empty()) error("powerupCells is empty; no power-up can be drawn");

    const BoardBuilder* builder = Builder();
    if (!builder) return;
    const BoardGrid<BoardTile>& built = builder->Grid();
    BoardGrid<MatchCell> grid(built.Width(), built.Height());
    for (BoardPoint p : built.Points()) {
        auto* cell = built.Get(p) ? built.Get(p)->As<MatchCell>() : nullptr;
        if (!cell) {
            error("the tile at " + p.ToString() + " is not a MatchCell; the board stays empty");
            return;
        }
        grid.Set(p, cell);
    }
    matchGrid = std::move(grid);
    for (MatchCell* cell : matchGrid.Values())
        InitCell(*cell);
}

void MatchModeRectRectangle::Reset() {
    started = false;
    paused = false;
    for (MatchCell* cell : matchGrid.Values())
        if (cell) InitCell(*cell);
}

const std::vector<GameCell*>& MatchModeRectRectangle::KindsToDrawFrom() {
    const GameSettings& s = Settings();
    // Tested in this order, stopping at the first that fails: the draw is made only when the
    // first two hold, which keeps a seed's sequence of draws.
    if (timer < s.TimeWhenPowerupsCanSpawn && started &&
        GetServices().random->Range(0, s.ChanceOfPowerUp - 1) == 0 && !powerupCells.empty())
        return powerupCells;
    return defaultCells;
}

void MatchModeRectRectangle::InitCell(MatchCell& cell) {
    const std::vector<GameCell*>& kinds = KindsToDrawFrom();
    if (!kinds.empty()) {
        std::int32_t index = GetServices().random->Range(0, std::int32_t(kinds.size()) - 1);
        if (const GameCell* kind = kinds[std::size_t(index)]) {
            cell.Type = kind->type;
            cell.SetColor(kind->color.ToColor());
            if (UIImage* image = cell.Image()) image->sprite = kind->sprite;
            cell.Trigger = kind->trigger;
        }
    }
    cell.IsMoving = false;
}

// ---- Taps --------------------------------------------------------------------------------

bool MatchModeRectRectangle::AnyTileMoving() const {
    for (const MatchCell* cell : matchGrid.Values())
        if (cell && cell->IsMoving) return true;
    return false;
}

void MatchModeRectRectangle::OnClick(BoardPoint clickedPoint) {
    if (!started || paused || !matchGrid.Contains(clickedPoint)) return;
    // While tiles slide, and on a tile still growing back (its new kind is hardly visible
    // yet), a tap is taken but does nothing: no miss.
    MatchCell* tapped = matchGrid.Get(clickedPoint);
    bool ignored = !tapped || tapped->growing > 0;
    for (const MatchCell* cell : matchGrid.Values())
        if (!cell || cell->IsMoving) ignored = true;
    if (ignored) {
        if (tapped) TellOthers([tapped](BoardBehaviour& other) { other.OnIgnoredTap(*tapped); });
        return;
    }

    // Every tile is in place here (none moves, none is missing).
    std::vector<BoardPoint> group =
        MatchingGroup(matchGrid, clickedPoint,
                      [this](BoardPoint p) -> CellType& { return matchGrid.Get(p)->Type; });
    if (group.size() > 2) {
        RecolorMatchedCells(group);
        return;
    }
    MatchCell& tile = *matchGrid.Get(group.front());
    if (group.size() == 1 && tile.Type == CellType::POWERUP) return;
    Miss(tile);
}

template <class F> void MatchModeRectRectangle::TellOthers(F&& f) {
    // Index walk: an answer may add components to the object.
    const auto& components = Owner().Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (auto* other = components[i]->As<BoardBehaviour>(); other && other != this) f(*other);
}

void MatchModeRectRectangle::RecolorMatchedCells(const std::vector<BoardPoint>& connectedSet) {
    std::int32_t count = 0;
    for (BoardPoint p : connectedSet) {
        MatchCell* tile = matchGrid.Get(p);
        if (!tile) continue;
        ++count;
        const bool tapped = p == connectedSet.front();
        TellOthers([tile, tapped](BoardBehaviour& other) { other.OnCollect(*tile, tapped); });
        // The trigger of the old kind, before the tile gets its new one.
        if (tile->Trigger) tile->Trigger->Raise();
        tile->Owner().localScale = {0, 0, 0};
        StartRoutine(MaximizeCell(*tile));
        InitCell(*tile);
    }
    if (AddScore) AddScore->Raise(EventPayload::Int(Settings().ScoreGainedPerCell * count));
}

void MatchModeRectRectangle::Miss(MatchCell& tile) {
    GameObject& object = tile.Owner();
    Tweens& tweens = GetScene().GetTweens();
    // A second miss during a flip starts it again from no rotation.
    tweens.Kill(object);
    object.SetWorldRotation(Quat{});
    tweens.Rotate(object, Quat::Euler(0, 180, 0), 0.2f);
    TellOthers([&tile](BoardBehaviour& other) { other.OnMiss(tile); });
    if (Missclick) Missclick->Raise();
}

// ---- Grid changes ------------------------------------------------------------------------

void MatchModeRectRectangle::ChangeGrid(float t) {
    timer = t;
    // A change that began while the last one still moves would read entries the last has not
    // written yet and lose or double tiles; the settings keep this from happening in play.
    if (AnyTileMoving()) {
        GetServices().log->Warning(
            "MatchModeRectRectangle on \"" + Owner().Name() +
            "\": a grid change came while the board still moves; it is skipped");
        return;
    }
    VerticalHorizontalGridChange();
}

void MatchModeRectRectangle::VerticalHorizontalGridChange() {
    Random& random = *GetServices().random;
    const std::int32_t orientation = random.Range(0, 1);
    const std::int32_t phase = random.Range(0, 1);
    // Neighbouring lines go opposite ways; phase picks which way the even ones go.
    auto firstWay = [phase](std::int32_t i) { return (i % 2 == 0) == (phase == 0); };
    std::vector<Glide> glides;
    glides.reserve(std::size_t(matchGrid.Width()) * std::size_t(matchGrid.Height()) +
                   std::size_t(std::max(matchGrid.Width(), matchGrid.Height())));
    if (orientation == 1) {
        for (std::int32_t i = 0; i < matchGrid.Width(); ++i) {
            if (firstWay(i))
                SlideRowUp(FindCol({i, 0}), glides);
            else
                SlideRowDown(FindCol({i, 0}), glides);
        }
    } else {
        for (std::int32_t i = 0; i < matchGrid.Height(); ++i) {
            if (firstWay(i))
                SlideRowLeft(FindRow({0, i}), glides);
            else
                SlideRowRight(FindRow({0, i}), glides);
        }
    }
    // One routine for the whole change, over one array: a routine per tile, each with a heap
    // frame of its own, cost more per tile the larger the board.
    if (!glides.empty()) StartRoutine(GlideTiles(std::move(glides)));
}

std::vector<BoardPoint> MatchModeRectRectangle::FindRow(BoardPoint point) const {
    std::vector<BoardPoint> row;
    row.reserve(std::size_t(matchGrid.Width()));
    for (std::int32_t x = 0; x < matchGrid.Width(); ++x)
        row.push_back({x, point.y});
    return row;
}

std::vector<BoardPoint> MatchModeRectRectangle::FindCol(BoardPoint point) const {
    std::vector<BoardPoint> col;
    col.reserve(std::size_t(matchGrid.Height()));
    for (std::int32_t y = 0; y < matchGrid.Height(); ++y)
        col.push_back({point.x, y});
    return col;
}

// Each slide lists its line from the point whose tile leaves the board.
void MatchModeRectRectangle::SlideRowLeft(std::vector<BoardPoint> row, std::vector<Glide>& glides) {
    MoveGridLines(row, BoardPoint::West, glides);
}

void MatchModeRectRectangle::SlideRowRight(std::vector<BoardPoint> row,
                                           std::vector<Glide>& glides) {
    std::reverse(row.begin(), row.end());
    MoveGridLines(row, BoardPoint::East, glides);
}

void MatchModeRectRectangle::SlideRowUp(std::vector<BoardPoint> col, std::vector<Glide>& glides) {
    std::reverse(col.begin(), col.end());
    MoveGridLines(col, BoardPoint::North, glides);
}

void MatchModeRectRectangle::SlideRowDown(std::vector<BoardPoint> col, std::vector<Glide>& glides) {
    MoveGridLines(col, BoardPoint::South, glides);
}

void MatchModeRectRectangle::MoveGridLines(const std::vector<BoardPoint>& points, BoardPoint dir,
                                           std::vector<Glide>& glides) {
    if (points.empty()) return;
    const BoardPoint first = points.front();
    BoardPoint entry = first;
    if (dir == BoardPoint::West)
        entry = {matchGrid.Width(), first.y};
    else if (dir == BoardPoint::East)
        entry = {-1, first.y};
    else if (dir == BoardPoint::North)
        entry = {first.x, -1};
    else
        entry = {first.x, matchGrid.Height()};

    if (MatchCell* newTile = MakeNewCell(entry)) AddGlide(glides, entry, *newTile, dir);
    for (BoardPoint p : points)
        if (MatchCell* tile = matchGrid.Get(p)) AddGlide(glides, p, *tile, dir);
}

void MatchModeRectRectangle::AddGlide(std::vector<Glide>& glides, BoardPoint start, MatchCell& cell,
                                      BoardPoint dir) {
    cell.IsMoving = true;
    const BoardPoint destination = start + dir;
    const BoardMap& map = Map();
    glides.push_back({Weak<MatchCell>(&cell), &cell, &cell.Owner(),
                      cell.GetLifetime().CountAddress(), map.ToPosition(start),
                      map.ToPosition(destination), destination});
}

namespace {
// The tiles' objects lie scattered on the heap: asking for the next ones while this one is
// written keeps a large board's frame from waiting on each in turn.
void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}
constexpr std::size_t kPrefetchAhead = 8;
} // namespace

Routine MatchModeRectRectangle::GlideTiles(std::vector<Glide> glides) {
    // A tile that goes during the change is left out from then on. Each handle is asked only
    // after the scene has taken objects away: asking one reads its lifetime's count, another
    // place on the heap per tile, which a large board's frame would wait on for every tile.
    const Scene& scene = GetScene();
    std::uint64_t checked = scene.DestroyedCount();
    auto forgetGone = [&glides, &scene, &checked] {
        if (scene.DestroyedCount() == checked) return;
        checked = scene.DestroyedCount();
        for (Glide& glide : glides)
            if (glide.cell && !glide.tile) glide.cell = nullptr;
    };
    co_await Animate(*this, Settings().MoveDuration, [&](MatchModeRectRectangle&, float t) {
        forgetGone();
        for (std::size_t i = 0; i < glides.size(); ++i) {
            if (i + kPrefetchAhead < glides.size()) Prefetch(glides[i + kPrefetchAhead].object);
            const Glide& glide = glides[i];
            if (glide.cell) glide.object->localPosition = glide.from + (glide.to - glide.from) * t;
        }
    });
    forgetGone();
    for (std::size_t i = 0; i < glides.size(); ++i) {
        if (i + kPrefetchAhead < glides.size()) {
            const Glide& ahead = glides[i + kPrefetchAhead];
            Prefetch(ahead.object);
            Prefetch(reinterpret_cast<const char*>(ahead.object) + 64); // its name
            Prefetch(ahead.cell);
            Prefetch(ahead.count); // the grid entry it takes over lets go of the next tile's
        }
        Glide& glide = glides[i];
        MatchCell* cell = glide.cell;
        if (!cell) continue;
        GameObject& object = *glide.object;
        object.localPosition = glide.to;
        if (matchGrid.Contains(glide.destination)) {
            matchGrid.Set(glide.destination, std::move(glide.tile));
            object.SetName(glide.destination.ToString());
            cell->IsMoving = false;
        } else {
            GetScene().Destroy(object);
        }
    }
}

} // namespace td
