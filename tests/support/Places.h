#pragma once
// Loader messages with the place by names left out ("f.json: Board/BoardBuilder/Width
// (/objects/0/...): m" -> "f.json: /objects/0/...: m"), line by line: for the tests that state
// where a fault is by its path.

#include <string>

inline std::string PathOnly(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::string line = text.substr(start, stop - start);
        std::size_t open = line.find(" (/"), close = line.find("): ", open);
        std::size_t after = line.find(": ");
        if (open != std::string::npos && close != std::string::npos && after < open &&
            line.compare(after + 2, 1, "/") != 0)
            line = line.substr(0, after + 2) + line.substr(open + 2, close - open - 2) +
                   line.substr(close + 1);
        out += line;
        if (stop < text.size()) out += '\n';
        start = stop + 1;
    }
    return out;
}
