// Fuzz target: one designer data file (FUZZ_DATA_FILE, e.g. "settings.json") replaced by the
// input, loaded with the rest of the shipped data, and a few frames of a round played on it.
// Bad data must come back as a load error, never as a crash, a hang or a leak.

#include "fuzz/FuzzData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = td::fuzz::DataCopy();
    td::fuzz::WriteFile(folder / FUZZ_DATA_FILE, data, size);
    td::fuzz::PlayBriefly(folder);
    return 0;
}
