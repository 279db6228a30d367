#pragma once
// Scripted answers for the asynchronous calls of the bridge fakes.

#include "engine/core/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace td::test {

/// The result of a completion that carries none.
struct Done {};

/// Answers calls the way a bridge does: later, through the main-thread queue. A call takes
/// the next scripted outcome; with none scripted it waits until the test answers it.
template <class R> class ScriptedCall {
public:
    explicit ScriptedCall(MainThreadQueue& queue) : queue_(queue) {}

    std::deque<R> outcomes;

    void Call(std::function<void(const R&)> done) {
        if (outcomes.empty()) {
            waiting_.push_back(std::move(done));
            return;
        }
        Post(std::move(done), outcomes.front());
        outcomes.pop_front();
    }
    /// Answers the oldest waiting call.
    void Answer(const R& result) {
        ASSERT_FALSE(waiting_.empty()) << "no call is waiting for an answer";
        auto done = std::move(waiting_.front());
        waiting_.pop_front();
        Post(std::move(done), result);
    }
    std::size_t Waiting() const { return waiting_.size(); }
    /// Runs on the main thread just before each answer is delivered (a fake's side effects).
    std::function<void(const R&)> beforeAnswer;

private:
    void Post(std::function<void(const R&)> done, R result) {
        queue_.Post([this, done = std::move(done), result] {
            if (beforeAnswer) beforeAnswer(result);
            done(result);
        });
    }

    MainThreadQueue& queue_;
    std::deque<std::function<void(const R&)>> waiting_;
};

} // namespace td::test
