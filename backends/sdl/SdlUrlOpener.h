#pragma once
// Opens links with the desktop's registered browser or app through SDL_OpenURL, which hands the
// URL to the system as one argument: no shell ever sees it.

#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace td::sdl {

/// Main thread; needs SDL initialised.
class SdlUrlOpener : public IUrlOpener {
public:
    explicit SdlUrlOpener(Log& log) : log_(log) {}
    bool OpenUrl(const std::string& url) override;

private:
    Log& log_;
};

} // namespace td::sdl
