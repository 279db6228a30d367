#pragma once
// The designer data as the page fetches it (data.json): one JSON object from each file's path
// ("/assets/scene.json") to its text, handed to the loader as files.

#include "engine/data/DataFiles.h"

#include <map>
#include <optional>
#include <string>

namespace td::web {

/// Holds the texts its files point into; read once, then only read from.
class DataBundle {
public:
    /// Reads the bundle's text; the problem when it is not one, and then holds no files.
    std::optional<std::string> Read(const std::string& text);
    const DataFiles& Files() const { return files_; }

private:
    std::map<std::string, std::string> texts_;
    MemoryFiles files_;
};

} // namespace td::web
