#include "backends/sdl/FilePreferences.h"

#include "backends/sdl/DurableFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace td::sdl {

namespace fs = std::filesystem;

namespace {

/// Reads the file whole, unless it is larger than a preferences file can be.
bool ReadWhole(const fs::path& file, std::string& text, std::string& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "it cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        std::uint64_t(info.st_size) > kMaxPreferencesBytes) {
        error = "larger than " + std::to_string(kMaxPreferencesBytes / 1024) + " KiB (" +
                std::to_string(info.st_size) + " bytes)";
        ::close(fd);
        return false;
    }
    char buffer[4096];
    // A file that grows while it is read is cut at one byte past the limit, which the parser
    // then refuses, so memory stays bounded whatever the file.
    while (text.size() <= kMaxPreferencesBytes) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "it cannot be read: " + std::string(std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return true;
}

/// Holds an exclusive lock on a folder while alive, so that copies of the game sharing it
/// write one at a time. Without a lock (a file system that has none) the merge still runs.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // makes the rename itself durable; not every file system supports it
    ::close(fd);
}

} // namespace

FilePreferences::FilePreferences(fs::path file, Log& log, PreferenceRules rules)
    : file_(std::move(file)), log_(log), rules_(std::move(rules)) {
    RemoveStaleTemporaries();
    Read();
}

void FilePreferences::RemoveStaleTemporaries() {
    // A write killed half-way leaves "<name>.tmp-<pid>". Another game running now may be in
    // the middle of its own write, so only files that no running writer can own go: ours
    // (a former process with our pid), those of pids that are gone, and any that were left
    // well before this start (a reused pid; a write takes milliseconds).
    const std::string prefix = file_.filename().string() + ".tmp-";
    const auto startedBefore = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    std::error_code ec;
    fs::directory_iterator it(file_.parent_path().empty() ? "." : file_.parent_path(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        pid_t pid = pid_t(std::stol(digits));
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        bool gone = pid <= 0 || pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
        bool old = it->last_write_time(fileError) < startedBefore && !fileError;
        if (!gone && !old) continue;
        if (fs::remove(it->path(), fileError))
            log_.Info("Removed " + it->path().string() + ", left by a write that did not finish");
    }
}

std::int32_t FilePreferences::GetInt(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

void FilePreferences::SetInt(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    if (writable_) saved_ = Write();
}

void FilePreferences::KeepAtLeast(const std::string& key, std::int32_t value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second >= value) return; // on disk already
    auto kept = kept_.find(key);
    if (kept != kept_.end() && kept->second >= value) return;
    kept_[key] = value;
    if (writable_) saved_ = Write();
}

void FilePreferences::Read() {
    if (auto read = Load(true)) values_ = std::move(*read);
}

std::optional<std::map<std::string, std::int32_t>> FilePreferences::Load(bool atStart) {
    // Absent, or not even looked up (then writing would fail just the same): nothing stored.
    std::error_code ec;
    if (!fs::exists(file_, ec)) return std::nullopt;

    std::string problem, text;
    if (ReadWhole(file_, text, problem)) {
        StoredPreferences stored = ReadStoredPreferences(text, rules_);
        if (stored.problem.empty()) return std::move(stored.values);
        problem = stored.problem;
    }

    // Never overwrite what we could not read: move it out of the way under a fresh name.
    const char* when = atStart ? "" : " (found so while saving)";
    fs::path aside = file_;
    aside += ".corrupt-" + FileTimestamp();
    for (int n = 2; fs::exists(aside, ec); ++n) {
        aside = file_;
        aside += ".corrupt-" + FileTimestamp() + "-" + std::to_string(n);
    }
    fs::rename(file_, aside, ec);
    if (ec) {
        writable_ = false;
        log_.Error("Preferences file " + file_.string() + " is unusable (" + problem + ")" + when +
                   " and cannot be moved aside (" + ec.message() + "); " +
                   (atStart ? "starting with defaults, and n" : "n") +
                   "othing will be saved this run");
        return std::nullopt;
    }
    keptAside_ = aside;
    log_.Error("Preferences file " + file_.string() + " is unusable (" + problem + ")" + when +
               "; kept it as " + aside.string() + (atStart ? " and started with defaults" : ""));
    return std::nullopt;
}

bool FilePreferences::Write() {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    FolderLock lock(file_.parent_path());

    // Another copy of the game may have written since this one read the file.
    std::map<std::string, std::int32_t> merged = values_;
    if (auto onDisk = Load(false)) {
        for (auto& [key, stored] : *onDisk) {
            auto mine = values_.find(key);
            bool best = rules_.IsBestScore(key);
            if (mine != values_.end() && !(best && stored > mine->second)) continue;
            merged[key] = stored;
            // Taken in, so this copy's menu compares with the best there is; unless it is only
            // what this copy kept itself, which its menu has yet to see beat the best.
            auto kept = kept_.find(key);
            if (!best || kept == kept_.end() || stored > kept->second) values_[key] = stored;
        }
    }
    if (!writable_) return false;
    for (auto& [key, value] : kept_) {
        auto it = merged.find(key);
        if (it == merged.end() || it->second < value) merged[key] = value;
    }

    nlohmann::json json = nlohmann::json::object();
    for (auto& [key, value] : merged)
        json[key] = value;
    std::string text = json.dump(2) + "\n";

    fs::path temporary = file_;
    temporary += ".tmp-" + std::to_string(::getpid());
    std::string error;
    if (WriteDurably(temporary, text, 0644, error)) {
        fs::rename(temporary, file_, ec);
        if (!ec) {
            SyncFolder(file_.parent_path());
            return true;
        }
        error = ec.message();
    }
    fs::remove(temporary, ec);
    log_.Error("Cannot save the preferences to " + file_.string() + ": " + error);
    return false;
}

} // namespace td::sdl
