/*
 * Passes each log line to the registered sinks one after another under one mutex, so lines from
 * different threads reach them in a single order. LogCapture registers itself as such a sink and
 * stores copies under a mutex of its own.
 */
#include "engine/core/Log.h"

#include <algorithm>

namespace td {

const char* ToString(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "info";
}

int Log::AddSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sinks_.emplace_back(nextId_, std::move(sink));
    return nextId_++;
}

void Log::RemoveSink(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

void Log::Write(LogLevel level, std::string_view text) {
    LogLine line{level, std::string(text)};
    // Held while the sinks run, so a sink must not call back into this log: the mutex is not
    // recursive.
    std::lock_guard lock(mutex_);
    for (auto& [id, sink] : sinks_)
        sink(line);
}

LogCapture::LogCapture(Log& log) : log_(log) {
    id_ = log_.AddSink([this](const LogLine& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() {
    // Waits for a write in progress, so no sink call can touch lines_ once this returns.
    log_.RemoveSink(id_);
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& l : lines_)
        out.push_back(l.text);
    return out;
}

} // namespace td
