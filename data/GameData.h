#pragma once
// The loaded designer data: assets (settings, tile kinds, events, sprites), the sound bank
// and the build's settings. Owns every asset for the whole run; components only reference them.
//
// Loading never crashes and never falls back to a default on bad data: it returns a message
// that names the file, the path inside it (and the line where the parser knows it) and what is
// wrong, e.g.  assets/scene.json: /objects/12/components/0/fields/settings: no asset "X".

#include "board/GameSettings.h"
#include "events/GameEvent.h"
#include "platform/Assets.h"
#include "platform/Registry.h"
#include "platform/UI.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace td {

/// The loaded data. Its AssetFolder part (root, sounds) is what a backend is given.
class GameData : public AssetFolder {
public:
    std::map<std::string, std::unique_ptr<GameSettings>, std::less<>> settings;
    std::map<std::string, std::unique_ptr<GameCell>, std::less<>> cells;
    std::map<std::string, std::unique_ptr<GameEvent>, std::less<>> events;
    std::map<std::string, std::unique_ptr<Sprite>, std::less<>> sprites;
    /// Identifiers issued by outside services and other build settings.
    std::map<std::string, std::string, std::less<>> config;

    GameEvent* Event(std::string_view name) const;
    /// Config value, or fallback when the key is absent.
    std::string Config(std::string_view key, std::string fallback = {}) const;
};

/// Loads every asset file of a data folder (settings, kinds, events, sprites, sounds, config).
/// Returns an error message, or nothing on success.
std::optional<std::string> LoadGameData(const std::filesystem::path& folder, GameData& out);

/// Builds the scene file's objects and templates into scene (not yet Load()ed).
std::optional<std::string> LoadScene(const GameData& data, const TypeRegistry& registry,
                                     Scene& scene, const std::filesystem::path& file);

} // namespace td
