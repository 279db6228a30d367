// tiledrift-http-compare: the same two answers served by cpp-httplib (the leaderboard's HTTP
// library) or by Boost.Beast, to choose between them by a measurement. GET /hello is a small
// fixed JSON answer (the library's own cost); GET /table reads the all-time top 10 from a store
// (--database) and writes it as the server does. Time either with tiledrift-load:
//   taskset -c 0-3 build/release/tiledrift-http-compare --library beast --port 9100 &
//   taskset -c 4-11 build/release/tiledrift-load --port 9100 --get /hello --reads 200000
// It listens on 127.0.0.1 only.

#include "app/common/CommandLine.h"
#include "app/server/Server.h"
#include "app/server/Store.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

/// The answer to a path: status and JSON body.
using Answer = std::function<std::pair<int, std::string>(const std::string& path)>;

// ---- Boost.Beast: one io_context run by every thread, a session per connection -----------

class Session : public std::enable_shared_from_this<Session> {
public:
    // Keeps a reference to the answer function, not a copy, so that function has to outlive the
    // session. ServeBeast is given the one that lives in main until the serving is over.
    Session(tcp::socket socket, const Answer& answer)
        : stream_(std::move(socket)), answer_(answer) {}
    void Start() { Read(); }

private:
    // Read and Answer start each other in turn for as long as the connection is kept. Each pending
    // operation holds a shared_ptr to the session, so when a handler returns without starting
    // another, the last reference goes and the socket closes with it.
    void Read() {
        // The old request is dropped before the next is parsed into the same object. buffer_ is
        // left alone, because it may already hold the first bytes of a request the client sent
        // early.
        request_ = {};
        // The deadline is renewed here and not in Answer, so waiting for a request, reading it and
        // writing its answer share the ten seconds. A kept connection that stays idle that long
        // ends with an error in the read's handler.
        stream_.expires_after(std::chrono::seconds(10));
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) self->Answer();
                         });
    }

    void Answer() {
        // Runs on the io_context's thread, so a /table query holds that thread until the store has
        // answered.
        auto [status, body] = answer_(std::string(request_.target()));
        response_ = {};
        response_.version(request_.version());
        response_.result(http::int_to_status(unsigned(status)));
        response_.set(http::field::content_type, "application/json");
        // Set after the version, since what the Connection header must say depends on it: HTTP/1.1
        // keeps a connection by default, HTTP/1.0 does not.
        response_.keep_alive(request_.keep_alive());
        response_.body() = std::move(body);
        // Derives Content-Length from the body, so the body has to be in place first.
        response_.prepare_payload();
        // The write refers to response_ until its handler runs, which is why the response is a
        // member and not a local.
        http::async_write(
            stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return;
                // The client wants no further call: the sending side is shut down so it sees the
                // end of the answer, and no new Read is started.
                if (!self->response_.keep_alive()) {
                    beast::error_code ignored;
                    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                    return;
                }
                self->Read();
            });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
    // Written with :: because the member function Answer hides the type of that name inside the
    // class.
    const ::Answer& answer_;
};

// Keeps one accept pending at a time and starts the next from the handler. The acceptor and the
// answer are held by reference and have to last until the io_context stops.
void Accept(tcp::acceptor& acceptor, const Answer& answer) {
    acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            socket.set_option(tcp::no_delay(true));
            std::make_shared<Session>(std::move(socket), answer)->Start();
        }
        // Started again after a failed accept too, otherwise one error would end the listening for
        // good.
        Accept(acceptor, answer);
    });
}

// The calling thread counts as one of the threads: with 4, three are started and the fourth is
// this one in io.run().
int ServeBeast(int port, int threads, const Answer& answer) {
    asio::io_context io(threads);
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), std::uint16_t(port)});
    Accept(acceptor, answer);
    asio::signal_set signals(io, SIGINT, SIGTERM);
    // Stopping the io_context makes run() return in every thread, which lets the joins below
    // finish.
    signals.async_wait([&](beast::error_code, int) { io.stop(); });
    std::vector<std::thread> pool;
    for (int i = 0; i < threads - 1; ++i)
        pool.emplace_back([&] { io.run(); });
    io.run();
    for (auto& t : pool)
        t.join();
    return 0;
}

// ---- cpp-httplib: as the leaderboard server sets it up -----------------------------------

httplib::Server* httplibServer = nullptr;

// Blocks in listen until a signal stops the server. A worker of the pool stays with its connection
// while that is kept alive, so connections beyond the number of threads wait for a free one.
int ServeHttplib(int port, int threads, const Answer& answer) {
    httplib::Server server;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    server.set_tcp_nodelay(true);
    // After 1000 requests the connection is closed and the client has to connect again; Session
    // sets no such count.
    server.set_keep_alive_max_count(1000);
    server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        auto [status, body] = answer(req.path);
        res.status = status;
        res.set_content(body, "application/json");
    });
    // A signal handler cannot capture anything, so it reaches the local server through this
    // global, which is set before the handlers are installed.
    httplibServer = &server;
    std::signal(SIGINT, [](int) { httplibServer->stop(); });
    std::signal(SIGTERM, [](int) { httplibServer->stop(); });
    return server.listen("127.0.0.1", port) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string library, database;
    std::uint64_t port = 0, threads = 0;
    // Options are read as name and value pairs. The two number options do their work in the
    // condition itself, where WholeNumber stores the value, so their branches are empty.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i], v = argv[i + 1];
        if (arg == "--library")
            library = v;
        else if (arg == "--database")
            database = v;
        else if (arg == "--port" && td::WholeNumber(v, 65535, port)) {
        } else if (arg == "--threads" && td::WholeNumber(v, 256, threads)) {
        } else {
            break;
        }
    }
    if ((library != "beast" && library != "httplib") || port == 0) {
        std::cerr << "Usage: tiledrift-http-compare --library beast|httplib --port N "
                     "[--threads N] [--database DB]\n";
        return 2;
    }
    // 0 stands for an option not given.
    if (threads == 0) threads = std::uint64_t(td::server::UsableCores());
    std::unique_ptr<td::server::Store> store;
    if (!database.empty()) {
        std::string error;
        store = td::server::OpenStore(database, error, int(threads));
        if (!store) return std::cerr << error << "\n", 1;
    }
    // Called by several server threads at once; it changes none of what it captures. Without
    // --database the store is null and /table falls through to the 404.
    Answer answer = [&](const std::string& path) -> std::pair<int, std::string> {
        if (path == "/hello") return {200, R"({"hello":"world"})"};
        if (path == "/table" && store) {
            json entries = json::array();
            for (const auto& row : store->Top(td::server::Board::AllTime, 0, 10))
                entries.push_back({{"rank", row.rank}, {"name", row.name}, {"score", row.score}});
            return {200, json{{"board", "alltime"}, {"day", 0}, {"entries", entries}}.dump()};
        }
        return {404, R"({"error":"no such call"})"};
    };
    std::cerr << "serving " << library << " on 127.0.0.1:" << port << " with " << threads
              << " threads\n";
    return library == "beast" ? ServeBeast(int(port), int(threads), answer)
                              : ServeHttplib(int(port), int(threads), answer);
}
