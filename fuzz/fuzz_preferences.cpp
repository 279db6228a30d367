// Fuzz target: the desktop preferences file. Whatever the file holds, reading it must not
// crash, and what is stored afterwards must read back the same.

#include "backends/sdl/FilePreferences.h"
#include "engine/core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The path is built on the first call, before RemoveFolder is handed to atexit, so it is still
// alive when that handler runs.
fs::path& Folder() {
    static fs::path folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    if (Folder().empty()) {
        fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps fuzzing processes that run side by side out of each other's folder.
        Folder() = base / ("tiledrift-fuzz-prefs-" + std::to_string(::getpid()));
        std::atexit(RemoveFolder);
    }
    // Each input starts from an empty folder, so nothing written for an earlier one can affect the
    // result.
    fs::remove_all(Folder(), ec);
    fs::create_directories(Folder());
    fs::path file = Folder() / "preferences.json";
    {
        // The inner scope closes the stream, so the bytes are in the file before it is read.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    td::Log log;
    td::sdl::FilePreferences first(file, log);
    std::int32_t best = first.GetInt("HighScore");
    // Always differs from the value read, without overflowing: 41 gives 42, and the largest int
    // gives 0.
    std::int32_t next = best == std::numeric_limits<std::int32_t>::max() ? 0 : best + 1;
    first.SetInt("HighScore", next);
    if (!first.Saved()) return 0;

    td::Log again;
    td::sdl::FilePreferences second(file, again);
    // The first reader met arbitrary bytes, but the second reads what the first saved, so it must
    // find the number and have kept nothing aside.
    if (second.GetInt("HighScore") != next || !second.KeptAside().empty()) std::abort();
    return 0;
}
