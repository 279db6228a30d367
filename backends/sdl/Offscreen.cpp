/*
 * Renders frames into a surface in memory and reads them back as single pixels or a PNG. The
 * constructor chains surface, renderer and drawer, each needing the one before. Without a drawer
 * nothing is painted, yet Render still builds and returns its list.
 */
#include "backends/sdl/Offscreen.h"

#include "backends/sdl/Image.h"
#include "engine/ui/Letterbox.h"

#include <SDL2/SDL.h>

namespace td::sdl {

Offscreen::Offscreen(int width, int height, const AssetFolder& data, TtfFonts& fonts, Log& log) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (renderer_) drawer_ = std::make_unique<SdlRenderer>(renderer_, data, fonts, log);
    if (drawer_) drawer_->scaleWhileResizing = false; // each picture is looked at as it is
    target_ = FitLetterbox({float(width), float(height)});
}

Offscreen::~Offscreen() {
    // Torn down in reverse order: the drawer frees textures that belong to the renderer, and the
    // renderer draws into the surface.
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::uint32_t Offscreen::Format() const {
    return surface_ ? surface_->format->format : 0;
}
int Offscreen::Width() const {
    return surface_ ? surface_->w : 0;
}
int Offscreen::Height() const {
    return surface_ ? surface_->h : 0;
}

// The returned list is a member, overwritten by the next call.
const DrawList& Offscreen::Render(const Scene& scene) {
    BuildDrawList(scene, target_, list_);
    if (drawer_) {
        drawer_->Draw(list_);
        SDL_RenderPresent(renderer_);
    }
    return list_;
}

void Offscreen::Draw(const DrawList& list) {
    if (!drawer_) return;
    drawer_->Draw(list);
    SDL_RenderPresent(renderer_);
}

std::uint32_t Offscreen::Pixel(int x, int y) const {
    // Outside the picture the result is 0, the same as a black pixel.
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
    // Pitch counts bytes, so the row is found before the cast to 32-bit pixels.
    auto* row =
        static_cast<const std::uint8_t*>(surface_->pixels) + std::size_t(y) * surface_->pitch;
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

std::optional<std::string> Offscreen::SavePng(const std::filesystem::path& file) const {
    if (!surface_) return std::string("no picture was drawn");
    return SavePngFile(file, surface_->w, surface_->h,
                       static_cast<const std::uint32_t*>(surface_->pixels),
                       std::size_t(surface_->pitch) / 4);
}

} // namespace td::sdl
