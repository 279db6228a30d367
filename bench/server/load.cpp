// tiledrift-load: a bounded load run of the leaderboard on loopback. Fills a store with players,
// starts the server in this process on 127.0.0.1, then times verified submissions and table
// reads from client threads and reports throughput and latency percentiles. Fixed counts and
// a time limit; it never talks to any address but 127.0.0.1. With --server it starts that
// tiledrift-server as a process of its own, on the cores --server-cpus names, and the clients
// run where taskset puts this program:
//   taskset -c 4-11 build/release/tiledrift-load --server build/release/tiledrift-server
//     --server-cpus 0-3 --database sqlite:/tmp/load.sqlite
// --port N --get PATH only times GET PATH on a server already listening on 127.0.0.1:N.

#include "app/common/CommandLine.h"
#include "app/common/Headless.h"
#include "app/common/RoundCheck.h"
#include "app/server/Crypto.h"
#include "app/server/Server.h"

#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

const char* kUsage = R"(Usage: tiledrift-load [options]
  --database DB      sqlite:PATH or postgresql://... (default: sqlite:load.sqlite)
  --players N        players stored before the run (default: 1000000)
  --submissions N    verified submissions timed (default: 1000)
  --reads N          table reads timed (default: 50000)
  --clients N        client threads (default: 8)
  --threads N        server threads (default: the server's own)
  --server FILE      run this tiledrift-server as its own process (default: in this one)
  --server-cpus LIST the cores that server runs on, as taskset takes them (e.g. 0-3)
  --port N --get PATH  time GET PATH --reads times on 127.0.0.1:N, nothing else
  --seconds S        each timed phase stops after S seconds at the latest (default: 60)
  --data DIR         designer data (default: assets)
)";

/// Fills the store with players and a best score each, in one statement per table.
bool Seed(const std::string& database, std::int64_t players, std::string& error) {
    // The caller asks for at least one player. The recursive query for SQLite yields its first row
    // before it tests the count, so it would not give an empty set for 0.
    std::string count = std::to_string(players);
    if (database.rfind("sqlite:", 0) == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(database.substr(7).c_str(), &db) != SQLITE_OK) return false;
        // One transaction, so a failed run leaves no half-filled tables. Scores run from 0 to
        // 1999. The two count tables are rebuilt whole from bests, which keeps them in step with
        // it: score_blocks groups 64 neighbouring scores by score >> 6, so 130 falls into block 2
        // and 1999 into block 31.
        std::string sql =
            "BEGIN; INSERT INTO players(token_hash, name, created) WITH RECURSIVE n(i) AS "
            "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            count +
            ") "
            "SELECT 'seeded', 'Player ' || i, 0 FROM n; "
            "INSERT INTO bests(board, day, player, score, at) SELECT 0, 0, id, "
            "abs(random()) % 2000, id FROM players WHERE token_hash = 'seeded'; "
            "DELETE FROM score_counts; INSERT INTO score_counts(board, day, score, players) "
            "SELECT board, day, score, COUNT(*) FROM bests GROUP BY board, day, score; "
            "DELETE FROM score_blocks; INSERT INTO score_blocks(board, day, block, players) "
            "SELECT board, day, score >> 6, SUM(players) FROM score_counts "
            "GROUP BY board, day, score >> 6; COMMIT;";
        char* message = nullptr;
        // sqlite3_exec stops at the first statement that fails, before the COMMIT, and closing the
        // connection then rolls the open transaction back.
        bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok) error = message ? message : "sqlite";
        sqlite3_free(message);
        sqlite3_close(db);
        return ok;
    }
    PGconn* db = PQconnectdb(database.c_str());
    // The same filling in PostgreSQL's terms. The cast rounds, so scores run from 0 to 2000 here.
    // ANALYZE comes after the COMMIT to give the planner statistics that match the bulk of new
    // rows.
    std::string sql =
        "BEGIN; INSERT INTO players(token_hash, name, created) SELECT 'seeded', 'Player ' || i, 0 "
        "FROM generate_series(1, " +
        count +
        ") i; "
        "INSERT INTO bests(board, day, player, score, at) SELECT 0, 0, id, "
        "(random() * 2000)::int, id FROM players WHERE token_hash = 'seeded'; "
        "DELETE FROM score_counts; INSERT INTO score_counts(board, day, score, players) "
        "SELECT board, day, score, COUNT(*) FROM bests GROUP BY board, day, score; "
        "DELETE FROM score_blocks; INSERT INTO score_blocks(board, day, block, players) "
        "SELECT board, day, score >> 6, SUM(players) FROM score_counts "
        "GROUP BY board, day, score >> 6; COMMIT; ANALYZE;";
    // A failed connection needs no check of its own: PQexec then returns null, PQresultStatus
    // reads that as a fatal error, and PQerrorMessage holds the connection's message. With several
    // statements in one string the result is the last one's, or that of the first to fail.
    PGresult* r = PQexec(db, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = PQerrorMessage(db);
    PQclear(r);
    PQfinish(db);
    return ok;
}

/// What the server's process has used so far: CPU seconds in its own code and in the kernel's
/// for it, and the times its threads gave up the CPU to wait (each a sleep and a wake-up).
struct ServerUse {
    // A negative user time means not measured. Subtracting two such values gives 0, which looks
    // like a measurement, so main tests both ends before it takes a difference.
    double user = -1, system = -1;
    double waits = 0;
    ServerUse operator-(const ServerUse& o) const {
        return {user - o.user, system - o.system, waits - o.waits};
    }
};

// The atomic makes a phase impossible to copy, so it is passed by reference. ms has an entry for
// each call made, failed ones included.
struct Phase {
    std::vector<double> ms;
    double seconds = 0;
    std::atomic<int> failures{0};
    ServerUse server; // when the server is a process of its own
};

// Reads the totals since the process began from /proc; a phase's share is the difference of two
// readings. No process, or a stat file that cannot be read, leaves user at -1.
ServerUse Use(pid_t pid) {
    ServerUse use;
    if (pid <= 0) return use;
    std::string proc = "/proc/" + std::to_string(pid);
    FILE* f = std::fopen((proc + "/stat").c_str(), "r");
    if (!f) return use;
    // Zero-filled and read one byte short of its size, so the text is terminated whatever the file
    // holds.
    char text[1024] = {};
    std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const char* at = std::strrchr(text, ')');
    if (!at || n == 0) return use;
    unsigned long long user = 0, system = 0;
    // at + 2 steps over the parenthesis and the space to the process state, field 3 of the line.
    // Eleven fields are skipped, from there to field 13, and the next two are the user and system
    // time in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return use;
    use.user = double(user) / double(sysconf(_SC_CLK_TCK));
    use.system = double(system) / double(sysconf(_SC_CLK_TCK));
    std::error_code ec;
    // The count is kept per thread, so the threads' values are added up. A thread that has ended
    // is no longer listed and its waits drop out of the sum. The error code keeps a process that
    // has just gone from throwing here.
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        // The name must begin the line, which leaves out nonvoluntary_ctxt_switches; it is 24
        // characters long with its colon, and the number follows.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                use.waits += std::atof(line.c_str() + 24);
    }
    return use;
}

void Report(const char* what, Phase& phase) {
    std::sort(phase.ms.begin(), phase.ms.end());
    // Needs the sorted times. The index is rounded down: of 1000 calls p99 is entry 989, from 0.99
    // * 999 = 989.01. A phase without calls gives 0.
    auto at = [&](double q) {
        return phase.ms.empty() ? 0.0 : phase.ms[std::size_t(q * double(phase.ms.size() - 1))];
    };
    std::printf("%-22s %7zu in %6.2f s: %8.0f/s  p50 %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  "
                "failed %d\n",
                what, phase.ms.size(), phase.seconds, double(phase.ms.size()) / phase.seconds,
                at(0.5), at(0.9), at(0.99), phase.failures.load());
    // The rate for a core is worked out from CPU time and not observed: 1000 calls that took 2 s
    // of CPU are 2 ms a call, so a core fully busy with them could do 500 a second.
    double cpu = phase.server.user + phase.server.system, calls = double(phase.ms.size());
    if (phase.server.user >= 0 && cpu > 0 && calls > 0)
        std::printf("%-22s server CPU %.3f ms a call (%.3f its own, %.3f the kernel's), %.1f "
                    "waits a call: at most %.0f/s on each core it has\n",
                    "", cpu * 1000 / calls, phase.server.user * 1000 / calls,
                    phase.server.system * 1000 / calls, phase.server.waits / calls, calls / cpu);
}

/// Runs count calls of work over clients threads, each with its own connection, for at most
/// limit seconds.
template <class Work>
void Run(Phase& phase, int port, int clients, std::size_t count, double limit, Work work) {
    // The threads draw call numbers from this counter, so each number goes to one thread and a
    // fast client takes more of them. The numbers tell work which prepared body or path to use.
    std::atomic<std::size_t> next{0};
    // Each thread appends to a list of its own, so no lock falls into the timed part; the lists
    // are merged after the join.
    std::vector<std::vector<double>> times(static_cast<std::size_t>(clients));
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            // Made once per thread and kept open, so the cost of connecting falls on a thread's
            // first call and not on each one.
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            for (std::size_t i; (i = next++) < count;) {
                // Tested before a call and not during it: a call under way is finished, so a phase
                // can run a little over the limit. A phase cut short has fewer times than count,
                // and Report works with the calls made.
                if (std::chrono::duration<double>(Clock::now() - start).count() > limit) break;
                auto t0 = Clock::now();
                // A failed call is counted and its time is kept as well, so failures weigh in the
                // rate and the percentiles.
                if (!work(http, i)) ++phase.failures;
                times[std::size_t(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    for (auto& t : threads)
        t.join();
    phase.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& t : times)
        phase.ms.insert(phase.ms.end(), t.begin(), t.end());
}

/// "0-3,8" as taskset takes it; false when it is not such a list.
bool CpuList(const std::string& text, cpu_set_t& set) {
    // For "0-3,8" the first pass takes "0-3" and sets 0, 1, 2 and 3, the second takes "8", where
    // from and to are the same, and sets that one. An empty text sets nothing and is refused by
    // the count at the end.
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        std::string part = text.substr(at, end == std::string::npos ? end : end - at);
        std::size_t dash = part.find('-');
        std::uint64_t from = 0, to = 0;
        // The bound matters beyond the message: a cpu_set_t has room for CPU_SETSIZE cores, and
        // higher numbers do not fit into it. Without a dash, substr takes the whole part.
        if (!td::WholeNumber(part.substr(0, dash), CPU_SETSIZE - 1, from)) return false;
        to = from;
        // A range that runs backwards, such as 3-1, is refused instead of being taken as empty.
        if (dash != std::string::npos &&
            (!td::WholeNumber(part.substr(dash + 1), CPU_SETSIZE - 1, to) || to < from))
            return false;
        for (std::uint64_t c = from; c <= to; ++c)
            CPU_SET(int(c), &set);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return CPU_COUNT(&set) > 0;
}

/// tiledrift-server in a process of its own, with no limits on the load's one address.
struct ServerProcess {
    // Stays -1 until the fork. The destructor must not signal such a value, since kill with -1
    // reaches every process this user may signal.
    pid_t pid = -1;
    int port = 0;

    // Starts the program and returns once it has named its port, or false when it ended before
    // that. The server's error output is the channel for both the port and its messages.
    bool Start(const std::string& program, const std::string& cpus, const std::string& database,
               const std::string& data, std::uint64_t threads) {
        // Filled by CpuList when cores are given, and read in the child under the same condition.
        cpu_set_t set;
        if (!cpus.empty() && !CpuList(cpus, set)) {
            std::cerr << "tiledrift-load: --server-cpus takes cores as taskset does, e.g. 0-3\n";
            return false;
        }
        // Port 0 lets the system choose a free port, which is read back from the server's output
        // below. The key goes through the environment, so it does not show among the arguments.
        std::vector<std::string> args = {
            program, "--listen", "127.0.0.1:0", "--database", database, "--data", data, "--key-env",
            "TILEDRIFT_LOAD_KEY", "--quiet", "--round-slack", "86400",
            // One address and a few players make all the load: no limit applies to them.
            "--address-rate", "1000000", "--player-rate", "1000000", "--register-rate", "1000000"};
        if (threads) args.insert(args.end(), {"--threads", std::to_string(threads)});
        // These pointers lead into the strings of args, so args must not change from here on; the
        // thread option is added before. execv needs the closing null.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string key = td::server::RandomHex(32);
        int out[2];
        if (::pipe(out) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // gone with this program, however it ends
            // Set before execv, which keeps it, so the server and the threads it starts are bound
            // to these cores.
            if (!cpus.empty()) sched_setaffinity(0, sizeof set, &set);
            ::setenv("TILEDRIFT_LOAD_KEY", key.c_str(), 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::execv(program.c_str(), argv.data());
            // Reached when execv failed. Error output is already the pipe, so the parent prints
            // this message, then finds the end of the pipe and returns false.
            std::perror("tiledrift-load: cannot start the server");
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own copy of the write end. With that copy open, a server that
        // dies early would never bring the end of file, and the loop below would wait forever.
        FILE* err = ::fdopen(out[0], "r");
        char line[512];
        while (std::fgets(line, sizeof line, err)) {
            std::string text = line;
            std::fputs(line, stderr);
            auto at = text.find("listening on http://127.0.0.1:");
            if (at != std::string::npos) {
                // 30 is the length of the text searched for, up to and including the colon before
                // the port.
                port = std::atoi(text.c_str() + at + 30);
                break;
            }
        }
        // The pipe has to be emptied for as long as the server runs: once full, it would block the
        // server in its next write to it. The thread ends by itself when the server exits and the
        // pipe closes.
        std::thread([err] {
            char rest[512];
            while (std::fgets(rest, sizeof rest, err))
                std::fputs(rest, stderr);
            std::fclose(err);
        }).detach();
        return port > 0;
    }

    // Waits for the server to be gone, so no process is left behind when the program ends. It also
    // clears up after a Start that returned false.
    ~ServerProcess() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string database = "sqlite:load.sqlite", data = "assets", serverProgram, serverCpus, get;
    std::uint64_t players = 1000000, submissions = 1000, reads = 50000, clients = 8, threads = 0,
                  getPort = 0;
    double limit = 60;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], v = i + 1 < argc ? argv[i + 1] : "";
        // Takes the value and steps over it. Zero is refused, so 0 in threads and getPort can
        // stand for an option not given.
        auto number = [&](std::uint64_t& out, std::uint64_t most) {
            ++i;
            if (!td::WholeNumber(v, most, out) || out == 0) {
                std::cerr << "tiledrift-load: " << arg << " needs a number from 1 to " << most
                          << "\n";
                std::exit(2);
            }
        };
        if (arg == "--help") return std::cout << kUsage, 0;
        if (arg == "--database")
            database = v, ++i;
        else if (arg == "--data")
            data = v, ++i;
        else if (arg == "--server")
            serverProgram = v, ++i;
        else if (arg == "--server-cpus")
            serverCpus = v, ++i;
        else if (arg == "--get")
            get = v, ++i;
        else if (arg == "--port")
            number(getPort, 65535);
        else if (arg == "--players")
            number(players, 10000000);
        else if (arg == "--submissions")
            number(submissions, 100000);
        else if (arg == "--reads")
            number(reads, 10000000);
        else if (arg == "--clients")
            number(clients, 64);
        else if (arg == "--threads")
            number(threads, 64);
        else if (arg == "--seconds") {
            std::uint64_t s = 0;
            number(s, 600);
            limit = double(s);
        } else {
            std::cerr << "tiledrift-load: unknown option \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    // Handled before the store is opened, so timing a path touches no database and starts no
    // server.
    if (!get.empty() || getPort) {
        // The test for an empty path comes first, as get[0] is looked at after it.
        if (get.empty() || !getPort || get[0] != '/')
            return std::cerr << "tiledrift-load: --port N and --get /PATH go together\n", 2;
        Phase reading;
        Run(reading, int(getPort), int(clients), reads, limit,
            [&](httplib::Client& http, std::size_t) {
                auto r = http.Get(get.c_str());
                return r && r->status == 200;
            });
        std::printf("GET %s on 127.0.0.1:%llu, %llu clients\n", get.c_str(),
                    (unsigned long long)getPort, (unsigned long long)clients);
        Report("reads", reading);
        return 0;
    }
    std::string error;
    // Opened before the seeding because Seed inserts into tables that it does not create.
    auto store = td::server::OpenStore(database, error, 1);
    if (!store) return std::cerr << "tiledrift-load: " << error << "\n", 1;
    // Only the shortfall is added: with 400000 stored and 1000000 asked for, Seed makes 600000. A
    // database that already has enough is used as it is.
    std::int64_t have = store->PlayerCount();
    if (have < std::int64_t(players)) {
        auto t0 = Clock::now();
        if (!Seed(database, std::int64_t(players) - have, error))
            return std::cerr << "tiledrift-load: seeding: " << error << "\n", 1;
        std::printf("stored %lld players in %.1f s\n", (long long)(std::int64_t(players) - have),
                    std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::printf("players stored: %lld\n", (long long)store->PlayerCount());
    // Declared before the server is started, so each return from here on also ends that process.
    ServerProcess process;
    if (!serverProgram.empty()) {
        // This program's hold on the database is given up before the other process opens it.
        store.reset();
        if (!process.Start(serverProgram, serverCpus, database, data, threads)) return 1;
    } else if (!serverCpus.empty()) {
        return std::cerr << "tiledrift-load: --server-cpus is for a --server of its own\n", 2;
    }

    td::RoundVerifier verifier(TILEDRIFT_VERSION);
    std::string hash;
    if (auto e = verifier.AddDataFolder(data, hash)) return std::cerr << *e << "\n", 1;
    // The limits are lifted as they are for the separate process, since all load comes from one
    // address and a few players; otherwise the run would time refusals.
    td::server::ServerOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.ticketKey = td::server::RandomHex(32);
    if (threads) options.threads = int(threads);
    options.logRequests = false;
    options.submitSlack = 86400; // rounds are played ahead, faster than real time
    options.requestsPerAddress = {1e9, 1e9};
    options.registerPerAddress = {1e9, 1e9};
    options.writesPerPlayer = {1e9, 1e9};
    // Declared in this order so that the server, which is given a reference to the store, is
    // destroyed before it.
    std::unique_ptr<td::server::Store> local;
    std::unique_ptr<td::server::LeaderboardServer> server;
    std::thread serving;
    int port = process.port;
    if (serverProgram.empty()) {
        local = td::server::OpenStore(database, error, options.threads);
        if (!local) return std::cerr << "tiledrift-load: " << error << "\n", 1;
        server = std::make_unique<td::server::LeaderboardServer>(options, *local, verifier);
        // Bind comes before the thread: a failure still ends the program with its message, and
        // Port() can then tell which port the system gave for 0.
        if (auto e = server->Bind()) return std::cerr << *e << "\n", 1;
        serving = std::thread([&] { server->Run(); });
        port = server->Port();
    }

    // The players who play, their tickets and rounds, made before the clock starts.
    httplib::Client setup("127.0.0.1", port);
    std::vector<std::string> tokens;
    // The reads below pick a token with i % 64, so this count and that one have to agree.
    for (int p = 0; p < 64; ++p) {
        auto r = setup.Post("/api/v1/players", "", "application/json");
        if (!r || r->status != 201)
            return std::cerr << "tiledrift-load: the server registers no player ("
                             << (r ? std::to_string(r->status) + " " + r->body : "no answer")
                             << ")\n",
                   1;
        tokens.push_back(json::parse(r->body).at("token"));
    }
    // The two belong together: the ticket inside the body was issued to the player of this token.
    struct Prepared {
        std::string token, body;
    };
    // Sized before the threads start, so each writes to its own slot without a lock. A slot whose
    // round could not be played stays empty; it is still sent and counts as a failed submission.
    std::vector<Prepared> prepared(submissions);
    {
        auto t0 = Clock::now();
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> makers;
        for (std::uint64_t c = 0; c < clients; ++c)
            makers.emplace_back([&] {
                httplib::Client http("127.0.0.1", port);
                td::HeadlessGame::Options game;
                game.dataFolder = data;
                game.trace = false;
                // One game per thread, loaded once and used for all the rounds the thread plays. A
                // thread that cannot load it leaves, and the others take over its numbers.
                td::HeadlessGame client(game);
                if (client.Load()) return;
                for (std::size_t i; (i = next++) < submissions;) {
                    const std::string& token = tokens[i % tokens.size()];
                    auto r = http.Post("/api/v1/tickets", {{"Authorization", "Bearer " + token}},
                                       "{}", "application/json");
                    json ticket = json::parse(r->body);
                    td::RoundPlay play;
                    // Depends on the round's number and not on the thread, so the tapping differs
                    // from round to round however the work is shared out.
                    play.tapSeed = i + 1;
                    std::string e;
                    auto round =
                        td::PlayRankedRound(client, ticket["seed"], TILEDRIFT_VERSION, play, e);
                    if (!round) continue;
                    prepared[i] = {token, json{{"ticket", ticket["ticket"]},
                                               {"recording", td::RecordingText(*round)}}
                                              .dump()};
                }
            });
        for (auto& m : makers)
            m.join();
        std::printf("played %llu rounds to submit in %.1f s\n", (unsigned long long)submissions,
                    std::chrono::duration<double>(Clock::now() - t0).count());
    }

    Phase submitting, reading;
    // Read after the preparation, so the registrations, tickets and connections made for it are
    // not charged to the submissions.
    ServerUse use0 = Use(process.pid);
    Run(submitting, port, int(clients), submissions, limit,
        [&](httplib::Client& http, std::size_t i) {
            auto r = http.Post("/api/v1/scores", {{"Authorization", "Bearer " + prepared[i].token}},
                               prepared[i].body, "application/json");
            return r && r->status == 200;
        });
    // Serves as the end of the submissions and the start of the reads.
    ServerUse use1 = Use(process.pid);
    // The reads of the leaderboard screen as it opens: three top tables, two places.
    static const char* paths[] = {"/api/v1/tables/alltime", "/api/v1/tables/today",
                                  "/api/v1/tables/daily", "/api/v1/players/me/tables/alltime",
                                  "/api/v1/players/me/tables/daily"};
    Run(reading, port, int(clients), reads, limit, [&](httplib::Client& http, std::size_t i) {
        const char* path = paths[i % 5];
        // The last two paths are a player's own and need a token. Call 8 gives 8 % 5 = 3 and reads
        // as player 8. As 5 and 64 share no factor, a long run asks for each of the two as every
        // player.
        auto r = i % 5 >= 3 ? http.Get(path, {{"Authorization", "Bearer " + tokens[i % 64]}})
                            : http.Get(path);
        return r && r->status == 200;
    });
    ServerUse use2 = Use(process.pid);
    // With the server in this process there is no pid to measure and user stays -1; the phases
    // then keep their default and Report leaves out the CPU line.
    if (use0.user >= 0 && use2.user >= 0) {
        submitting.server = use1 - use0;
        reading.server = use2 - use1;
    }
    // Stop has to come before the join, which waits for Run to return. The thread must be joined
    // before its std::thread object is destroyed, or the program would be terminated.
    if (server) {
        server->Stop();
        serving.join();
    }
    std::printf("database %s, server %s%s, %s server threads, %llu clients\n",
                database.substr(0, database.find(':')).c_str(),
                serverProgram.empty() ? "in this process" : "on cores ",
                serverProgram.empty() ? "" : (serverCpus.empty() ? "any" : serverCpus.c_str()),
                threads ? std::to_string(threads).c_str() : "default", (unsigned long long)clients);
    Report("verified submissions", submitting);
    Report("table reads", reading);
    return 0;
}
