#include "board/GameSettings.h"

namespace td {

const char* ToString(CellType type) {
    switch (type) {
    case CellType::BLUE:
        return "BLUE";
    case CellType::ORANGE:
        return "ORANGE";
    case CellType::PINK:
        return "PINK";
    case CellType::YELLOW:
        return "YELLOW";
    case CellType::BLACK:
        return "BLACK";
    case CellType::POWERUP:
        return "POWERUP";
    }
    return "?";
}

} // namespace td
