#pragma once
// The files of the designer data as the loader reads them: the disk's (the desktop, the tools,
// the tests), or files the program holds in memory (the browser build carries its data in the
// page's code, so the page needs no file system).

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace td {

class DataFiles {
public:
    virtual ~DataFiles() = default;
    /// Why path is not a regular file that can be read ("no such file", "not a regular file",
    /// "cannot be read (...)"), or empty when it is one.
    virtual std::string FileProblem(const std::filesystem::path& path) const = 0;
    virtual bool IsFolder(const std::filesystem::path& path) const = 0;
    /// The whole file into out; false when it cannot be read.
    virtual bool Read(const std::filesystem::path& path, std::string& out) const = 0;
    /// The path with every link followed, or nothing with the reason in problem.
    virtual std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path,
                                                          std::string& problem) const = 0;
    /// What the designer-data loader made of the file once and these files keep for it (its
    /// parsed document, see ParsedFiles in data/GameData.h), or null: the loader reads the file.
    /// Only the loader knows the type.
    virtual std::shared_ptr<const void> Kept(const std::filesystem::path&) const { return nullptr; }
};

/// The machine's own files.
const DataFiles& DiskFiles();

/// Files kept in memory by their path ("/assets/scene.json"); folders are the paths above
/// them, and there are no links. The contents are not copied: they must outlive this.
class MemoryFiles : public DataFiles {
public:
    void Add(const std::filesystem::path& path, std::string_view contents);

    std::string FileProblem(const std::filesystem::path& path) const override;
    bool IsFolder(const std::filesystem::path& path) const override;
    bool Read(const std::filesystem::path& path, std::string& out) const override;
    std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path,
                                                  std::string& problem) const override;

private:
    const std::string_view* Find(const std::filesystem::path& path) const;
    std::map<std::string, std::string_view, std::less<>> files_;
};

} // namespace td
