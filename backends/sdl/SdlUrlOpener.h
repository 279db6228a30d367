#pragma once
// Opens links with the desktop's opener (xdg-open), started directly with the URL as its one
// argument: no shell ever sees it. The opener's answer comes later, from its exit status, which
// a thread of its own waits for; its output goes nowhere near the game's.

#include "engine/core/Log.h"
#include "engine/core/Platform.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace td {
class MainThreadQueue;
}

namespace td::sdl {

/// Main thread, but for the threads it owns. Lives longer than any game it serves: outcomes go
/// to the queue given to ReportTo, and are dropped while there is none. Openers still running
/// when it is destroyed go on; it no longer waits for them.
class SdlUrlOpener : public IUrlOpener {
public:
    /// program: the opener, looked up on PATH unless it names a path.
    explicit SdlUrlOpener(Log& log, std::string program = "xdg-open");
    ~SdlUrlOpener() override;
    SdlUrlOpener(const SdlUrlOpener&) = delete;
    SdlUrlOpener& operator=(const SdlUrlOpener&) = delete;

    bool OpenUrl(const std::string& url, Failed failedLater) override;

    /// Where a failure is posted (with its log line); null stops reports. The queue must stay
    /// alive until this is called again.
    void ReportTo(MainThreadQueue* queue);

    /// Openers started whose end has not been seen yet.
    std::size_t Running() const {
        std::size_t n = 0;
        for (const Watch& watch : watches_)
            n += !watch.done->load();
        return n;
    }

    /// An opener that exits later than this has handed the link on (some stay for as long as
    /// the browser they started): its exit says nothing about the link.
    static constexpr std::chrono::seconds kAnswerWithin{10};

private:
    struct Watch {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void Await(int pid, std::string url, Failed failedLater,
               std::shared_ptr<std::atomic<bool>> done);
    void Report(std::string line, Failed failedLater);

    Log& log_;
    std::string program_;
    int stop_ = -1; // an eventfd that wakes every waiting thread when this goes
    std::mutex reportMutex_;
    MainThreadQueue* queue_ = nullptr;
    std::vector<Watch> watches_;
};

} // namespace td::sdl
