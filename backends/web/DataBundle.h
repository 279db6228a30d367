#pragma once
// The designer data as the page fetches it (data.json: one JSON object from each file's path,
// "/assets/scene.json", to its text), handed to the loader as files. The page parses the JSON
// and hands over frames, one a file: its path, a line break, the length of its text in bytes
// (UTF-8), a line break, the text; "-" for the length of a file that was not a text.

#include "engine/data/DataFiles.h"

#include <map>
#include <optional>
#include <string>

namespace td::web {

/// Holds the texts its files point into; read once, then only read from.
class DataBundle {
public:
    /// Reads the bundle's frames; the problem when they are not a bundle, and then holds no
    /// files.
    std::optional<std::string> Read(const std::string& text);
    const DataFiles& Files() const { return files_; }

private:
    std::map<std::string, std::string> texts_;
    MemoryFiles files_;
};

} // namespace td::web
