#pragma once
// Debug log: plain lines, warnings and errors, delivered to any number of sinks.
// Safe to write from any thread (the crash reporter's continuation runs on a worker).

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace td {

enum class LogLevel { Info, Warning, Error };

const char* ToString(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;

    /// Returns an id for RemoveSink. Sinks are called under the log's lock, one line at a time.
    int AddSink(Sink sink);
    void RemoveSink(int id);

    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    void Write(LogLevel level, std::string_view text);

private:
    std::mutex mutex_;
    std::vector<std::pair<int, Sink>> sinks_;
    int nextId_ = 1;
};

/// Keeps every line written while it lives; for tests.
class LogCapture {
public:
    explicit LogCapture(Log& log);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    std::vector<std::string> Texts() const;

private:
    Log& log_;
    int id_;
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

} // namespace td
