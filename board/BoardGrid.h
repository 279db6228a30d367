#pragma once
// The rectangular container of the board's tiles.

#include "board/BoardPoint.h"
#include "engine/core/Weak.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace td {

/// The shape of a board: Width x Height points (0 <= x < Width, 0 <= y < Height), their order
/// and their neighbours.
class GridShape {
public:
    /// Up to four neighbours of a point, in the order east, north, west, south.
    class Neighbours {
    public:
        const BoardPoint* begin() const { return points_.data(); }
        const BoardPoint* end() const { return points_.data() + count_; }
        std::size_t size() const { return count_; }

    private:
        friend class GridShape;
        std::array<BoardPoint, 4> points_{};
        std::size_t count_ = 0;
    };

    /// Points row by row from y = 0 upwards, each row from x = 0 upwards.
    class PointRange {
    public:
        struct Iterator {
            using iterator_category = std::input_iterator_tag;
            using value_type = BoardPoint;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = BoardPoint;
            BoardPoint point;
            std::int32_t width;
            BoardPoint operator*() const { return point; }
            Iterator& operator++() {
                if (++point.x == width) {
                    point.x = 0;
                    ++point.y;
                }
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const Iterator& other) const { return point == other.point; }
        };
        Iterator begin() const { return {{0, height_ > 0 && width_ > 0 ? 0 : height_}, width_}; }
        Iterator end() const { return {{0, height_}, width_}; }

    private:
        friend class GridShape;
        PointRange(std::int32_t width, std::int32_t height) : width_(width), height_(height) {}
        std::int32_t width_, height_;
    };

    GridShape() = default;
    /// A negative size counts as 0.
    GridShape(std::int32_t width, std::int32_t height)
        : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {}

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool Contains(BoardPoint p) const {
        return p.x >= 0 && p.x < width_ && p.y >= 0 && p.y < height_;
    }
    PointRange Points() const { return PointRange(width_, height_); }

    /// The point plus each direction east, north, west, south, kept when on the grid; no
    /// wrap-around.
    Neighbours NeighboursOf(BoardPoint p) const {
        Neighbours n;
        for (BoardPoint dir :
             {BoardPoint::East, BoardPoint::North, BoardPoint::West, BoardPoint::South}) {
            BoardPoint q = p + dir;
            if (Contains(q)) n.points_[n.count_++] = q;
        }
        return n;
    }

    /// Index of a point in row-by-row order, for per-point scratch arrays.
    std::size_t Index(BoardPoint p) const {
        assert(Contains(p));
        return std::size_t(p.y) * std::size_t(width_) + std::size_t(p.x);
    }

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

/// One entry a point of its shape, each a tile or none. Holds weak handles: it owns no tile,
/// and an entry whose tile was destroyed reads as none. Copying a grid copies its entries; the
/// copies are independent afterwards.
template <class T> class BoardGrid : public GridShape {
public:
    /// Entries in the order of Points(); each is the tile or null.
    class ValueRange {
    public:
        struct Iterator {
            using iterator_category = std::input_iterator_tag;
            using value_type = T*;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = T*;
            typename std::vector<Weak<T>>::const_iterator at;
            T* operator*() const { return at->Get(); }
            Iterator& operator++() {
                ++at;
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                ++at;
                return before;
            }
            bool operator==(const Iterator& other) const { return at == other.at; }
        };
        Iterator begin() const { return {entries_.begin()}; }
        Iterator end() const { return {entries_.end()}; }

    private:
        friend class BoardGrid;
        explicit ValueRange(const std::vector<Weak<T>>& entries) : entries_(entries) {}
        const std::vector<Weak<T>>& entries_;
    };

    BoardGrid() = default;
    /// A grid of that shape with no tiles; a negative size counts as 0.
    BoardGrid(std::int32_t width, std::int32_t height)
        : GridShape(width, height), entries_(std::size_t(Width()) * std::size_t(Height())) {}

    /// The tile at a point of the grid, or null. Callers test Contains first.
    T* Get(BoardPoint p) const { return entries_[Index(p)].Get(); }
    void Set(BoardPoint p, T* tile) { entries_[Index(p)] = Weak<T>(tile); }
    void Set(BoardPoint p, Weak<T> tile) { entries_[Index(p)] = std::move(tile); }

    ValueRange Values() const { return ValueRange(entries_); }

private:
    std::vector<Weak<T>> entries_;
};

} // namespace td
