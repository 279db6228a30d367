#include "backends/web/DataBundle.h"

#include "engine/data/JsonText.h"

namespace td::web {

std::optional<std::string> DataBundle::Read(const std::string& text) {
    texts_.clear();
    files_ = MemoryFiles();
    JsonText parsed = ParseJson(text);
    if (!parsed.ok || !parsed.value.is_object()) return "the designer data (data.json) is damaged";
    for (auto& [path, file] : parsed.value.items()) {
        if (!file.is_string()) {
            texts_.clear();
            return "the designer data (data.json) is damaged at " + path;
        }
        texts_[path] = file.get<std::string>();
    }
    for (const auto& [path, contents] : texts_)
        files_.Add(path, contents);
    return std::nullopt;
}

} // namespace td::web
