#pragma once
// Hands work from other threads (an SDK's callbacks) to the main thread. Post may be called
// from any thread; RunPending runs on the main thread at the start of every frame, in the order
// the work was posted.

#include <functional>
#include <mutex>
#include <vector>

namespace td {

class MainThreadQueue {
public:
    void Post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    /// Runs what was posted before the call; work posted while running waits for the next call.
    void RunPending() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(pending_);
        }
        for (auto& work : batch)
            work();
    }
    bool Empty() const {
        std::lock_guard lock(mutex_);
        return pending_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

} // namespace td
