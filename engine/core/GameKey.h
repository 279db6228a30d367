#pragma once
// The keys the game understands, whatever sent them: a keyboard, a controller, a script.

#include <array>
#include <optional>
#include <string_view>

namespace td {

/// What a key asks of the game. The front ends map their keys and buttons onto these.
enum class GameKey { Up, Down, Left, Right, Next, Previous, Press, Back, Pause };

/// Lower-case names, as recordings and scripts write them.
inline constexpr std::array<std::string_view, 9> kGameKeyNames{
    "up", "down", "left", "right", "next", "previous", "press", "back", "pause"};

inline std::string_view GameKeyName(GameKey key) {
    return kGameKeyNames[std::size_t(key)];
}

/// The key of that name, or none.
inline std::optional<GameKey> GameKeyNamed(std::string_view name) {
    for (std::size_t i = 0; i < kGameKeyNames.size(); ++i)
        if (kGameKeyNames[i] == name) return GameKey(i);
    return std::nullopt;
}

} // namespace td
