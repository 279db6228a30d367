#pragma once
// Drawing a scene without a display: SDL's software renderer on a surface in memory, saved as
// PNG. Used by the screenshot mode and by the tests.

#include "backends/sdl/SdlRenderer.h"
#include "engine/ui/DrawList.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct SDL_Surface;
struct SDL_Renderer;

namespace td::sdl {

/// A picture of the given size that frames are drawn into. Needs no SDL subsystem; main thread.
class Offscreen {
public:
    Offscreen(int width, int height, const AssetFolder& data, TtfFonts& fonts, Log& log);
    ~Offscreen();
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    /// Draws what the scene shows now, letterboxed like the window; returns its draw list.
    const DrawList& Render(const Scene& scene);
    /// Draws a list made for this picture's Target.
    void Draw(const DrawList& list);
    /// 0xRRGGBB of an output pixel of the last frame.
    std::uint32_t Pixel(int x, int y) const;
    std::optional<std::string> SavePng(const std::filesystem::path& file) const;

    /// The picture's pixel format (SDL_PIXELFORMAT_*).
    std::uint32_t Format() const;
    int Width() const;
    int Height() const;
    const DrawTarget& Target() const { return target_; }
    SdlRenderer& Drawer() { return *drawer_; }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> drawer_;
    DrawTarget target_;
    DrawList list_;
};

} // namespace td::sdl
