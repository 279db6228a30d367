/*
 * Serves files to the loader through one interface from two sources: the disk, asked through error
 * codes so that a bad path is reported and not thrown, and a map from path to contents in memory.
 * The map has no entries for folders; a folder exists when some file's key lies below its path.
 * Paths go through Key before they are stored or looked up there, so different spellings of one
 * path meet.
 */
#include "engine/data/DataFiles.h"

#include <cstdio>
#include <memory>
#include <system_error>

namespace td {

namespace fs = std::filesystem;

namespace {

class Disk : public DataFiles {
public:
    // The non-throwing calls: over-long names, link loops and closed folders are errors of
    // the data.
    std::string FileProblem(const fs::path& path) const override {
        std::error_code ec;
        fs::file_status status = fs::status(path, ec);
        // Tested ahead of ec, since a missing file can set ec as well and would then get the
        // longer message.
        if (status.type() == fs::file_type::not_found) return "no such file";
        if (ec) return "cannot be read (" + ec.message() + ")";
        if (!fs::is_regular_file(status)) return "not a regular file";
        return {};
    }
    bool IsFolder(const fs::path& path) const override {
        std::error_code ec;
        return fs::is_directory(path, ec);
    }
    bool Read(const fs::path& path, std::string& out) const override {
        // C's stdio rather than a stream: streams bring all of the locale machinery along.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                           std::fclose);
        if (!in) return false;
        out.clear();
        char chunk[16384];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;)
            out.append(chunk, n);
        // fread gives 0 both at the end and on an error, and ferror tells them apart; after a
        // false, out may hold the part read so far.
        return !std::ferror(in.get());
    }
    std::optional<fs::path> RealPath(const fs::path& path, std::string& problem) const override {
        std::error_code ec;
        fs::path real = fs::canonical(path, ec);
        if (!ec) return real;
        problem = ec.message();
        return std::nullopt;
    }
};

/// Whether path has no "." or ".." part and no doubled or trailing separator, so that it is
/// its own normal form (as nearly every name the loader asks for is).
bool Plain(const std::string& path) {
    // "/a" begins with an empty part, allowed at start 0 only; "/" alone counts as a trailing
    // separator and so goes through the full normalisation.
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if ((part.empty() && start > 0) || part == "." || part == "..") return false;
        start = end + 1;
        if (start == path.size()) return false; // a trailing separator
    }
    return true;
}

std::string Key(const fs::path& path) {
    if (Plain(path.native())) return path.native();
    std::string key = path.lexically_normal().generic_string();
    // Normalising "/a/b/../" leaves "/a/", which must lose its slash to match "/a"; the size test
    // keeps the root "/" itself.
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

} // namespace

const DataFiles& DiskFiles() {
    static const Disk disk;
    return disk;
}

void MemoryFiles::Add(const fs::path& path, std::string_view contents) {
    files_[Key(path)] = contents;
}

const std::string_view* MemoryFiles::Find(const fs::path& path) const {
    auto it = files_.find(Key(path));
    return it == files_.end() ? nullptr : &it->second;
}

std::string MemoryFiles::FileProblem(const fs::path& path) const {
    if (Find(path)) return {};
    return IsFolder(path) ? "not a regular file" : "no such file";
}

bool MemoryFiles::IsFolder(const fs::path& path) const {
    std::string prefix = Key(path);
    if (prefix != "/") prefix += '/';
    // Keys are sorted, so if any file lies below the folder, the first key not less than the
    // prefix does: "/assets/" finds "/assets/scene.json". The prefix's slash keeps "/assets2/x"
    // from counting.
    auto it = files_.lower_bound(prefix);
    return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool MemoryFiles::Read(const fs::path& path, std::string& out) const {
    const std::string_view* file = Find(path);
    if (!file) return false;
    out.assign(file->begin(), file->end());
    return true;
}

std::optional<fs::path> MemoryFiles::RealPath(const fs::path& path, std::string& problem) const {
    if (!Find(path) && !IsFolder(path)) {
        problem = "no such file";
        return std::nullopt;
    }
    return fs::path(Key(path));
}

} // namespace td
