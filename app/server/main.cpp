// tiledrift-server: the leaderboard service. Registers anonymous players, hands out signed
// round tickets, proves each submitted round by replaying it, and serves the tables (and,
// when asked, the browser build's site from the same origin).

#include "app/common/CommandLine.h"
#include "app/common/RoundCheck.h"
#include "app/server/Crypto.h"
#include "app/server/Server.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only --help prints this text, and nothing ties it to the code: a default or bound changed in
// ServerOptions or in the parsing below has to be changed here by hand.
const char* kUsage = R"(Usage: tiledrift-server [options]
Serves Tiledrift's leaderboard: players, round tickets, scores proved by replay, tables.

Options:
  --listen HOST:PORT     where to listen (default: 127.0.0.1:8080)
  --database DB          sqlite:PATH or postgresql://... (default: sqlite:STATE/leaderboard.sqlite)
  --state DIR            the server's own folder: the generated ticket key and the default
                         database (default: server-state)
  --key-file FILE        the ticket key (at least 32 bytes) from FILE
  --key-env NAME         the ticket key from the environment variable NAME
                         (without either, STATE/ticket.key, made with mode 0600 if missing)
  --data DIR             designer data whose rounds are accepted (repeatable; default: assets)
  --data-versions DIR    every folder in DIR is designer data of a version still accepted
  --site DIR             serve the browser build's site from DIR on the same origin
  --cert FILE --key FILE serve HTTPS with this certificate and private key (PEM)
  --threads N            connections served at once (default: 16); the store keeps as
                         many connections
  --verifiers N          rounds replayed at once (default: the cores it may run on, as
                         taskset sets them)
  --address-rate N       requests a second from one address (default: 50, bursts of 200)
  --player-rate N        tickets, scores and changes a second by one player (default: 1,
                         bursts of 30)
  --register-rate N      new players a minute from one address (default: 12, bursts of 20)
  --round-slack S        seconds a round's frames may take beyond the time since its ticket
                         (default: 10)
  --late-days N          days after its ticket a round queued offline is still ranked
                         (default: 7; 0: none after the ticket's 30 minutes)
  --table-cache S        seconds a top table may be answered from memory (default: 1; 0:
                         never). This server's own changes clear it at once
  --quiet                no line per request
  --help, --version
)";

// Prints the reason and hands back the exit status 2; it does not end the program itself, so a
// caller has to write return Fail(...).
int Fail(const std::string& message) {
    std::cerr << "tiledrift-server: " << message << "\n(see --help)\n";
    return 2;
}

// The server OnSignal stops. A signal handler is a plain function that captures nothing, so it
// reaches main's local server through this pointer, which is null until Bind has succeeded.
td::server::LeaderboardServer* running = nullptr;

void OnSignal(int) {
    if (running) running->Stop();
}

// Takes whitespace off the end only: "abc \n" becomes "abc", while leading spaces stay part of the
// key. A key file may therefore end in a newline and still give the same key as a variable without
// one.
std::string Trimmed(std::string text) {
    // The cast matters for key bytes above 127: isspace is undefined for negative values other
    // than EOF, and char may be signed.
    while (!text.empty() && std::isspace((unsigned char)text.back()))
        text.pop_back();
    return text;
}

/// The ticket key from a file, an environment variable or the state folder; the reason when
/// there is none. The key itself is never written anywhere but its own file.
std::optional<std::string> TicketKey(const std::string& file, const std::string& env,
                                     const std::filesystem::path& state, std::string& key) {
    // The variable is looked at first, and when it is named neither the key file nor the state
    // folder is touched.
    if (!env.empty()) {
        // A variable that is set but empty gets past the null check and is refused by the length
        // check at the end.
        const char* value = std::getenv(env.c_str());
        if (!value) return "the environment variable " + env + " is not set";
        key = Trimmed(value);
    } else {
        std::filesystem::path path =
            file.empty() ? state / "ticket.key" : std::filesystem::path(file);
        // Only the default key is ever generated. A --key-file path that does not exist falls
        // through to the read below and is reported, so a mistyped name does not start the server
        // with a fresh key.
        if (file.empty() && !std::filesystem::exists(path)) {
            std::error_code ec;
            // The result in ec is not looked at: when the folder could not be made, the open below
            // fails and gives the reason.
            std::filesystem::create_directories(state, ec);
            // O_EXCL makes the open fail if the file has appeared since the check above, so a key
            // made meanwhile by another process is not overwritten. The mode is set on creation,
            // which leaves no moment when other users could read the file.
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0) return "cannot make the key " + path.string() + ": " + std::strerror(errno);
            std::string made = td::server::RandomHex(32) + "\n";
            // The outcome is kept in a variable so that the descriptor is closed on both paths; a
            // short write counts as a failure too.
            bool written = ::write(fd, made.data(), made.size()) == ssize_t(made.size());
            ::close(fd);
            if (!written) return "cannot write the key " + path.string();
            std::cerr << "tiledrift-server: made a new ticket key in " << path.string() << '\n';
        }
        // A key just made is read back like one that already existed, so the first start and later
        // ones get it in the same way, with the newline trimmed.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // This catches a file that could not be opened. An empty file gets through and is refused
        // by the length check.
        if (!in) return "cannot read the key " + path.string();
        key = Trimmed(bytes.str());
    }
    // Measured after trimming, and for each source alike: 31 characters and a newline are refused
    // although the file holds 32 bytes.
    if (key.size() < 32) return std::string("the ticket key is shorter than 32 bytes");
    return std::nullopt;
}

} // namespace

// The whole command line is parsed before the start touches any file. Then the ticket key, the
// designer data, the store and the port are taken in that order, and a failure at any of them ends
// the start with status 2. The store and the verifier are declared before the server, so they are
// destroyed after it.
int main(int argc, char** argv) {
    td::server::ServerOptions options;
    // keyFile is the ticket key's file; the HTTPS private key of --key goes to options.keyFile. An
    // empty string means the option was not given.
    std::string database, keyFile, keyEnv, state = "server-state";
    std::vector<std::string> dataFolders, versionFolders;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string v;
        // Takes the next argument, whatever it looks like, and moves i past it; at the end of the
        // command line it returns false and leaves out as it was.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::uint64_t n = 0;
        if (arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "tiledrift-server " << TILEDRIFT_VERSION << "\n";
            return 0;
        } else if (arg == "--listen") {
            // Splitting at the last colon keeps those inside an IPv6 host: "[::1]:8080" gives
            // "[::1]" and 8080. A missing value becomes npos and so shares the error below.
            auto colon = value(v) ? v.rfind(':') : std::string::npos;
            if (colon == std::string::npos || colon == 0 ||
                !td::WholeNumber(v.substr(colon + 1), 65535, n))
                return Fail("--listen needs HOST:PORT, e.g. 127.0.0.1:8080");
            options.host = v.substr(0, colon);
            options.port = int(n);
        } else if (arg == "--database") {
            if (!value(database)) return Fail("--database needs sqlite:PATH or postgresql://...");
        } else if (arg == "--state") {
            if (!value(state)) return Fail("--state needs a folder");
        } else if (arg == "--key-file") {
            if (!value(keyFile)) return Fail("--key-file needs a file");
        } else if (arg == "--key-env") {
            if (!value(keyEnv)) return Fail("--key-env needs the name of a variable");
        } else if (arg == "--data") {
            if (!value(v)) return Fail("--data needs a folder");
            dataFolders.push_back(v);
        } else if (arg == "--data-versions") {
            if (!value(v)) return Fail("--data-versions needs a folder");
            versionFolders.push_back(v);
        } else if (arg == "--site") {
            if (!value(options.site)) return Fail("--site needs a folder");
        } else if (arg == "--cert") {
            if (!value(options.certFile)) return Fail("--cert needs a file");
        } else if (arg == "--key") {
            if (!value(options.keyFile)) return Fail("--key needs a file");
        } else if (arg == "--threads") {
            // WholeNumber is given only an upper bound, so zero has to be refused separately, here
            // and in the options below that need at least 1.
            if (!value(v) || !td::WholeNumber(v, 256, n) || n == 0)
                return Fail("--threads needs a number from 1 to 256");
            options.threads = int(n);
        } else if (arg == "--verifiers") {
            if (!value(v) || !td::WholeNumber(v, 256, n) || n == 0)
                return Fail("--verifiers needs a number from 1 to 256");
            options.verifiers = int(n);
        } else if (arg == "--address-rate" || arg == "--player-rate") {
            if (!value(v) || !td::WholeNumber(v, 1000000, n) || n == 0)
                return Fail(arg + " needs a number of requests a second, from 1");
            auto& rule =
                arg == "--address-rate" ? options.requestsPerAddress : options.writesPerPlayer;
            rule.perSecond = double(n);
            // The burst is four seconds' worth of the rate but never shrinks: with the address
            // default of 200, a rate of 100 raises it to 400, while a rate of 10 (40) leaves it at
            // 200.
            rule.burst = std::max(rule.burst, double(n) * 4);
        } else if (arg == "--register-rate") {
            if (!value(v) || !td::WholeNumber(v, 100000000, n) || n == 0)
                return Fail("--register-rate needs a number of new players a minute, from 1");
            // The option counts per minute and the rule per second: 12 a minute becomes 0.2.
            options.registerPerAddress.perSecond = double(n) / 60;
            // n / 15 is again four seconds' worth, n / 60 * 4. For 600 a minute that is 40, above
            // the default of 20; for 12 it is 0.8, so 20 stays.
            options.registerPerAddress.burst =
                std::max(options.registerPerAddress.burst, double(n) / 15);
        } else if (arg == "--round-slack") {
            double seconds = 0;
            if (!value(v) || !td::DecimalNumber(v, seconds) || seconds < 0 || seconds > 86400)
                return Fail("--round-slack needs seconds, from 0 to 86400");
            options.submitSlack = seconds;
        } else if (arg == "--late-days") {
            if (!value(v) || !td::WholeNumber(v, 365, n))
                return Fail("--late-days needs a number of days, from 0 to 365");
            // Days to seconds: 7 becomes 604800, and 0 stays 0.
            options.lateSeconds = std::int64_t(n) * 86400;
        } else if (arg == "--table-cache") {
            double seconds = 0;
            if (!value(v) || !td::DecimalNumber(v, seconds) || seconds < 0 || seconds > 60)
                return Fail("--table-cache needs seconds, from 0 to 60");
            options.tableCacheSeconds = seconds;
        } else if (arg == "--quiet") {
            options.logRequests = false;
        } else {
            return Fail("unknown option \"" + arg + "\"");
        }
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (!keyFile.empty() && !keyEnv.empty()) return Fail("give --key-file or --key-env, not both");
    if (auto error = TicketKey(keyFile, keyEnv, state, options.ticketKey)) return Fail(*error);

    td::RoundVerifier verifier(TILEDRIFT_VERSION);
    // The default is added before the version folders are, so --data-versions given alone accepts
    // assets as well as the versions.
    if (dataFolders.empty()) dataFolders.push_back("assets");
    for (const auto& folder : versionFolders) {
        std::error_code ec;
        // The error_code forms keep a missing or unreadable folder from throwing: a failed listing
        // ends the loop and is reported after it. Only direct subfolders are taken; plain files
        // are passed over.
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) dataFolders.push_back(it->path().string());
        if (ec) return Fail("cannot list the data versions in " + folder + ": " + ec.message());
    }
    for (const auto& folder : dataFolders) {
        std::string hash;
        // One folder that cannot be added stops the start; it is not skipped.
        if (auto error = verifier.AddDataFolder(folder, hash)) return Fail(*error);
        std::cerr << "tiledrift-server: accepting rounds of data " << hash << " (" << folder
                  << ")\n";
    }

    // Waits until parsing is over because --state may come anywhere on the line. The folder is
    // made here too, since with --key-file or --key-env TicketKey has not made it.
    if (database.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(state, ec);
        database = "sqlite:" + (std::filesystem::path(state) / "leaderboard.sqlite").string();
    }
    std::string error;
    auto store = td::server::OpenStore(database, error, options.threads);
    if (!store) return Fail(error);

    // The parser refuses 0, so here it can only mean that --verifiers was not given. It has to be
    // replaced before the options go to the server.
    if (options.verifiers == 0) options.verifiers = td::server::UsableCores();
    std::cerr << "tiledrift-server: " << options.threads << " connections served at once, "
              << options.verifiers << " rounds replayed at once\n";
    td::server::LeaderboardServer server(options, *store, verifier);
    if (auto bindError = server.Bind()) return Fail(*bindError);
    // Set before the handlers are installed, so that a signal finds the server. Until then SIGINT
    // and SIGTERM keep the action they had at the start.
    running = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cerr << "tiledrift-server: listening on " << (options.certFile.empty() ? "http" : "https")
              << "://" << options.host << ":" << server.Port() << "\n";
    server.Run();
    return 0;
}
