#pragma once
// An integer point of the board: x grows towards east, y towards north.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace td {

/// Value type; equal, hashable and addable component-wise.
struct BoardPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    static const BoardPoint North;
    static const BoardPoint East;
    static const BoardPoint South;
    static const BoardPoint West;

    friend constexpr bool operator==(BoardPoint a, BoardPoint b) = default;
    friend constexpr BoardPoint operator+(BoardPoint a, BoardPoint b) {
        return {a.x + b.x, a.y + b.y};
    }

    /// "(x, y)", the name a tile object carries for its point.
    std::string ToString() const;
};

inline constexpr BoardPoint BoardPoint::North{0, 1};
inline constexpr BoardPoint BoardPoint::East{1, 0};
inline constexpr BoardPoint BoardPoint::South{0, -1};
inline constexpr BoardPoint BoardPoint::West{-1, 0};

} // namespace td

template <> struct std::hash<td::BoardPoint> {
    std::size_t operator()(td::BoardPoint p) const noexcept {
        std::uint64_t packed = (std::uint64_t(std::uint32_t(p.x)) << 32) | std::uint32_t(p.y);
        return std::hash<std::uint64_t>{}(packed);
    }
};
