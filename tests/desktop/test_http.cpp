// The desktop's requests to the game's web services, against a real HTTP server on this
// machine's loopback.
#ifdef TILEDRIFT_HAS_SDL
#include "backends/sdl/CurlHttp.h"
#include "engine/core/MainThreadQueue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace td::sdl {
namespace {

using namespace std::chrono_literals;

/// A server on 127.0.0.1 at a free port, serving on a thread of its own while it lives.
struct LocalServer {
    httplib::Server server;
    int port = 0;
    std::thread thread;

    LocalServer() {
        // The answer repeats the body and the X-Player header, so a test can see that both
        // arrived. Retry-After gives it an answer header to look up.
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Retry-After", "7");
            response.set_content("got " + request.body + " from " +
                                     request.get_header_value("X-Player"),
                                 "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
        });
        // One byte more than the client accepts, the smallest body that must be refused.
        server.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(kHttpMostResponseBytes + 1, 'x'), "text/plain");
        });
        // The 300 ms are longer than the 0.1 s limit of the timeout case, and long enough for a
        // client to be destroyed while it waits.
        server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(300ms);
            response.set_content("late", "text/plain");
        });
        // Binding comes before the thread starts, so the port is known here, while
        // listen_after_bind() blocks the new thread until the server is stopped.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits for the server to run, so that the first request finds it serving and the
        // destructor's stop() has a running loop to end.
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
    }
    // stop() makes listen_after_bind() return, which lets join() finish. The join is needed
    // because destroying a thread that is still joinable ends the program.
    ~LocalServer() {
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

/// Runs the main thread's queue until the answer is in, or 10 s have passed.
std::optional<HttpResponse> Await(MainThreadQueue& queue, CurlHttp& http, HttpRequest request) {
    std::optional<HttpResponse> answer;
    bool onMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    // The callback notes which thread it runs on as well as the answer, since callers rely on
    // being called on the thread that pumps the queue.
    http.Send(std::move(request), [&](const HttpResponse& r) {
        onMainThread = std::this_thread::get_id() == mainThread;
        answer = r;
    });
    // This thread must keep running the queue while it waits, or an answer handed to the queue
    // would stay there.
    for (auto end = std::chrono::steady_clock::now() + 10s;
         !answer && std::chrono::steady_clock::now() < end;) {
        queue.RunPending();
        std::this_thread::sleep_for(2ms);
    }
    // Without an answer there is no thread to judge, so this passes and the caller's own assertion
    // on the result fails instead.
    EXPECT_TRUE(!answer || onMainThread);
    return answer;
}

TEST(CurlHttp, AnAnswerComesToTheMainThreadWithItsStatusBodyAndHeaders) {
    LocalServer server;
    MainThreadQueue queue;
    CurlHttp http(queue);
    HttpRequest request;
    request.method = "POST";
    request.url = server.Url("/echo");
    request.headers = {{"X-Player", "p1"}};
    request.body = "a round";
    auto answer = Await(queue, http, request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "got a round from p1");
    // Sent as Retry-After and asked for in lower and upper case: header names are looked up
    // regardless of case.
    EXPECT_EQ(answer->Header("retry-after"), "7");
    EXPECT_EQ(answer->Header("RETRY-AFTER"), "7");
    EXPECT_TRUE(answer->error.empty());

    // Cleared first, so that the method, header and body of the POST don't carry over.
    request = {};
    request.url = server.Url("/missing");
    answer = Await(queue, http, request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404); // the server's own answer, not a failure of the network
}

TEST(CurlHttp, NoAnswerIsAStatusOfNoneWithItsReason) {
    LocalServer server;
    MainThreadQueue queue;
    CurlHttp http(queue);
    // The last number in a request is its time limit in seconds: 0.1 is less than the 0.3 that
    // /slow takes. The text "imeout" matches both "Timeout" and "timeout".
    struct Case {
        const char* what;
        HttpRequest request;
        const char* error;
    } cases[] = {
        {"not a web address", {"GET", "file:///etc/passwd", {}, {}, 10}, "non-web address"},
        {"an unknown method", {"TRACE", server.Url("/echo"), {}, {}, 10}, "non-web address"},
        {"an answer too large", {"GET", server.Url("/huge"), {}, {}, 10}, "larger than 1024 KiB"},
        {"too slow", {"GET", server.Url("/slow"), {}, {}, 0.1}, "imeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = Await(queue, http, c.request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 0);
        EXPECT_TRUE(answer->body.empty());
        EXPECT_NE(answer->error.find(c.error), std::string::npos) << answer->error;
    }
    // Nothing listens where the server was.
    std::string gone = server.Url("/echo");
    // Ends the listening but leaves the thread to be joined by the destructor of LocalServer.
    server.server.stop();
    auto answer = Await(queue, http, {"GET", gone, {}, {}, 2});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 0);
    EXPECT_FALSE(answer->error.empty());
}

TEST(CurlHttp, AClientDestroyedMidRequestHandsNoAnswerOver) {
    LocalServer server;
    MainThreadQueue queue;
    // Declared outside the client's block, so a callback that came after the client's end would
    // still have a counter to raise.
    int answers = 0;
    {
        CurlHttp http(queue);
        http.Send({"GET", server.Url("/slow"), {}, {}, 10},
                  [&](const HttpResponse&) { ++answers; });
        http.Send({"GET", server.Url("/slow"), {}, {}, 10},
                  [&](const HttpResponse&) { ++answers; });
        std::this_thread::sleep_for(50ms); // the first is under way, the second waits
    }
    // With the 50 ms before, this outlasts the 300 ms of /slow, so a late answer to the first
    // request would be in the queue by now and RunPending() would count it.
    std::this_thread::sleep_for(400ms);
    queue.RunPending();
    EXPECT_EQ(answers, 0);
}

} // namespace
} // namespace td::sdl
#endif
