// tiledrift-headless: plays the game with no window, a fixed time step and a seed, from a
// script of inputs, and writes a trace of what happened, one JSON object a line.

#include "app/common/CommandLine.h"
#include "app/common/DataCheck.h"
#include "app/common/Describe.h"
#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "app/common/Recording.h"
#include "engine/core/Numbers.h"

#ifdef TILEDRIFT_HAS_SERVER
#include "app/common/RoundCheck.h"
#include "app/server/Client.h"

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Several defaults and limits in this text are repeated in the code below: 10 seconds, tap seed 7,
// board alltime, a step from 0.001 to 1. A change to one needs the same change in the other.
const char* kUsage = R"(Usage: tiledrift-headless [options]
Plays Tiledrift without a window and writes a trace, one JSON object a line.

Options:
  --data DIR         designer data folder (default: assets)
  --seed N           random seed (default: 1)
  --dt SECONDS       fixed time step, 0.001 to 1 (default: 0.033333, 30 frames a second)
  --frames N         run N frames
  --seconds S        run for S seconds (default: 10)
  --script FILE      inputs to play, one step a line: "<seconds> <command> <args...>"
                     commands: press X Y (viewport point, 1080x1920, origin top-left),
                               click NAME (the control on the object named NAME),
                               key NAME (up, down, left, right, next, previous,
                               press, back, pause: the keys and a controller's),
                               tap X Y (the board point X,Y), dump (state to the trace),
                               background, foreground
                     Seconds count the frames' real time, which goes on in the background
                     where game time (the trace's "t") stands still. While a test advert
                     plays, presses, clicks and taps do not reach the game ("blocked").
  --platform NAME    android, ios or other (default: other)
  --test-ads         built-in test adverts: a rewarded video plays (2 s) on every platform
  --pref KEY=VALUE   a stored preference to start with (repeatable)
  --dump             write a state dump as the last trace line
  --trace FILE       write the trace to FILE instead of standard output
  --replay FILE      replay a session recorded by tiledrift --record, frame for frame, with
                     its seed and presses (takes --data, --trace and --dump only); a
                     recording of another version or other data is refused
  --submit URL       play one ranked round against the leaderboard at URL (http://HOST:PORT):
                     take a ticket, play it (taps on board points drawn from --tap-seed),
                     wait until the round's time has passed, submit it, and write the
                     server's answer as one JSON line (takes --data, --player, --board,
                     --tap-seed and --submit-now only)
  --player FILE      the player's token for --submit: read from FILE, or a new player is
                     registered and its token written there (mode 0600)
  --board NAME       alltime (default) or daily, the day's board
  --tap-seed N       the seed of the round's taps (default: 7)
  --submit-now       submit at once, without waiting for the round's time to pass
  --check DIR        check the designer data in DIR without playing: every error, one a line
                     (file, place, cause); exit status 1 if there is any
  --describe         write the settings reference (every designer type and field with its
                     meaning, unit, default and range) as Markdown, as in docs/settings.md
  --help             this text
  --version          the version

Exit status: 0 when the run ends as asked; 1 when the data cannot be loaded (also a --data
folder that is missing or holds no game) or a recording is of another version or other
data; 2 for a bad option or value, or a script, recording or trace file that cannot be
read, carried out or written.
)";

// Returns the status as well as printing, so that a caller can stop with "return Fail(...)".
// Failures that exit with 1, such as data that does not load, print their own message instead,
// without the pointer to --help.
int Fail(const std::string& message) {
    std::cerr << "tiledrift-headless: " << message << "\n(see tiledrift-headless --help)\n";
    return td::kBadCommandLine;
}

#ifdef TILEDRIFT_HAS_SERVER
// Filled by the flag loop in main. A non-empty url is what turns the run into a submission; the
// other fields are read only then.
struct SubmitOptions {
    std::string url, playerFile, board = "alltime";
    std::uint64_t tapSeed = 7;
    bool now = false;
};

/// The player's token from its file, or a new player's written there; empty with the error.
std::string PlayerToken(td::server::LeaderboardClient& client, const std::string& file,
                        std::string& error) {
    // Without --player the name is empty, so the open fails and a new player is registered. The
    // same happens when the file is missing or its first line is empty; later lines are not read.
    std::ifstream in(file);
    std::string token;
    if (in && std::getline(in, token) && !token.empty()) return token;
    auto answer = client.Register();
    if (!answer.Ok()) {
        error = "cannot register a player: " + answer.error;
        return {};
    }
    token = answer.body.value("token", "");
    // With no file to keep it in, the token serves this run only, and the next run registers
    // another player.
    if (file.empty()) return token;
    // The mode counts only when the file is created here: its owner alone may then read and write
    // it. O_TRUNC drops what an existing file without a usable first line still held.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string line = token + "\n";
    // A partial write counts as a failure too, since a cut token would be read back as a whole one
    // next time. The token is still returned, so the caller has to test the error and not the
    // token.
    if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()))
        error = "cannot keep the player's token in " + file;
    if (fd >= 0) ::close(fd);
    return token;
}

// Takes the options by value because it changes them for its own game. The steps depend on each
// other: the token gets the ticket, the ticket's seed decides the round, and the finished round
// goes back with the same token and ticket.
int RunSubmit(const SubmitOptions& submit, td::HeadlessGame::Options options) {
    td::server::LeaderboardClient client(submit.url);
    std::string error;
    std::string token = PlayerToken(client, submit.playerFile, error);
    // The comma operator prints the message first and then yields 1 as the exit status; the
    // returns below work the same way.
    if (!error.empty()) return std::cerr << "tiledrift-headless: " << error << '\n', 1;
    auto ticket = client.Ticket(token, submit.board);
    if (!ticket.Ok())
        return std::cerr << "tiledrift-headless: no ticket: " << ticket.error << '\n', 1;
    // Taken as soon as the ticket has arrived, so that the time spent loading and playing counts
    // towards the wait before submitting.
    auto taken = std::chrono::steady_clock::now();
    options.trace = false;
    td::HeadlessGame game(options);
    if (auto loadError = game.Load()) return std::cerr << *loadError << '\n', 1;
    td::RoundPlay play;
    play.tapSeed = submit.tapSeed;
    // The round runs on the ticket's seed, not on --seed; an answer without a seed gives 0. The
    // taps have a seed of their own, so the same ticket can be played in different ways.
    auto round = td::PlayRankedRound(game, ticket.body.value("seed", std::uint64_t(0)),
                                     TILEDRIFT_VERSION, play, error);
    if (!round) return std::cerr << "tiledrift-headless: " << error << '\n', 1;
    // The round is computed faster or slower than it would be played, so its frames' times are
    // added up and the rest is slept. If they add up to 30 s and loading and playing took 2 s,
    // about 28 s remain. A moment already past makes sleep_until return at once.
    if (!submit.now) {
        double seconds = 0;
        for (const auto& frame : round->frames)
            seconds += frame.elapsed;
        std::this_thread::sleep_until(taken + std::chrono::duration<double>(seconds));
    }
    auto answer = client.Submit(token, ticket.body.value("ticket", ""), RecordingText(*round));
    // A body that is not a JSON object is replaced by an empty one, because the two fields below
    // can only be set by name on an object.
    nlohmann::json line = answer.body.is_object() ? answer.body : nlohmann::json::object();
    line["status"] = answer.status;
    line["claimed"] = round->score.value_or(0);
    // Written for a refusal as well, so that standard output carries the answer either way; the
    // reason goes to standard error and the exit status tells the two apart.
    std::cout << line.dump() << '\n';
    if (!answer.Ok()) std::cerr << "tiledrift-headless: refused: " << answer.error << '\n';
    return answer.Ok() ? 0 : 1;
}
#endif

} // namespace

// Flags are read first, and --help, --version, --describe and --check end the run where they
// stand, before later flags are looked at. After that a submission comes first, then the script's
// check, then a replay, and last an ordinary run.
int main(int argc, char** argv) {
    td::HeadlessGame::Options options;
    std::string scriptFile, traceFile, replayFile;
    // Below zero means that --frames was not given. Zero is a valid request, so it cannot serve as
    // the mark.
    std::int64_t frames = -1;
    double seconds = 10;
    bool dumpAtEnd = false;
#ifdef TILEDRIFT_HAS_SERVER
    SubmitOptions submit;
#endif
    td::SharedFlags shared;
    td::CommandLine args("tiledrift-headless", argc, argv,
                         {.data = true, .seed = true, .pref = true});
    while (args.Next()) {
        const std::string arg = args.Flag();
        // The flags switched on in the constructor above are stored in shared and need nothing
        // more here. They reach the options only after the loop.
        switch (args.TakeShared(shared)) {
        case td::CommandLine::Shared::Refused:
            return td::kBadCommandLine;
        case td::CommandLine::Shared::Taken:
            continue;
        case td::CommandLine::Shared::No:
            break;
        }
        // Overwrites out even when no value follows, with an empty string. The result says only
        // whether there was a value; one that is given but empty still counts, so callers that
        // mind must test for it.
        auto value = [&](std::string& out) {
            auto next = args.Value();
            out = next.value_or("");
            return next.has_value();
        };
        std::string v;
        double number = 0;
        if (arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "tiledrift-headless " << TILEDRIFT_VERSION << "\n";
            return 0;
        } else if (arg == "--dt") {
            // Below a millisecond a step rounds towards 0 as the game's float time, and a run
            // of --seconds becomes more frames than anyone waits for.
            if (!value(v) || !td::DecimalNumber(v, number) || number < 0.001 || number > 1)
                return Fail("--dt needs a time step in seconds, from 0.001 to 1");
            options.timeStep = number;
        } else if (arg == "--frames") {
            // Only digits pass, so "-5" and "1e3" are refused. Nine digits at most keep the number
            // to 999999999, which stoll can always convert without throwing.
            if (!value(v) || v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
                v.size() > 9)
                return Fail("--frames needs a whole number of frames");
            frames = std::stoll(v);
        } else if (arg == "--seconds") {
            if (!value(v) || !td::DecimalNumber(v, number) || number < 0 || number > 86400)
                return Fail("--seconds needs a time in seconds, from 0 to 86400");
            seconds = number;
        } else if (arg == "--script") {
            if (!value(scriptFile)) return Fail("--script needs a file");
            if (auto problem = td::FileNameProblem(arg, scriptFile)) return Fail(*problem);
        } else if (arg == "--platform") {
            if (!value(v)) return Fail("--platform needs android, ios or other");
            if (v == "android")
                options.platform = td::RuntimePlatform::Android;
            else if (v == "ios")
                options.platform = td::RuntimePlatform::IPhone;
            else if (v == "other")
                options.platform = td::RuntimePlatform::Other;
            else
                return Fail("--platform needs android, ios or other, not \"" + v + "\"");
        } else if (arg == "--test-ads") {
            options.testAds = true;
        } else if (arg == "--dump") {
            dumpAtEnd = true;
        } else if (arg == "--replay") {
            if (!value(replayFile)) return Fail("--replay needs a recording");
            if (auto problem = td::FileNameProblem(arg, replayFile)) return Fail(*problem);
#ifdef TILEDRIFT_HAS_SERVER
        } else if (arg == "--submit") {
            if (!value(submit.url)) return Fail("--submit needs the server's URL");
        } else if (arg == "--player") {
            if (!value(submit.playerFile)) return Fail("--player needs a file");
        } else if (arg == "--board") {
            if (!value(submit.board) || (submit.board != "alltime" && submit.board != "daily"))
                return Fail("--board needs alltime or daily");
        } else if (arg == "--tap-seed") {
            if (!value(v) || !td::WholeNumber(v, INT64_MAX, submit.tapSeed))
                return Fail("--tap-seed needs a whole number");
        } else if (arg == "--submit-now") {
            submit.now = true;
#endif
        } else if (arg == "--describe") {
#ifdef TILEDRIFT_NO_SETTINGS_REFERENCE
            return Fail("--describe: this build has no settings reference; the native "
                        "tiledrift-headless writes it");
#else
            // A registry of its own is enough: the reference comes from the registered types, so
            // no data folder is loaded.
            td::TypeRegistry registry;
            td::RegisterGameTypes(registry);
            std::cout << td::DescribeSettings(registry);
            return 0;
#endif
        } else if (arg == "--check") {
            if (!value(v)) return Fail("--check needs a data folder");
            // The check's result is the exit status. It runs as soon as the flag is reached, on
            // the folder given here and not on the one from --data.
            return td::RunDataCheck(v, std::cout, std::cerr);
        } else if (arg == "--trace") {
            if (!value(traceFile)) return Fail("--trace needs a file");
            if (auto problem = td::FileNameProblem(arg, traceFile)) return Fail(*problem);
        } else {
            return args.Unknown();
        }
    }
    // Folder and seed are replaced only when given; otherwise the defaults in
    // HeadlessGame::Options stand.
    if (shared.data) options.dataFolder = shared.data->string();
    if (shared.seed) options.seed = *shared.seed;
    options.preferences = shared.prefs;

    options.keepTrace = false; // streamed to the trace's file as it is made
#ifdef TILEDRIFT_HAS_SERVER
    // Before the game below is made, because RunSubmit builds its own from these options.
    if (!submit.url.empty()) return RunSubmit(submit, options);
#endif
    // Made before the script is checked: making it adds the subsystems' script commands.
    td::HeadlessGame game(options);
    // The whole script is checked before anything plays; a file is then read again step by
    // step as the steps come due, so that a long script is never held. A pipe, which cannot
    // be read twice, is kept from the first reading.
    std::ifstream script;
    // Stays empty for a script that can be read again, and when there is no script at all.
    std::vector<td::ScriptStep> piped;
    if (!scriptFile.empty()) {
        script.open(scriptFile);
        if (!script) return Fail("cannot read the script " + scriptFile);
        // Asked before the first read: once reading has run into the end of the file, tellg would
        // return -1 for an ordinary file too.
        bool again = script.tellg() != std::streampos(-1);
        td::ScriptReader reader(script);
        for (td::ScriptStep step; reader.Next(step);) {
            static const char* builtIn[] = {"press", "click",      "key",
                                            "dump",  "background", "foreground"};
            // A command is known if the game's subsystems registered it or it is in the list
            // above. "tap", for one, is not in that list and passes only through game.Commands().
            bool known = game.Commands().count(step.command) != 0;
            for (const char* b : builtIn)
                known = known || step.command == b;
            if (!known)
                return Fail(scriptFile + ": script line " + std::to_string(step.line) +
                            ": unknown command \"" + step.command + "\"");
            // Moved last, since the message above still needs the step's command and line.
            if (!again) piped.push_back(std::move(step));
        }
        // Next returns false both at the end and at a bad line, and Error tells them apart. The
        // stream's bad state is tested as well, or a read that broke off would pass for a shorter
        // script.
        if (reader.Error()) return Fail(scriptFile + ": " + *reader.Error());
        if (script.bad()) return Fail("cannot read the script " + scriptFile);
        // Reading to the end leaves the stream in a failed state, in which seekg would not move,
        // so the flags are cleared first.
        script.clear();
        if (again && !script.seekg(0)) return Fail("cannot read the script " + scriptFile);
        // Whether the stream is still open decides further down where the steps come from: open
        // means the file, closed means the kept steps.
        if (!again) script.close();
    }

    // Opened only after the script has passed its check, because opening empties the file: a
    // mistake in the script leaves an earlier trace as it was.
    std::ofstream traceOut;
    std::ostream* out = &std::cout;
    if (!traceFile.empty()) {
        traceOut.open(traceFile);
        if (!traceOut) return Fail("cannot write the trace " + traceFile);
        out = &traceOut;
    }

    if (!replayFile.empty()) {
        // The recording holds the session's seed, adverts, preferences and inputs.
        for (int i = 1; i < argc; ++i) {
            // The flags were already accepted by the loop above, so the arguments are walked again
            // to refuse those a replay has no use for: "--replay FILE --seed 5" stops at --seed.
            // Skipping a flag's value keeps a file name from being taken for a flag.
            std::string a = argv[i];
            if (a == "--replay" || a == "--data" || a == "--trace")
                ++i; // and its value
            else if (a != "--dump")
                return Fail("--replay takes --data, --trace and --dump, not " + a);
        }
        return td::RunReplay(replayFile, options.dataFolder, TILEDRIFT_VERSION, dumpAtEnd, *out,
                             std::cerr);
    }
    // Set before Load, so that lines made from then on reach the output; keepTrace is off, so the
    // sink is where they go.
    game.traceSink = [out](const std::string& line) { *out << line << '\n'; };
    if (auto error = game.Load()) {
        std::cerr << *error << '\n';
        return 1;
    }
    // A second reader on the same stream, now back at its start. The lambda below holds references
    // to it, so both have to live until the run is over. Without an open script it is not asked
    // for a step.
    td::ScriptReader steps(script);
    if (script.is_open())
        game.SetScriptSource([&](td::ScriptStep& step) { return steps.Next(step); });
    else
        game.SetScript(std::move(piped));
    // --frames wins over --seconds, in whichever order they were given.
    if (frames >= 0)
        game.RunFrames(frames);
    else
        game.RunUntil(seconds);
    // Goes through the same sink as the rest, after the run, which makes it the last line of the
    // trace.
    if (dumpAtEnd) game.Emit({{"dump", game.Dump()}});
    out->flush();
    // The earlier check covers the script's form and command names; this is for a step that failed
    // while playing. It comes after the dump and the flush, so the trace up to that point is
    // written even though the exit status is 2.
    if (game.scriptError) {
        std::cerr << "tiledrift-headless: " << *game.scriptError << '\n';
        return 2;
    }
    return 0;
}
