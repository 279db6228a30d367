// Fuzz target: the page's designer data (data.json), which the browser hands to the loader.
// Whatever it holds, it is refused with a reason, or loads and plays a few frames.

#include "app/common/GameApp.h"
#include "backends/web/DataBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    td::web::DataBundle bundle;
    if (bundle.Read(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    td::GameApp app;
    app.checkMedia = false; // the page's bundle names its pictures and sounds, as the page loads it
    if (app.Load("/assets", bundle.Files())) return 0;
    for (int frame = 0; frame < 20; ++frame)
        app.Advance(1.0f / 3);
    return 0;
}
