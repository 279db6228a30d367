/*
 * Times one run of CheckGameData and turns the errors it returns into lines of text and an exit
 * status.
 */
#include "app/common/DataCheck.h"

#include "app/common/GameApp.h"

#include <chrono>
#include <cstdio>
#include <ostream>

namespace td {

int RunDataCheck(const std::string& folder, std::ostream& report, std::ostream& errors) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> found = CheckGameData(folder);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char took[48];
    // %.0f rounds to whole milliseconds, so 12.4 prints as 12; snprintf would cut a longer text at
    // 47 characters rather than overrun took.
    std::snprintf(took, sizeof took, "(checked in %.0f ms)", ms);
    for (const auto& e : found)
        errors << e << '\n';
    if (found.empty()) {
        report << folder << ": the data is good " << took << '\n';
        return 0;
    }
    errors << folder << ": " << found.size() << (found.size() == 1 ? " error " : " errors ") << took
           << '\n';
    return 1;
}

} // namespace td
