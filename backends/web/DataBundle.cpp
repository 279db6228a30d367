/*
 * Walks the frames front to back into texts_, then lists them in files_. One bad frame rejects the
 * whole bundle.
 */
#include "backends/web/DataBundle.h"

#include <charconv>

namespace td::web {

std::optional<std::string> DataBundle::Read(const std::string& text) {
    texts_.clear();
    files_ = MemoryFiles();
    const std::string damaged = "the designer data (data.json) is damaged";
    if (text.empty()) return damaged;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t pathEnd = text.find('\n', at);
        std::size_t sizeEnd = pathEnd == std::string::npos ? pathEnd : text.find('\n', pathEnd + 1);
        if (sizeEnd == std::string::npos || pathEnd == at) {
            texts_.clear();
            return damaged;
        }
        std::string path = text.substr(at, pathEnd - at);
        std::size_t size = 0;
        const char* first = text.data() + pathEnd + 1;
        const char* last = text.data() + sizeEnd;
        // The length must be digits right up to the line break, so "-" and "12x" both fail.
        // sizeEnd lies inside the text, so the subtraction below cannot wrap.
        auto [end, error] = std::from_chars(first, last, size);
        if (error != std::errc() || end != last || first == last ||
            size > text.size() - sizeEnd - 1) {
            texts_.clear();
            return damaged + " at " + path;
        }
        texts_[path] = text.substr(sizeEnd + 1, size);
        at = sizeEnd + 1 + size;
    }
    // Files are added only once texts_ is complete, as a repeated path replaces the earlier text.
    for (const auto& [path, contents] : texts_)
        files_.Add(path, contents);
    return std::nullopt;
}

} // namespace td::web
