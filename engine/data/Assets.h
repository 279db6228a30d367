#pragma once
// What a backend needs of the designer data to draw and play it: the folder the files are in
// and the sound groups. Pictures reach it as Sprites in the draw list. The data loader fills
// these; the backend never sees the game's own assets.

#include "engine/audio/Audio.h"

#include <filesystem>
#include <optional>
#include <string>

namespace td {

struct AssetFolder {
    std::filesystem::path root;
    SoundBank sounds;
};

/// The longest side of a picture the game decodes. A file that declares more is refused before
/// anything is allocated for its pixels (4096 x 4096 is 64 MB decoded; no screen shows more of
/// one sprite).
constexpr int kMaxPictureSide = 4096;

/// Resolves a name inside the assets folder; refuses absolute names and names that leave it.
std::optional<std::filesystem::path> ResolveAssetPath(const std::filesystem::path& root,
                                                      const std::string& name);

} // namespace td
