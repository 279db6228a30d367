#pragma once
// The designer's data check (`--check DIR`): every error of a data folder, one a line.

#include <iosfwd>
#include <string>

namespace td {

/// Checks the folder (CheckGameData) and writes each error to errors, then one line of
/// outcome with the time taken: to report on success, to errors on failure. Returns the
/// exit status: 0 when the data is good, 1 when it has errors.
int RunDataCheck(const std::string& folder, std::ostream& report, std::ostream& errors);

} // namespace td
