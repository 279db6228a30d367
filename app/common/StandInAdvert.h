#pragma once
// What the stand-in for a rewarded video (the test adverts) says while it plays.

#include <cmath>
#include <string>
#include <vector>

namespace td {

/// Its lines, the title first, remainingSeconds before its reward; closeHint says how the
/// player closes it early on this front end.
inline std::vector<std::string> StandInAdvertLines(float remainingSeconds,
                                                   const std::string& closeHint) {
    int seconds = int(std::ceil(std::fmax(0.0f, remainingSeconds)));
    return {"Test advert", "A stand-in for a rewarded video",
            "Your reward in " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"),
            closeHint + " closes it early, without the reward"};
}

} // namespace td
