#pragma once
// The interactive game on the desktop: a portrait window letterboxed to the game's screen, its
// renderer, mouse, touch, keyboard and game controller input, and the frame loop.
//
// The loop advances the scene once per frame at the scene's capped rate and sleeps in between
// (waiting for events, never spinning). A frame whose draw list hashes the same as the last
// one shown is neither drawn nor presented. Frames with no work, as the front end's rest
// policy finds them, are not run at all: the loop sleeps until input, a window event or the
// first frame with work, and has the frames it slept through counted as run on time. While
// the window is minimised or hidden the game's time stands still.

#include "backends/sdl/Notice.h"
#include "backends/sdl/SdlRenderer.h"
#include "engine/core/FrameRest.h"
#include "engine/core/Scene.h"
#include "engine/ui/DrawList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Rect;
struct _SDL_GameController;
union SDL_Event;

namespace td::sdl {

class FramePacer;
struct KeyOutcome;

struct WindowOptions {
    std::string title = "Tiledrift";
    /// Window size in pixels; 0 picks a portrait window that fits the screen.
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    /// SDL's software renderer: no GPU stack to load, which is the fast start on most
    /// machines; otherwise SDL's default (accelerated) renderer.
    bool software = true;
};

/// Needs SDL_Init(SDL_INIT_VIDEO) and lives inside it; main thread only. The scene, data and
/// fonts outlive it.
class GameWindow {
public:
    /// The size in pixels the window will open at, as far as the game decides it (a window
    /// manager may choose another); the display must be connected.
    static std::pair<int, int> OpeningSize(const WindowOptions& options);
    /// Opens the window; returns null and the reason when it cannot.
    static std::unique_ptr<GameWindow> Create(Scene& scene, const AssetFolder& data,
                                              TtfFonts& fonts, Log& log,
                                              const WindowOptions& options, std::string& error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    /// Runs frames until the window is closed.
    void Run();
    /// Takes the game controllers from now on, those plugged in and any plugged in later
    /// (SDL's game controller API); after the first frame, as it may take a while.
    void OpenControllers();

    /// Pictures made while the window opened, for the first frame.
    void TakeDecoded(EarlyDecodes decodes) { drawer_->TakeDecoded(std::move(decodes)); }
    /// The scene has run its first frame already (the front end did, to see what it shows):
    /// Run draws that frame before it advances the scene again.
    bool sceneStarted = false;

    /// Called once, right after the first frame was presented: work that must not delay it.
    std::function<void()> afterFirstFrame;
    /// Called when the game goes to the background (true) or comes back (false).
    std::function<void(bool)> onBackground;
    /// Where to write a line of frame statistics every five seconds; none writes nothing.
    std::function<void(const std::string&)> stats;
    /// Called at the start of every frame with its real elapsed seconds, before the scene's.
    std::function<void(float)> beforeFrame;
    /// A full-screen notice drawn over the game while it returns one (a test advert); presses
    /// do not reach the game meanwhile.
    std::function<std::optional<Notice>()> notice;
    /// Called when the player dismisses the notice shown (Esc).
    std::function<void()> dismissNotice;
    /// Which frames the loop may sleep through, and their counting; none runs every frame.
    IFrameRest* rest = nullptr;
    /// Called before the loop sleeps through frames at rest (which may last long): what
    /// waits in memory for the next frame goes out now.
    std::function<void()> beforeSleep;
    /// Seconds until the front end has work of its own while the scene rests (a quiet sound
    /// device to close), done in the frame run then; none when it has none.
    std::function<std::optional<double>()> wakeIn;

    SDL_Window* Window() const { return window_; }
    /// Frames drawn and presented so far, and frames skipped because nothing changed.
    std::int64_t FramesPresented() const { return presented_; }
    std::int64_t FramesSkipped() const { return skipped_; }
    /// Frames slept through because the scene had no work for them.
    std::int64_t FramesSlept() const { return slept_; }

private:
    GameWindow(Scene& scene, TtfFonts& fonts);
    void Handle(const SDL_Event& event);
    /// What a key or a controller's button asks for.
    void Do(const KeyOutcome& outcome);
    void Press(float windowX, float windowY);
    void UpdateTarget();
    void SetBackground(bool background);
    void ToggleFullscreen();
    bool NoticeShown() const { return notice && notice().has_value(); }
    void SleepWhileIdle(FramePacer& pacer, double until);
    /// Shows what the last Draw painted.
    void Present();

    Scene& scene_;
    TtfFonts& fonts_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> drawer_;
    DrawList list_;
    std::vector<SDL_Rect> rects_;
    DrawTarget target_;
    Vec2 output_{};
    Vec2 windowSize_{};
    bool running_ = true;
    bool redraw_ = true;
    bool prefetch_ = true;
    bool background_ = false;
    bool trimmed_ = false; // the pictures were trimmed to what the screen shows
    int windowedWidth_ = 0, windowedHeight_ = 0; // before fullscreen
    std::int64_t presented_ = 0;
    std::int64_t skipped_ = 0;
    std::int64_t slept_ = 0;
    bool controllersOpen_ = false;
    std::vector<_SDL_GameController*> controllers_;
};

} // namespace td::sdl
