#pragma once
// Runs a shell command line for the tests of the executables: its exit status and everything
// it wrote to standard output and error.

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandResult {
    int status = -1; // -1 when it did not exit by itself
    std::string output;
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        r.output.append(buffer, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
