// tiledrift-sim: plays many rounds of the headless game with player models, one game per
// thread on every core, and writes one CSV row per round plus a summary.

#include "app/common/CommandLine.h"
#include "app/common/Headless.h"
#include "app/common/Simulation.h"

#include <algorithm>
#ifdef __linux__
#include <sched.h>
#endif
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// Ends in "Settings: " without a newline because --help appends the names from SettingFieldNames
// and then ends the line itself.
const char* kUsage = R"(Usage: tiledrift-sim [options]
Plays rounds of Tiledrift with a player model over many seeds, on all cores, and writes one
CSV row per round; a summary (median and quartiles) goes to the terminal.

Options:
  --data DIR            designer data folder (default: assets)
  --model NAME          player model, repeatable: random, greedy, human, clock (default: greedy)
                          random  taps any point, a steady 3 taps a second, gliding tiles or
                                  not
                          greedy  waits for the board to stand still, then taps the largest
                                  group, at most 2 taps a second; never a group too small
                          human   reacts in 0.4 to 1.0 s once the board stands still and after
                                  each tap, never while tiles glide; taps any group it can
                                  collect, one tap in ten on a group too small
                          clock   reacts like human; first a group that takes a clock (time)
                                  tile, else the largest group
  --rounds N            rounds per model and swept value (default: 1000)
  --seed N              seed of the first round; round i plays seed N + i (default: 1)
  --set NAME=VALUE      overrides a GameSettings value for this run, repeatable
  --sweep NAME=A:B:STEP plays every value from A to B by STEP (one sweep)
  --continue P          chance 0 to 1 that the player watches the video at time-out (default: 0)
  --threads N           games played at once (default: one per CPU the process may run on)
  --time-limit S        a round still going at S seconds of game time is cut off there and
                        counted as such (default: 3600)
  --csv FILE            write the rows to FILE (default: standard output)
  --help                this text

Exit status: 0 when every round was played; 1 when the data cannot be loaded (also a --data
folder that is missing or holds no game) or a round fails; 2 for a bad option or value, or
a CSV file that cannot be written.
Settings: )";

// For bad options and for a CSV file that cannot be written. Data that cannot be loaded and failed
// rounds return 1 directly instead, as the usage text promises.
int Fail(const std::string& message) {
    std::cerr << "tiledrift-sim: " << message << "\n(see tiledrift-sim --help)\n";
    return td::kBadCommandLine;
}

// Sorts its own copy and interpolates between the two nearest values. For {10, 20, 30, 40} and q =
// 0.25, at is 0.75, so the result lies three quarters of the way from 10 to 20: 17.5. An empty
// list gives 0.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    double at = q * double(values.size() - 1);
    std::size_t below = std::size_t(std::floor(at));
    // Without the bound, q = 1 or a list of one value would read past the end.
    std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

// Keeps trailing zeros, so that the figures of a column have the same number of decimals: 2
// becomes "2.0".
std::string Fixed(double v, int digits = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Writes a setting's value in its shortest form, to six significant digits: 0.50 becomes "0.5" and
// 3 stays "3".
std::string Shown(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

/// The CPUs this process may run on (its affinity, as taskset or a container sets it), not
/// all of the machine's.
std::uint64_t UsableCpus() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 means the caller itself. When the call fails, for instance because the machine
    // has more CPUs than cpu_set_t holds, the count below is used.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    // hardware_concurrency may return 0 when it cannot tell; a thread count of 0 would start no
    // worker and leave the rounds unplayed.
    return std::max(1u, std::thread::hardware_concurrency());
}

// One round to play. Its place in the jobs list is also the place of its result, which is how a
// result finds its swept value and model again.
struct Job {
    std::string model;
    std::size_t variant; // index into the swept values, 0 without a sweep
    std::uint64_t seed;
};

} // namespace

// Works in phases: parse, load each variant once to check it, open the CSV file, play all rounds
// on worker threads, then write the rows and the summary from this thread alone. The rows thus
// come out in the order of the jobs, whichever thread played them.
int main(int argc, char** argv) {
    td::SimulationOptions options;
    std::vector<std::string> models;
    std::uint64_t rounds = 1000, firstSeed = 1, threads = UsableCpus();
    // At first the values as parsed; after the loading check only those that can be played, index
    // for index with variants.
    std::vector<td::SettingOverride> sweep;
    std::vector<std::string> refused; // swept values that cannot be played, with the reason
    std::string csvFile;
    td::SharedFlags shared;
    td::CommandLine args("tiledrift-sim", argc, argv, {.data = true, .seed = true});
    while (args.Next()) {
        const std::string arg = args.Flag();
        switch (args.TakeShared(shared)) {
        case td::CommandLine::Shared::Refused:
            return td::kBadCommandLine;
        case td::CommandLine::Shared::Taken:
            // Inside the switch, continue belongs to the while loop: the flag is dealt with and
            // the next one is read.
            continue;
        case td::CommandLine::Shared::No:
            break;
        }
        std::string v;
        // Puts the flag's value in v, or an empty string when there is none, and returns whether
        // there was one.
        auto value = [&]() {
            auto next = args.Value();
            v = next.value_or("");
            return next.has_value();
        };
        if (arg == "--help") {
            std::cout << kUsage;
            auto names = td::SettingFieldNames();
            for (std::size_t n = 0; n < names.size(); ++n)
                std::cout << (n ? ", " : "") << names[n];
            std::cout << "\n";
            return 0;
        } else if (arg == "--model") {
            if (!value()) return Fail("--model needs a name");
            // Makes a model only to learn whether the name is known; the seed 1 has no meaning,
            // since the rounds are given the name and their own seed.
            if (!td::MakePlayerModel(v, 1))
                return Fail("--model: no model \"" + v + "\" (random, greedy, human, clock)");
            models.push_back(v);
        } else if (arg == "--rounds") {
            if (!value() || !td::WholeNumber(v, 10000000, rounds) || rounds == 0)
                return Fail("--rounds needs a whole number from 1 to 10000000");
        } else if (arg == "--threads") {
            if (!value() || !td::WholeNumber(v, 1024, threads) || threads == 0)
                return Fail("--threads needs a whole number from 1 to 1024");
        } else if (arg == "--set") {
            if (!value()) return Fail("--set needs NAME=VALUE");
            td::SettingOverride o;
            if (auto error = td::ParseSettingOverride(v, o)) return Fail("--set " + *error);
            options.overrides.push_back(o);
        } else if (arg == "--sweep") {
            if (!value()) return Fail("--sweep needs NAME=FROM:TO:STEP");
            if (!sweep.empty()) return Fail("--sweep: one sweep a run");
            // Values that cannot be played go to refused with their reasons and do not end the run
            // here; an error that is returned does.
            if (auto error = td::ParseSettingSweep(v, sweep, &refused))
                return Fail("--sweep " + *error);
        } else if (arg == "--continue") {
            // -1 means no usable value. It stays when the value is missing or stod throws, and is
            // put back when text follows the number: of "0.5x" only 3 of 4 characters are used.
            double p = -1;
            try {
                std::size_t used = 0;
                if (value()) p = std::stod(v, &used);
                if (used != v.size()) p = -1;
            } catch (const std::exception&) {
            }
            // Written as a negated range so that NaN, which stod reads from "nan", is refused:
            // each comparison with it is false.
            if (!(p >= 0 && p <= 1)) return Fail("--continue needs a chance from 0 to 1");
            options.continueChance = p;
        } else if (arg == "--time-limit") {
            // Read in the same way as --continue; the upper bound also refuses "inf".
            double s = -1;
            try {
                std::size_t used = 0;
                if (value()) s = std::stod(v, &used);
                if (used != v.size()) s = -1;
            } catch (const std::exception&) {
            }
            if (!(s >= 10 && s <= 86400))
                return Fail("--time-limit needs seconds from 10 to 86400");
            options.timeLimit = s;
        } else if (arg == "--csv") {
            if (!value()) return Fail("--csv needs a file");
            if (auto problem = td::FileNameProblem(arg, v)) return Fail(*problem);
            csvFile = v;
        } else {
            return args.Unknown();
        }
    }
    if (shared.data) options.dataFolder = shared.data->string();
    firstSeed = shared.seed.value_or(firstSeed);
    if (models.empty()) models.push_back("greedy");
    // Every row's seed must be one that --seed takes, so that the row can be played again.
    constexpr std::uint64_t kLastSeed = INT64_MAX;
    // The last seed is firstSeed + rounds - 1. Comparing differences avoids a sum that could pass
    // the limit, and rounds is at least 1, so rounds - 1 cannot wrap. With 1000 rounds the highest
    // start allowed is kLastSeed - 999.
    if (rounds - 1 > kLastSeed - firstSeed)
        return Fail("--seed " + std::to_string(firstSeed) + " with --rounds " +
                    std::to_string(rounds) +
                    " would play seeds past 9223372036854775807; start at " +
                    std::to_string(kLastSeed - (rounds - 1)) + " at most");

    // One option set per swept value; each is loaded once here so bad data or a bad
    // combination of overrides is reported before any round runs. A swept value that cannot
    // be played is left out with its reason; the others are played.
    bool sweeping = !sweep.empty() || !refused.empty();
    std::vector<td::SimulationOptions> candidates;
    // Without a sweep the options as given are the only variant, so each job has index 0.
    if (!sweeping) candidates.push_back(options);
    // Makes candidates[i] the run for sweep[i]; the loading loop relies on this pairing when it
    // fills played.
    for (const auto& s : sweep) {
        candidates.push_back(options);
        candidates.back().overrides.push_back(s);
    }
    std::vector<td::SimulationOptions> variants;
    std::vector<td::SettingOverride> played;
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& variant = candidates[i];
        td::HeadlessGame::Options check;
        check.dataFolder = variant.dataFolder;
        check.trace = false;
        // The callback captures a copy, so it does not depend on the candidate it came from.
        auto overrides = variant.overrides;
        check.adjustData = [overrides](td::GameData& data) {
            return td::ApplySettingOverrides(overrides, data);
        };
        td::HeadlessGame game(check);
        if (auto error = game.Load()) {
            // With a single option set there is nothing else to play, so the error ends the run;
            // in a sweep it only removes this value.
            if (!sweeping) {
                std::cerr << "tiledrift-sim: " << *error << '\n';
                return 1;
            }
            refused.push_back(*error);
            continue;
        }
        // These names become the power-up columns of the CSV and the summary, and need a loaded
        // game to be read from. The last variant that loads sets them.
        kinds = td::PowerUpKinds(game.App().Data());
        variants.push_back(variant);
        if (sweeping) played.push_back(sweep[i]);
    }
    // From here sweep[v] and variants[v] mean the same value again. If 1, 2, 3 are swept and 2 is
    // refused, sweep becomes {1, 3} and variant 1 stands for 3.
    sweep = played;
    for (const std::string& reason : refused)
        std::cerr << "tiledrift-sim: --sweep: refused " << reason << '\n';
    if (sweeping && variants.empty()) {
        std::cerr << "tiledrift-sim: --sweep: no value of the sweep can be played\n";
        return 1;
    }

    // Every row is kept until the end, for the rows' order and the summary.
    if (rounds * models.size() * variants.size() > 10000000)
        return Fail("at most 10000000 rounds a run (rounds x models x swept values)");
    // Opened before playing: a file that cannot be written loses no run.
    std::ofstream csvOut;
    std::ostream* csv = &std::cout;
    if (!csvFile.empty()) {
        csvOut.open(csvFile);
        if (!csvOut) return Fail("cannot write " + csvFile);
        csv = &csvOut;
    }
    // This nesting sets the order of the rows: by swept value, then model, then seed. Each
    // combination gets the same seeds, so with 3 rounds from seed 1 two swept values both play 1,
    // 2 and 3 and can be compared round by round.
    std::vector<Job> jobs;
    for (std::size_t variant = 0; variant < variants.size(); ++variant)
        for (const auto& model : models)
            for (std::uint64_t r = 0; r < rounds; ++r)
                jobs.push_back({model, variant, firstSeed + r});
    // Sized in full before the threads start: each worker writes only to the elements of its own
    // jobs, so no lock is needed and the vector must not grow meanwhile.
    std::vector<td::RoundResult> results(jobs.size());
    // next hands out the jobs; done only feeds the progress bar.
    std::atomic<std::size_t> next{0}, done{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    // No more threads than jobs, as the rest would find nothing to play.
    for (std::uint64_t t = 0; t < std::min<std::uint64_t>(threads, jobs.size()); ++t)
        workers.emplace_back([&] {
            // fetch_add returns the old value, so no two workers get the same index. Each worker
            // ends by drawing one index past the last job, which is why the bound is checked after
            // the draw. done goes up only once the result is stored.
            for (std::size_t j; (j = next.fetch_add(1)) < jobs.size(); done.fetch_add(1))
                results[j] = td::PlayRound(variants[jobs[j].variant], jobs[j].model, jobs[j].seed);
        });
    // The progress bar is for a person watching; a pipe or a log gets none.
    bool bar = isatty(STDERR_FILENO) && jobs.size() >= 2000;
    // Redraws five times a second until the last round is done. Without a bar the loop is skipped
    // and the joins below do the waiting.
    while (bar && done.load() < jobs.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double f = double(done.load()) / double(jobs.size());
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // f lies between 0 and 1, so filled is at most 40 and the count of dots cannot go
        // negative: a quarter done gives 10 marks and 30 dots.
        int filled = int(f * 40);
        std::fprintf(stderr, "\r[%s%s] %5.1f%%  %zu/%zu rounds  %.0f s",
                     std::string(filled, '#').c_str(), std::string(40 - filled, '.').c_str(),
                     f * 100, done.load(), jobs.size(), elapsed);
    }
    // The results may be read only after these joins: they make what the workers wrote visible to
    // this thread.
    for (auto& w : workers)
        w.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Overwrites the bar with 80 spaces and goes back to the start of the line, so that what
    // follows does not mix with it.
    if (bar) std::fprintf(stderr, "\r%*s\r", 80, "");

    *csv << "seed,model,setting,value,score,length,collects,misses";
    for (const auto& k : kinds)
        *csv << ",powerups_" << k;
    *csv << ",continue_used,cut_off\n";
    std::size_t failed = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const td::RoundResult& r = results[j];
        if (r.error) {
            // Only the first five failures are printed, but each one is counted for the exit
            // status. A failed round gets no row.
            if (++failed <= 5)
                std::cerr << "tiledrift-sim: seed " << r.seed << ", " << r.model << ": " << *r.error
                          << '\n';
            continue;
        }
        *csv << r.seed << ',' << r.model << ',';
        // sweep is empty here only when none was asked for, as a sweep with nothing left has
        // already returned. The setting and value columns then stay empty but keep their commas:
        // "1,greedy,,,120".
        if (!sweep.empty())
            *csv << sweep[jobs[j].variant].field << ',' << Shown(sweep[jobs[j].variant].value);
        else
            *csv << ',';
        *csv << ',' << r.score << ',' << Fixed(r.length, 3) << ',' << r.collects << ',' << r.misses;
        for (auto n : r.powerUps)
            *csv << ',' << n;
        *csv << ',' << (r.continueUsed ? 1 : 0) << ',' << (r.cutOff ? 1 : 0) << '\n';
    }
    // Flushed before the check because buffered rows may fail only when they are really written,
    // as on a full disk.
    csv->flush();
    if (!*csv)
        return Fail("cannot write the rows" + (csvFile.empty() ? std::string() : " to " + csvFile));

    // The summary: one line per model and swept value, in aligned columns.
    std::ostream& summary = csvFile.empty() ? std::cerr : std::cout;
    // The cells are collected as text first, since a column's width is known only when its last
    // row is. Row 0 holds the headings.
    std::vector<std::vector<std::string>> table;
    table.push_back({"model"});
    if (!sweep.empty()) table[0].push_back(sweep[0].field);
    // The headings must stand in the same order as the cells pushed for each row further down;
    // nothing else links the two.
    for (const char* h :
         {"rounds", "score q1", "median", "q3", "length q1", "median", "q3", "collects", "misses"})
        table[0].push_back(h);
    for (const auto& k : kinds)
        table[0].push_back(k);
    table[0].push_back("continued");
    table[0].push_back("cut off");
    for (std::size_t variant = 0; variant < variants.size(); ++variant)
        for (const auto& model : models) {
            std::vector<double> score, length;
            double collects = 0, misses = 0, continued = 0, cut = 0;
            std::vector<double> powerUps(kinds.size());
            // Goes through all the jobs for each line and picks those of this variant and model.
            // Failed rounds are left out of the quartiles, the means and the count of rounds.
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                const auto& r = results[j];
                if (jobs[j].variant != variant || jobs[j].model != model || r.error) continue;
                score.push_back(r.score);
                length.push_back(r.length);
                collects += r.collects;
                misses += r.misses;
                continued += r.continueUsed;
                cut += r.cutOff;
                for (std::size_t k = 0; k < kinds.size() && k < r.powerUps.size(); ++k)
                    powerUps[k] += r.powerUps[k];
            }
            // At least 1, so that a line whose rounds all failed shows zeros and does not divide
            // by zero.
            double n = std::max<double>(1, double(score.size()));
            std::vector<std::string> row{model};
            if (!sweep.empty()) row.push_back(Shown(sweep[variant].value));
            row.push_back(std::to_string(score.size()));
            for (double q : {0.25, 0.5, 0.75})
                row.push_back(Fixed(Quantile(score, q), 0));
            for (double q : {0.25, 0.5, 0.75})
                row.push_back(Fixed(Quantile(length, q)) + " s");
            row.push_back(Fixed(collects / n));
            row.push_back(Fixed(misses / n));
            for (double p : powerUps)
                row.push_back(Fixed(p / n, 2));
            // The flag was summed as 0 or 1, so this is the share of rounds: 50 of 200 gives
            // "25%".
            row.push_back(Fixed(100 * continued / n, 0) + "%");
            // A count of rounds, not divided by n.
            row.push_back(Fixed(cut, 0));
            table.push_back(std::move(row));
        }
    // Sized by the headings, so a row must not have more cells than row 0.
    std::vector<std::size_t> width(table[0].size());
    for (const auto& row : table)
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    for (const auto& row : table) {
        // Padding goes before the text, which aligns the columns to the right.
        for (std::size_t c = 0; c < row.size(); ++c)
            summary << (c ? "  " : "") << std::string(width[c] - row[c].size(), ' ') << row[c];
        summary << '\n';
    }
    summary << "(per round: score and length as quartiles, the rest as means)\n";
    // Names the threads really started, which are fewer than --threads when there are fewer jobs.
    // The rounds counted here include the failed ones.
    summary << jobs.size() << " rounds in " << Fixed(seconds, 2) << " s on " << workers.size()
            << " threads: " << Fixed(double(jobs.size()) / seconds, 0) << " rounds a second\n";
    // Comes last so that the rows and the summary of the rounds that did succeed are still written
    // before the status tells of the failures.
    if (failed) {
        std::cerr << "tiledrift-sim: " << failed << " rounds failed\n";
        return 1;
    }
    return 0;
}
