#pragma once
// The desktop's requests to the game's web services: libcurl on a worker thread of its own,
// answers handed to the main thread through the main-thread queue. libcurl is opened at run
// time, by the first client made: without one the game maps none of it.

#include "engine/core/Http.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace td {
class MainThreadQueue;
}

namespace td::sdl {

/// Owned by the front end; the queue must outlive it. Destroying it ends a transfer under
/// way and drops the requests still waiting, whose answers are never handed over.
class CurlHttp final : public IHttpClient {
public:
    explicit CurlHttp(MainThreadQueue& mainThread);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void Send(HttpRequest request, Done done) override;

private:
    struct Job {
        HttpRequest request;
        Done done;
    };
    void Run();
    HttpResponse Perform(const HttpRequest& request);

    MainThreadQueue& mainThread_;
    const void* curl_ = nullptr; // the library's functions; null when it could not be loaded
    std::string loadError_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

} // namespace td::sdl
