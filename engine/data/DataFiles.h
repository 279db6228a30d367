#pragma once
// The files of the designer data as the loader reads them: the disk's (the desktop, the tools,
// the tests), or files the program holds in memory (the browser build carries its data in the
// page's code, so the page needs no file system).

#include <nlohmann/json_fwd.hpp>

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
    /// The file's JSON document, when these files keep it parsed already; null: the loader
    /// parses the text.
    virtual std::shared_ptr<const nlohmann::json> Parsed(const std::filesystem::path&) const {
        return nullptr;
    }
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

/// Other files with the JSON documents among them parsed once, for a program that loads the
/// same data many times (a server replaying rounds). The documents are never changed after
/// Keep, so loads on several threads may share them. The files must outlive this.
class ParsedFiles : public DataFiles {
public:
    explicit ParsedFiles(const DataFiles& files) : files_(files) {}
    /// Parses the file and keeps its document; false (and nothing kept) when it cannot be read
    /// or is no JSON, so that a load reports it as it would without this.
    bool Keep(const std::filesystem::path& path);

    std::string FileProblem(const std::filesystem::path& path) const override {
        return files_.FileProblem(path);
    }
    bool IsFolder(const std::filesystem::path& path) const override {
        return files_.IsFolder(path);
    }
    bool Read(const std::filesystem::path& path, std::string& out) const override {
        return files_.Read(path, out);
    }
    std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path,
                                                  std::string& problem) const override {
        return files_.RealPath(path, problem);
    }
    std::shared_ptr<const nlohmann::json> Parsed(const std::filesystem::path& path) const override;

private:
    const DataFiles& files_;
    std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> parsed_;
};

} // namespace td
