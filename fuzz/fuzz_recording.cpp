// Fuzz target: a session recording. Whatever the bytes, the reader returns an error or a
// recording; one it accepts writes back to a text it reads the same, and replays on the
// shipped data (its first few hundred frames).

#include "fuzz/FuzzData.h"

#include "app/common/Recording.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    td::Recording recording;
    if (td::ParseRecording(std::string_view(reinterpret_cast<const char*>(data), size), recording))
        return 0;
    std::string text = td::RecordingText(recording);
    td::Recording again;
    if (td::ParseRecording(text, again) || td::RecordingText(again) != text) std::abort();
    if (recording.frames.size() > 300) recording.frames.resize(300);
    td::HeadlessGame game(td::ReplayOptions(recording, TILEDRIFT_ASSETS));
    if (game.Load()) std::abort(); // the shipped data must load
    td::ReplayFrames(recording, game);
    return 0;
}
