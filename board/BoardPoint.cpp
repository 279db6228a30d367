#include "board/BoardPoint.h"

#include <charconv>

namespace td {

std::string BoardPoint::ToString() const {
    // One allocation at most (none within the short-string buffer): tiles are renamed on
    // every arrival of a grid change.
    char buffer[32];
    char* end = buffer;
    *end++ = '(';
    end = std::to_chars(end, buffer + sizeof buffer, x).ptr;
    *end++ = ',';
    *end++ = ' ';
    end = std::to_chars(end, buffer + sizeof buffer, y).ptr;
    *end++ = ')';
    return std::string(buffer, end);
}

} // namespace td
