#include "backends/sdl/GameWindow.h"

#include "backends/sdl/FramePacer.h"
#include "backends/sdl/Keys.h"
#include "engine/core/Services.h"
#include "engine/ui/Letterbox.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

namespace td::sdl {

namespace {

double Now() {
    return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency());
}

// While minimised nothing is drawn and game time stands still; a few frames a second keep
// the window responsive.
constexpr int kBackgroundRate = 10;
// How long a rest must be for the pictures it does not show to be let go.
constexpr double kRestBeforeTrim = 1.0;

/// A portrait window of the game's shape that fits the usable part of the screen.
void DefaultSize(int& width, int& height) {
    SDL_Rect usable{0, 0, 1280, 800};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    // Room for the title bar and a margin.
    height = std::clamp(int((usable.h - 48) * 0.92), 320, 1920);
    width = height * 9 / 16;
    if (width > usable.w - 32) {
        width = std::max(180, usable.w - 32);
        height = width * 16 / 9;
    }
}

} // namespace

GameWindow::GameWindow(Scene& scene, TtfFonts& fonts) : scene_(scene), fonts_(fonts) {
}

std::pair<int, int> GameWindow::OpeningSize(const WindowOptions& options) {
    int width = options.width, height = options.height;
    SDL_DisplayMode desktop{};
    if (options.fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        return {desktop.w, desktop.h};
    if (width <= 0 || height <= 0) DefaultSize(width, height);
    return {width, height};
}

std::unique_ptr<GameWindow> GameWindow::Create(Scene& scene, const AssetFolder& data,
                                               TtfFonts& fonts, Log& log,
                                               const WindowOptions& options, std::string& error) {
    std::unique_ptr<GameWindow> w(new GameWindow(scene, fonts));
    if (options.software) {
        // Keeps SDL from putting an OpenGL context behind the window surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

    int width = options.width, height = options.height;
    if (width <= 0 || height <= 0) DefaultSize(width, height);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(w->window_, 180, 320);
    w->windowedWidth_ = width; // what leaving fullscreen returns to
    w->windowedHeight_ = height;
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, options.software ? SDL_RENDERER_SOFTWARE : 0);
    if (!w->renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w->renderer_, &info);
    log.Info(std::string("Drawing with SDL's ") + (info.name ? info.name : "?") + " renderer");
    w->drawer_ = std::make_unique<SdlRenderer>(w->renderer_, data, fonts, log);
    // The software renderer draws into the window's surface, which keeps its pixels between
    // frames; a GPU's back buffer does not.
    w->drawer_->drawChangesOnly = info.name && std::string_view(info.name) == "software";
    // Its blends are SDL's own, which a picture made over a colour by the same renderer repeats.
    if (w->drawer_->drawChangesOnly)
        w->drawer_->FlattenOverSolid(SDL_GetWindowPixelFormat(w->window_));
    SDL_StopTextInput();
    w->UpdateTarget();
    return w;
}

GameWindow::~GameWindow() {
    for (SDL_GameController* pad : controllers_)
        SDL_GameControllerClose(pad);
    if (controllersOpen_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    drawer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

void GameWindow::UpdateTarget() {
    // Asked every frame: window managers do not all report every change of size (leaving
    // fullscreen without one, for instance), and the output is what is drawn into.
    int ow = 0, oh = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    SDL_GetWindowSize(window_, &ww, &wh);
    Vec2 output{float(ow), float(oh)}, window{float(ww), float(wh)};
    if (output == output_ && window == windowSize_) return;
    output_ = output;
    windowSize_ = window;
    DrawTarget target = FitLetterbox(output_, scene_.ViewportSize());
    if (!(target == target_)) prefetch_ = true;
    target_ = target;
    redraw_ = true;
    if (drawer_) drawer_->Invalidate();
}

void GameWindow::SetBackground(bool background) {
    if (background == background_) return;
    background_ = background;
    scene_.SetInBackground(background);
    if (onBackground) onBackground(background);
    if (!background) {
        redraw_ = true;
        if (drawer_) drawer_->Invalidate();
    }
}

void GameWindow::ToggleFullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full) SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Back to the size it had: not every window manager (nor SDL without one) restores it.
    if (full && windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    UpdateTarget();
}

void GameWindow::Press(float windowX, float windowY) {
    if (NoticeShown()) return;
    UpdateTarget();
    // Window coordinates to output pixels (they differ on high-density screens).
    Vec2 pixel{windowX * output_.x / std::max(1.0f, windowSize_.x),
               windowY * output_.y / std::max(1.0f, windowSize_.y)};
    if (auto point = OutputToViewport(pixel, target_, scene_.ViewportSize()))
        scene_.PressPointer(*point);
}

void GameWindow::Do(const KeyOutcome& outcome) {
    switch (outcome.action) {
    case KeyAction::ToggleFullscreen:
        ToggleFullscreen();
        break;
    case KeyAction::DismissNotice:
        if (dismissNotice) dismissNotice();
        break;
    case KeyAction::Quit:
        running_ = false;
        break;
    case KeyAction::Game:
        scene_.PressKey(outcome.key);
        break;
    case KeyAction::None:
        break;
    }
}

void GameWindow::OpenControllers() {
    if (controllersOpen_) return;
    // Those plugged in already arrive as added devices, as later ones do.
    controllersOpen_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void GameWindow::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        running_ = false;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            UpdateTarget();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            redraw_ = true;
            drawer_->Invalidate();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            SetBackground(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            SetBackground(false);
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Touches arrive as finger events too; the mouse copies SDL makes of them are dropped.
        if (e.button.which != SDL_TOUCH_MOUSEID) Press(float(e.button.x), float(e.button.y));
        break;
    case SDL_FINGERDOWN:
        // Every finger is a press: a thumb resting on the screen must not hold the others off.
        Press(e.tfinger.x * windowSize_.x, e.tfinger.y * windowSize_.y);
        break;
    case SDL_KEYDOWN:
        Do(ActionOfKey(e.key.keysym.sym, e.key.keysym.mod,
                       SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, NoticeShown(),
                       e.key.repeat != 0));
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        Do(ActionOfButton(e.cbutton.button, NoticeShown()));
        break;
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
            controllers_.push_back(pad);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(controllers_, [&](SDL_GameController* pad) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) != e.cdevice.which)
                return false;
            SDL_GameControllerClose(pad);
            return true;
        });
        break;
    default:
        break;
    }
}

namespace {
/// Where one stretch of frames spent its time, for the optional statistics line.
struct FrameStats {
    double start = 0;
    int frames = 0, presented = 0;
    std::int64_t slept = 0;
    double update = 0, build = 0, draw = 0;
    std::string Line(double now) const {
        char text[240];
        double seconds = now - start;
        std::snprintf(text, sizeof text,
                      "frames %.1f/s, presented %.1f/s, slept through %.1f/s; per frame: update "
                      "%.3f ms, draw list %.3f ms; per presented frame: draw %.3f ms",
                      frames / seconds, presented / seconds, double(slept) / seconds,
                      1000 * update / std::max(1, frames), 1000 * build / std::max(1, frames),
                      1000 * draw / std::max(1, presented));
        return text;
    }
};
} // namespace

void GameWindow::SleepWhileIdle(FramePacer& pacer, double until) {
    if (redraw_ || !rest) return;
    const float interval = float(pacer.Interval());
    std::int64_t idle = rest->RestFrames(interval);
    if (idle <= 0) return;
    if (beforeSleep) beforeSleep();
    // The first frame that may have work, unless input comes first.
    double wake = std::min(until, pacer.DueAt() + double(idle) * pacer.Interval());
    if (wakeIn)
        if (std::optional<double> in = wakeIn()) wake = std::min(wake, Now() + *in);
    if (!trimmed_ && double(idle) * pacer.Interval() >= kRestBeforeTrim) {
        // A rest, not a pause between two animations: keep only what the screen needs, and
        // give the freed memory back.
        trimmed_ = true;
        drawer_->Trim();
    }
    const bool background = background_;
    SDL_Event e;
    for (double now = Now(); running_ && now < wake; now = Now()) {
        if (!SDL_WaitEventTimeout(&e, std::max(1, int(std::ceil((wake - now) * 1000))))) continue;
        // The frames due before this event had no work: counted before it is handled, as the
        // frames they stand for ran before it.
        std::int64_t passed = pacer.SkipDue(Now(), idle);
        rest->SleptThrough(passed, interval);
        slept_ += passed;
        idle -= passed;
        Handle(e);
        while (SDL_PollEvent(&e))
            Handle(e);
        // An event that gives the next frame work (a press, a new size, a change of
        // background) ends the sleep; one that does not (the pointer moving) continues it.
        if (redraw_ || background_ != background || !rest->StillRests(idle, interval)) return;
    }
    std::int64_t passed = pacer.SkipDue(Now(), idle);
    rest->SleptThrough(passed, interval);
    slept_ += passed;
}

void GameWindow::Present() {
    if (!drawer_->drawChangesOnly || drawer_->PaintedAll()) {
        SDL_RenderPresent(renderer_);
        return;
    }
    // The window surface is what the software renderer draws into: only the areas painted
    // go to the screen, not the whole surface every frame.
    const std::vector<SdlRenderer::PixelRect>& painted = drawer_->Painted();
    if (painted.empty()) return;
    rects_.clear();
    for (const SdlRenderer::PixelRect& r : painted)
        rects_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
    SDL_RenderFlush(renderer_);
    if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size())) != 0)
        SDL_RenderPresent(renderer_);
}

void GameWindow::Run() {
    FramePacer pacer(Now(), scene_.GetServices().targetFrameRate);
    std::uint64_t shownHash = 0;
    bool first = true;
    SDL_Event e;
    FrameStats stretch{Now()};
    while (running_) {
        if (stats && Now() - stretch.start >= 5) {
            SdlRenderer::Stats kept = drawer_->GetStats();
            char pictures[120];
            std::snprintf(pictures, sizeof pictures, "; pictures kept: %zu textures, %.2f MiB",
                          kept.textures, double(kept.textureBytes) / (1 << 20));
            stats(stretch.Line(Now()) + pictures);
            stretch = FrameStats{Now()};
        }
        if (!first) {
            std::int64_t before = slept_;
            SleepWhileIdle(pacer, stats ? stretch.start + 5 : Now() + 3600);
            stretch.slept += slept_ - before;
        }
        // Sleep until the frame is due, then take the window system's events once: presses
        // and keys reach the scene in its next frame whenever they come, and each look at the
        // display, the input devices and their hot-plugging costs several system calls.
        for (double wait = pacer.TimeUntilDue(Now()); running_ && wait > 0;
             wait = pacer.TimeUntilDue(Now()))
            SDL_Delay(Uint32(std::max(1, int(std::ceil(wait * 1000)))));
        SDL_PumpEvents();
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            Handle(e);
        if (!running_) break;

        double begin = Now();
        double elapsed = pacer.BeginFrame(begin);
        float frameTime = first ? 0.0f : float(elapsed);
        if (beforeFrame) beforeFrame(frameTime);
        if (!(first && sceneStarted)) scene_.Advance(frameTime);
        pacer.SetRate(background_ ? kBackgroundRate : scene_.GetServices().targetFrameRate);
        double updated = Now();
        ++stretch.frames;
        stretch.update += updated - begin;
        if (background_) continue;

        UpdateTarget();
        BuildDrawList(scene_, target_, list_);
        if (notice)
            if (auto shown = notice()) AppendNotice(list_, fonts_, *shown);
        std::uint64_t hash = list_.Hash();
        double built = Now();
        stretch.build += built - updated;
        if (hash == shownHash && !redraw_) {
            ++skipped_;
            drawer_->TakePrefetched();
            continue;
        }
        drawer_->Draw(list_);
        Present();
        trimmed_ = false;
        ++presented_;
        ++stretch.presented;
        stretch.draw += Now() - built;
        shownHash = hash;
        // A picture drawn from a larger size is made at its own once it holds still.
        redraw_ = drawer_->StandInsDrawn();
        if (first) {
            first = false;
            if (stats) {
                // Wall-clock time, so that a measuring script can set it against its own start.
                auto now = std::chrono::system_clock::now().time_since_epoch();
                stats("first frame presented at " +
                      std::to_string(
                          std::chrono::duration_cast<std::chrono::microseconds>(now).count()) +
                      " us since the epoch");
            }
            if (afterFirstFrame) afterFirstFrame();
        }
        if (prefetch_) {
            // Everything the scene may show at this size, made while nothing needs it yet.
            prefetch_ = false;
            DrawList everything;
            BuildDrawList(scene_, target_, everything, {.includeHidden = true});
            drawer_->Prefetch(everything);
        }
    }
}

} // namespace td::sdl
