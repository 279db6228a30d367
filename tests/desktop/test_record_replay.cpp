#ifdef TILEDRIFT_HAS_SDL
// A session of the desktop game, recorded from a script in its offscreen mode, replayed by the
// headless runner.

#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "app/common/HostLoop.h"
#include "app/common/Recording.h"
#include "backends/sdl/GameWindow.h"
#include "desktop/SdlSupport.h"
#include "support/RunCommand.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace td::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using Result = CommandResult;

Result Shell(const std::string& command) {
    return RunCommand(command);
}

std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

/// The viewport point of a control's centre once the menu has come in, where a finger would
/// press it.
Vec2 CentreOf(const std::string& name) {
    HeadlessGame::Options options;
    options.dataFolder = TILEDRIFT_ASSETS;
    HeadlessGame game(options);
    EXPECT_FALSE(game.Load());
    game.RunUntil(2);
    GameObject* control =
        game.GetScene().FindFirst([&](const GameObject& o) { return o.Name() == name; });
    if (!control) return {};
    auto* rect = control->GetComponent<UIRect>();
    Vec2 centre = (rect->Min() + rect->Max()) * 0.5f;
    Vec3 canvas = control->TransformPoint({centre.x, centre.y, 0});
    return {canvas.x + 540, 960 - canvas.y};
}

TEST(RecordReplay, AnOffscreenDesktopSessionReplaysHeadlessToTheSameFinalState) {
    EnsureSdl();
    fs::path dir = fs::temp_directory_path() / ("tiledrift-replay-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path game = fs::path(TILEDRIFT_HEADLESS).parent_path() / "tiledrift";
    Vec2 play = CentreOf("PlayButton");
    // Play, taps on the board (collects and misses alike), a stretch in the background, and
    // at the time-out the offer declined by a script's click.
    std::ofstream(dir / "script.txt")
        << "2 press " << play.x << ' ' << play.y
        << "\n3.5 tap 2 3\n4 tap 1 1\n4.6 tap 4 6\n5 background\n"
           "6 foreground\n6.2 click ResumeButton\n7 tap 3 3\n8 tap 0 0\n9 tap 5 2\n"
           "36 click DeclineButton\n";
    Result recorded =
        Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(game) + " --data " +
              Quoted(TILEDRIFT_ASSETS) + " --screenshot " + Quoted(dir / "end.png") + " --script " +
              Quoted(dir / "script.txt") + " --at 40 --seed 11 --pref HighScore=25 --record " +
              Quoted(dir / "session.tdrec") + " --dump " + Quoted(dir / "end.json"));
    ASSERT_EQ(recorded.status, 0) << recorded.output;
    json desktop = json::parse(std::ifstream(dir / "end.json"));
    EXPECT_EQ(desktop["dump"]["round"]["bestLabel"], "25");
    EXPECT_NE(desktop["dump"]["round"]["lastScoreLabel"], "") << "the round did not end";

    std::string replay = std::string("'") + TILEDRIFT_HEADLESS + "' --data " +
                         Quoted(TILEDRIFT_ASSETS) + " --replay " + Quoted(dir / "session.tdrec");
    Result replayed = Shell(replay + " --dump");
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    std::string last =
        replayed.output.substr(replayed.output.rfind("\n{", replayed.output.size() - 2) + 1);
    EXPECT_EQ(json::parse(last), desktop);
    Result again = Shell(replay + " --dump");
    EXPECT_EQ(again.output, replayed.output) << "a second replay differs";

    // Other data: refused, nothing replayed.
    fs::copy(TILEDRIFT_ASSETS, dir / "data", fs::copy_options::recursive);
    std::ofstream(dir / "data" / "events.json", std::ios::app) << "\n";
    Result other = Shell(std::string("'") + TILEDRIFT_HEADLESS + "' --data " +
                         Quoted(dir / "data") + " --replay " + Quoted(dir / "session.tdrec"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.output.find("the recording was made with other designer data"),
              std::string::npos)
        << other.output;
    EXPECT_EQ(other.output.find("{\"frame\""), std::string::npos) << "no trace";

    Result script = Shell(replay + " --seed 3");
    EXPECT_EQ(script.status, 2);
    EXPECT_NE(script.output.find("--replay takes --data, --trace and --dump, not --seed"),
              std::string::npos)
        << script.output;
    fs::remove_all(dir);
}

/// A press of the mouse at a window point, as SDL would deliver it (safe from any thread).
void PushClick(Vec2 windowPoint) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = int(windowPoint.x);
    e.button.y = int(windowPoint.y);
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

/// A finger going down at a window point of a 540 x 960 window, and up again unless it rests.
void PushFinger(SDL_FingerID finger, Vec2 windowPoint, bool rests = false) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = windowPoint.x / 540;
    e.tfinger.y = windowPoint.y / 960;
    e.tfinger.pressure = 1;
    SDL_PushEvent(&e);
    if (rests) return;
    e.type = SDL_FINGERUP;
    SDL_PushEvent(&e);
}

TEST(RecordReplay, AWindowSessionThatSleptOnTheMenuReplaysToTheSameState) {
    EnsureSdl();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    fs::path file =
        fs::temp_directory_path() / ("tiledrift-window-" + std::to_string(getpid()) + ".tdrec");
    Vec2 play = CentreOf("PlayButton");
    {
        Log log;
        RecordingAudio audio;
        MemoryPreferences stored;
        RecordingUrlOpener urls;
        ScriptedCrashReporter crashes;
        std::string error;
        auto recorder =
            StartSessionRecording(file, TILEDRIFT_VERSION, TILEDRIFT_ASSETS, 5, false, error);
        ASSERT_TRUE(recorder) << error;
        auto prefs = RecordedPreferences(stored, *recorder);
        GameApp app;
        app.services.log.Use(log);
        app.services.audio.Use(audio);
        app.services.prefs.Use(*prefs);
        app.services.urls = &urls;
        app.services.fonts.Use(GameFonts());
        app.services.crashReporter = &crashes;
        app.random.Seed(5);
        ASSERT_FALSE(app.Load(TILEDRIFT_ASSETS));
        recorder->Attach(app.GetScene());
        sdl::WindowOptions options;
        options.width = 540; // half the viewport: a window point is half a viewport point
        options.height = 960;
        auto window =
            sdl::GameWindow::Create(app.GetScene(), app.Data(), GameFonts(), log, options, error);
        ASSERT_TRUE(window) << error;
        HostLoop rest(app.GetScene());
        window->rest = &rest;
        // The menu rests for 3 s, long enough to be slept through; then Play, and taps on the
        // board once the round runs.
        std::thread player([play] {
            auto start = std::chrono::steady_clock::now();
            auto at = [&](int ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            };
            at(3000);
            PushClick(play * 0.5f);
            // A thumb comes to rest on the bottom bar; the other fingers' taps still count.
            at(4500);
            PushFinger(1, {500, 940}, true);
            for (int i = 0; i < 4; ++i) {
                at(4600 + 250 * i);
                if (i % 2)
                    PushClick({200.0f + 45 * float(i), 450.0f + 30 * float(i)});
                else
                    PushFinger(2 + i, {200.0f + 45 * float(i), 450.0f + 30 * float(i)});
            }
            at(6000);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
        window->Run();
        player.join();
        recorder->Detach(app.GetScene());
        window.reset();

        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        Recording recording;
        ASSERT_FALSE(ParseRecording(text.str(), recording));
        std::int64_t slept = 0;
        for (const auto& frame : recording.frames)
            slept += frame.slept;
        // Any slept run will do: under a sanitizer on a busy machine the menu's slide-in can
        // take most of the 3 s, leaving fewer frames to sleep through.
        EXPECT_GT(slept, 0) << "the menu at rest was not slept through:\n" << text.str();
        std::size_t presses = 0;
        for (const auto& frame : recording.frames)
            presses += frame.presses.size();
        EXPECT_EQ(presses, 6u) << "Play, the thumb and four taps:\n" << text.str();

        json played = HeadlessGame::DumpScene(app.GetScene());
        EXPECT_EQ(played["round"]["board"]["started"], true) << "Play did not start a round";
        HeadlessGame replay(ReplayOptions(recording, TILEDRIFT_ASSETS));
        ASSERT_FALSE(replay.Load());
        ReplayFrames(recording, replay);
        EXPECT_EQ(replay.Dump(), played);
        EXPECT_EQ(replay.GetScene().Time().frameCount, app.GetScene().Time().frameCount);
        EXPECT_EQ(replay.GetScene().Time().time, app.GetScene().Time().time);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    fs::remove(file);
}

/// A key going down and up, as SDL would deliver it (safe from any thread).
void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

// SDL's game controller API is real here; only the pad is SDL's virtual one, plugged in and
// out while the game runs.
TEST(RecordReplay, KeysAndAControllerPluggedInMidSessionReplayToTheSameState) {
    EnsureSdl();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    fs::path file =
        fs::temp_directory_path() / ("tiledrift-pad-" + std::to_string(getpid()) + ".tdrec");
    {
        Log log;
        RecordingAudio audio;
        MemoryPreferences stored;
        RecordingUrlOpener urls;
        ScriptedCrashReporter crashes;
        std::string error;
        auto recorder =
            StartSessionRecording(file, TILEDRIFT_VERSION, TILEDRIFT_ASSETS, 5, false, error);
        ASSERT_TRUE(recorder) << error;
        auto prefs = RecordedPreferences(stored, *recorder);
        GameApp app;
        app.services.log.Use(log);
        app.services.audio.Use(audio);
        app.services.prefs.Use(*prefs);
        app.services.urls = &urls;
        app.services.fonts.Use(GameFonts());
        app.services.crashReporter = &crashes;
        app.random.Seed(5);
        ASSERT_FALSE(app.Load(TILEDRIFT_ASSETS));
        recorder->Attach(app.GetScene());
        sdl::WindowOptions options;
        options.width = 540;
        options.height = 960;
        auto window =
            sdl::GameWindow::Create(app.GetScene(), app.Data(), GameFonts(), log, options, error);
        ASSERT_TRUE(window) << error;
        // The offscreen window never has the focus, which a pad's events otherwise wait for.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        window->OpenControllers();
        std::thread player([] {
            auto start = std::chrono::steady_clock::now();
            auto at = [&](int ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            };
            at(1500);
            PushKey(SDLK_TAB); // the focus shows, on Play
            at(1700);
            PushKey(SDLK_RETURN);
            at(3500);
            SDL_VirtualJoystickDesc desc{};
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            desc.name = "stand-in pad";
            int index = SDL_JoystickAttachVirtualEx(&desc);
            if (index < 0) return;
            SDL_Joystick* pad = SDL_JoystickOpen(index);
            auto push = [&](int button, int ms) {
                at(ms);
                SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
                at(ms + 150);
                SDL_JoystickSetVirtualButton(pad, button, SDL_RELEASED);
            };
            push(SDL_CONTROLLER_BUTTON_DPAD_UP, 3800); // the cursor shows
            push(SDL_CONTROLLER_BUTTON_A, 4200);       // a tap
            push(SDL_CONTROLLER_BUTTON_START, 4600);   // pause
            push(SDL_CONTROLLER_BUTTON_START, 5200);   // and on
            at(5600);
            SDL_JoystickClose(pad);
            SDL_JoystickDetachVirtual(index);
            PushKey(SDLK_p); // the keyboard pauses again
            at(6200);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
        window->Run();
        player.join();
        recorder->Detach(app.GetScene());
        window.reset();

        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        Recording recording;
        ASSERT_FALSE(ParseRecording(text.str(), recording));
        std::vector<GameKey> keys;
        for (const auto& frame : recording.frames)
            keys.insert(keys.end(), frame.keys.begin(), frame.keys.end());
        EXPECT_EQ(keys,
                  (std::vector<GameKey>{GameKey::Next, GameKey::Press, GameKey::Up, GameKey::Press,
                                        GameKey::Pause, GameKey::Pause, GameKey::Pause}))
            << text.str();

        json played = HeadlessGame::DumpScene(app.GetScene());
        EXPECT_EQ(played["round"]["board"]["paused"], true) << "P did not pause the round";
        HeadlessGame replay(ReplayOptions(recording, TILEDRIFT_ASSETS));
        ASSERT_FALSE(replay.Load());
        ReplayFrames(recording, replay);
        EXPECT_EQ(replay.Dump(), played);
    }
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    fs::remove(file);
}

} // namespace
} // namespace td::test
#endif
