#include "board/BoardPoint.h"

#include <charconv>

namespace td {

std::string BoardPoint::ToString() const {
    // No allocation within the short-string buffer: tiles are renamed on every arrival of a
    // grid change.
    char xs[16], ys[16];
    char* xEnd = std::to_chars(xs, xs + sizeof xs, x).ptr;
    char* yEnd = std::to_chars(ys, ys + sizeof ys, y).ptr;
    std::string text;
    text.reserve(std::size_t(xEnd - xs) + std::size_t(yEnd - ys) + 4);
    text += '(';
    text.append(xs, xEnd);
    text += ", ";
    text.append(ys, yEnd);
    text += ')';
    return text;
}

} // namespace td
