#include "backends/sdl/FilePreferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace td::sdl {

namespace fs = std::filesystem;

namespace {

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

/// Writes all of text to a new file and forces it to the disk.
bool WriteDurably(const fs::path& file, const std::string& text, std::string& error) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadWhole(const fs::path& file, std::string& text, std::string& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return true;
}

void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd); // makes the rename itself durable; not every file system supports it
    ::close(fd);
}

} // namespace

FilePreferences::FilePreferences(fs::path file, Log& log) : file_(std::move(file)), log_(log) {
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

void FilePreferences::Read() {
    // Absent, or not even looked up (then writing would fail just the same): nothing stored.
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;

    std::string problem, text;
    if (!ReadWhole(file_, text, problem)) {
        problem = "it cannot be read: " + problem;
    } else {
        std::map<std::string, std::int32_t> read;
        try {
            auto json = nlohmann::json::parse(text);
            if (!json.is_object()) throw std::runtime_error("it is not a JSON object of numbers");
            for (auto& [key, value] : json.items()) {
                // An unsigned value is compared as one: 18446744073709551615 is not -1.
                bool whole =
                    value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <=
                              std::uint64_t(std::numeric_limits<std::int32_t>::max())
                        : value.is_number_integer() &&
                              value.get<std::int64_t>() >=
                                  std::numeric_limits<std::int32_t>::min() &&
                              value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
                if (!whole)
                    throw std::runtime_error("/" + key + ": " + value.dump() +
                                             " is not a 32-bit whole number");
                read[key] = value.get<std::int32_t>();
            }
            values_ = std::move(read);
            return;
        } catch (const nlohmann::json::parse_error& e) {
            std::string what = e.what();
            auto start = what.find("] ");
            problem = start == std::string::npos ? what : what.substr(start + 2);
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }

    // Never overwrite what we could not read: move it out of the way under a fresh name.
    fs::path aside = file_;
    aside += ".corrupt-" + Timestamp();
    for (int n = 2; fs::exists(aside, ec); ++n) {
        aside = file_;
        aside += ".corrupt-" + Timestamp() + "-" + std::to_string(n);
    }
    fs::rename(file_, aside, ec);
    if (ec) {
        writable_ = false;
        log_.Error("Preferences file " + file_.string() + " is unusable (" + problem +
                   ") and cannot be moved aside (" + ec.message() +
                   "); starting with defaults, and nothing will be saved this run");
        return;
    }
    keptAside_ = aside;
    log_.Error("Preferences file " + file_.string() + " is unusable (" + problem +
               "); kept it as " + aside.string() + " and started with defaults");
}

bool FilePreferences::Write() {
    nlohmann::json json = nlohmann::json::object();
    for (auto& [key, value] : values_)
        json[key] = value;
    std::string text = json.dump(2) + "\n";

    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    fs::path temporary = file_;
    temporary += ".tmp-" + std::to_string(::getpid());
    std::string error;
    if (WriteDurably(temporary, text, error)) {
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
