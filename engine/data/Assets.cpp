/*
 * Judges a name by its parts alone, without asking the disk: even "a/../b", which would stay
 * inside the folder, is refused.
 */
#include "engine/data/Assets.h"

namespace td {

std::optional<std::filesystem::path> ResolveAssetPath(const std::filesystem::path& root,
                                                      const std::string& name) {
    std::filesystem::path p(name);
    if (name.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return std::nullopt;
    for (auto& part : p)
        if (part == "..") return std::nullopt;
    return root / p;
}

} // namespace td
