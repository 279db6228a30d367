#pragma once
// The front ends' command lines: one reader of the flags they share, with one wording for
// each refusal, and the number parsing of every flag's value, which is taken whole or
// refused, never read up to the first bad character or thrown about.

#include "engine/core/Numbers.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace td {

/// Decimal digits only, at most max.
inline bool WholeNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoull(text);
    return out <= max;
}

/// A finite number written in full.
inline bool DecimalNumber(const std::string& text, double& out) {
    std::optional<double> v = ParseDouble(text);
    if (!v) return false;
    out = *v;
    return std::isfinite(out);
}

/// Why a flag's value cannot name a file: an empty name, or a folder (which opens and then
/// reads as an empty file, so a script of nothing would play); nothing when it may be opened.
inline std::optional<std::string> FileNameProblem(const std::string& flag,
                                                  const std::string& name) {
    if (name.empty()) return flag + " needs a file name, not an empty one";
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return flag + ": \"" + name + "\" is a folder";
    return std::nullopt;
}

/// The exit status of a command line that cannot be run: a bad flag or value.
constexpr int kBadCommandLine = 2;

/// The flags the programs share, as read; each program takes those it names in Takes.
struct SharedFlags {
    struct Takes {
        bool data = false, seed = false, pref = false, record = false;
    };
    /// --data DIR: the designer data folder.
    std::optional<std::filesystem::path> data;
    /// --seed N: from 0 to the largest 64-bit signed number, so that a seed reads back the
    /// same everywhere it is written.
    std::optional<std::uint64_t> seed;
    /// --pref KEY=VALUE, repeatable: stored preferences to start with.
    std::map<std::string, std::int32_t> prefs;
    /// --record FILE: where to record the session.
    std::filesystem::path record;
};

/// Walks a program's arguments one flag at a time:
///
///     for (CommandLine line("tiledrift", argc, argv, takes); line.Next();) {
///         switch (line.TakeShared(shared)) { ... }
///         if (line.Flag() == "--window") { auto v = line.Value(); ... }
///     }
///
/// Refusals go to the error stream as "PROGRAM: what\n(see PROGRAM --help)".
class CommandLine {
public:
    CommandLine(std::string program, int argc, char** argv, SharedFlags::Takes takes,
                std::ostream& errors = std::cerr)
        : program_(std::move(program)), argc_(argc), argv_(argv), takes_(takes), errors_(errors) {}

    /// Moves to the next flag; false past the last argument.
    bool Next() {
        if (++at_ >= argc_) return false;
        flag_ = argv_[at_];
        return true;
    }
    /// The flag being read.
    const std::string& Flag() const { return flag_; }
    /// The flag's value, the argument after it (which it then moves past); none at the end.
    std::optional<std::string> Value() {
        if (at_ + 1 >= argc_) return std::nullopt;
        return std::string(argv_[++at_]);
    }

    enum class Shared { No, Taken, Refused };
    /// Reads the flag into flags when it is a shared one the program takes (Taken); Refused,
    /// with the refusal written, when its value is bad; No for any other flag.
    Shared TakeShared(SharedFlags& flags);

    /// Writes the refusal; returns kBadCommandLine.
    int Fail(const std::string& message) const {
        errors_ << program_ << ": " << message << "\n(see " << program_ << " --help)\n";
        return kBadCommandLine;
    }
    /// Refuses the flag as one the program does not know.
    int Unknown() const { return Fail("unknown option \"" + flag_ + "\""); }

private:
    std::string program_;
    int argc_;
    char** argv_;
    SharedFlags::Takes takes_;
    std::ostream& errors_;
    int at_ = 0;
    std::string flag_;
};

} // namespace td
