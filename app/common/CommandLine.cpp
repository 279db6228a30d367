/*
 * Reads the flag the walk stands on when it is a shared one that the program takes, together with
 * the value after it. A value is stored in SharedFlags only once it has passed its check, and a
 * refusal is written through Fail before Refused goes back to the caller.
 */
#include "app/common/CommandLine.h"

#include "engine/core/Numbers.h"

#include <cstdint>

namespace td {

CommandLine::Shared CommandLine::TakeShared(SharedFlags& flags) {
    auto refuse = [this](const std::string& message) {
        Fail(message);
        return Shared::Refused;
    };
    if (flag_ == "--data" && takes_.data) {
        auto v = Value();
        if (!v || v->empty()) return refuse("--data needs a folder");
        flags.data = *v;
    } else if (flag_ == "--seed" && takes_.seed) {
        auto v = Value();
        std::uint64_t n = 0;
        if (!v || !WholeNumber(*v, INT64_MAX, n))
            return refuse("--seed needs a whole number from 0 to 9223372036854775807");
        flags.seed = n;
    } else if (flag_ == "--pref" && takes_.pref) {
        auto v = Value();
        // A missing value and one without '=' both give npos, so one test refuses them; eq == 0
        // refuses an empty key. The first '=' splits: "a=1" gives key "a" and number 1.
        auto eq = v ? v->find('=') : std::string::npos;
        if (eq == std::string::npos || eq == 0) return refuse("--pref needs KEY=VALUE");
        std::string key = v->substr(0, eq);
        auto stored = ParseInt32(std::string_view(*v).substr(eq + 1));
        if (!stored) return refuse("--pref " + key + " needs a 32-bit whole number");
        flags.prefs[key] = *stored;
    } else if (flag_ == "--record" && takes_.record) {
        auto v = Value();
        if (!v || v->empty()) return refuse("--record needs the file to write");
        if (auto problem = FileNameProblem(flag_, *v)) return refuse(*problem);
        flags.record = *v;
    } else {
        return Shared::No;
    }
    return Shared::Taken;
}

} // namespace td
