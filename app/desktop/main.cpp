// tiledrift: the game in a desktop window, with sound, mouse and touch, and the best score kept
// in the per-user data folder. With --screenshot it draws one frame offscreen into a PNG
// instead, which needs no display.

#include "app/common/CommandLine.h"
#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "app/common/HostLoop.h"
#include "app/common/Languages.h"
#include "app/common/OwnLeaderboard.h"
#include "app/common/Recording.h"
#include "app/common/StandInAdvert.h"
#include "backends/sdl/CurlHttp.h"
#include "backends/sdl/DataFolder.h"
#include "backends/sdl/FilePreferences.h"
#include "backends/sdl/FileTexts.h"
#include "backends/sdl/GameWindow.h"
#include "backends/sdl/Image.h"
#include "backends/sdl/MixerAudio.h"
#include "backends/sdl/Offscreen.h"
#include "backends/sdl/SdlUrlOpener.h"
#include "backends/sdl/TtfFonts.h"
#include "board/GameSettings.h"
#include "engine/core/CrashReporter.h"
#include "engine/core/Numbers.h"
#include "engine/ui/Letterbox.h"
#include "services/sdk/Ads.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <malloc.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* kUsage = R"(Usage: tiledrift [options]
Tiledrift: tap a tile to collect it with its same-coloured neighbours (three or more), before
the 30 seconds run out. Rows and columns slide every 1.5 seconds.

Options:
  --data DIR          designer data folder (default: the game's own assets)
  --seed N            random seed (default: a new one each run; 1 for screenshots)
  --window WxH        window size in pixels, e.g. 540x960, at most an 8K screen's
                      (default: fits the screen)
  --fullscreen        start in fullscreen; F11 or Alt+Enter switches, Esc leaves it
  --renderer NAME     software (default: starts fastest, needs no GPU) or accelerated
                      (SDL's default renderer, usually OpenGL)
  --language CODE     the game's language for this run (en, de, pt_BR, ja, ...; default:
                      the one chosen in the game, else the system's: LANGUAGE, LC_ALL,
                      LC_MESSAGES, LANG)
  --test-ads          a stand-in advertising service that shows a test advert
  --stats             every 5 seconds, a line on how many frames were drawn and their cost
  --screenshot FILE   draw one frame offscreen into a PNG and exit (no display needed)
  --at SECONDS        game time of the screenshot (default: 3, or 0.5 s after the
                      script's last step)
  --script FILE       inputs for the screenshot run, one a line: "<seconds> <command> <args>"
                      (press X Y, click NAME, tap X Y, ... as for tiledrift-headless)
  --pref KEY=VALUE    a stored preference for the screenshot run (repeatable)
  --dump FILE         with --screenshot: the game's state at the end, as JSON
  --record FILE       record the session (seed, data hash, frames, presses) into FILE, to be
                      replayed by tiledrift-headless --replay FILE. Without it a game in a
                      window records into recordings/ in the per-user data folder (the newest
                      5 are kept) and a crash report names the recording
  --no-record         no recording
  --help              this text
  --version           the version

Keys: F11 or Alt+Enter fullscreen, Esc leaves fullscreen, Ctrl+Q quits, P or Esc pauses.
Arrows move on the board and between controls, Tab and Shift+Tab between controls, Enter or
Space presses, Esc backs out. A game controller: D-pad, A presses, B backs out, Start pauses.
Exit status: 0 when the game ends normally; 1 when its data cannot be loaded (also a --data
folder that is missing or holds no game), there is no display to open the window on, or a
file cannot be written; 2 for a bad option or value, or a script that cannot be read.
Preferences (best score, music switch) are kept in preferences.json, crash reports in
crash-reports/ and session recordings in recordings/, in the per-user data folder: $XDG_DATA_HOME/Tiledrift/ (normally
~/.local/share/Tiledrift/).
)";

struct Options {
    fs::path data;
    std::optional<std::uint64_t> seed;
    int width = 0, height = 0;
    bool fullscreen = false;
    bool software = true;
    std::string language;
    bool testAds = false;
    bool stats = false;
    fs::path screenshot;
    std::optional<double> at;
    fs::path script;
    std::map<std::string, std::int32_t> prefs;
    fs::path dump;
    fs::path record;
    bool noRecord = false;
};

constexpr std::uint64_t kMostSide = 7680, kMostPixels = 7680 * 4320;

int Fail(const std::string& message) {
    std::cerr << "tiledrift: " << message << "\n(see tiledrift --help)\n";
    return td::kBadCommandLine;
}

/// Reads the flags; returns the exit status when the program should stop (help, an error).
std::optional<int> Parse(int argc, char** argv, Options& o) {
    bool screenshotOnly = false;
    std::string lastScreenshotFlag;
    td::SharedFlags shared;
    td::CommandLine args("tiledrift", argc, argv,
                         {.data = true, .seed = true, .pref = true, .record = true});
    while (args.Next()) {
        const std::string arg = args.Flag();
        switch (args.TakeShared(shared)) {
        case td::CommandLine::Shared::Refused:
            return td::kBadCommandLine;
        case td::CommandLine::Shared::Taken:
            if (arg == "--pref") {
                screenshotOnly = true;
                lastScreenshotFlag = arg;
            }
            continue;
        case td::CommandLine::Shared::No:
            break;
        }
        std::string v;
        auto value = [&]() {
            auto next = args.Value();
            v = next.value_or("");
            return next.has_value();
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "tiledrift " << TILEDRIFT_VERSION << "\n";
            return 0;
        } else if (arg == "--window") {
            auto x = value() ? v.find('x') : std::string::npos;
            std::uint64_t w = 0, h = 0;
            // No larger than a screen has: an 8K screen either way round (a screenshot of
            // 16384 x 16384 took 2.8 GB).
            if (x == std::string::npos || !td::WholeNumber(v.substr(0, x), kMostSide, w) ||
                !td::WholeNumber(v.substr(x + 1), kMostSide, h) || w < 90 || h < 160 ||
                w * h > kMostPixels)
                return args.Fail("--window needs WIDTHxHEIGHT in pixels, at least 90x160 and at "
                                 "most 7680x4320 or 4320x7680 (an 8K screen), e.g. 540x960" +
                                 (v.empty() ? std::string() : " (not \"" + v + "\")"));
            o.width = int(w);
            o.height = int(h);
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else if (arg == "--renderer") {
            if (!value() || (v != "software" && v != "accelerated"))
                return args.Fail("--renderer needs software or accelerated");
            o.software = v == "software";
        } else if (arg == "--language") {
            if (!value() || td::UnpackLanguage(td::PackLanguage(v)) != v)
                return args.Fail("--language needs a language code such as de or pt_BR" +
                                 (v.empty() ? std::string() : " (not \"" + v + "\")"));
            o.language = v;
        } else if (arg == "--test-ads") {
            o.testAds = true;
        } else if (arg == "--stats") {
            o.stats = true;
        } else if (arg == "--screenshot") {
            if (!value() || v.empty()) return args.Fail("--screenshot needs the PNG file to write");
            if (auto problem = td::FileNameProblem(arg, v)) return args.Fail(*problem);
            o.screenshot = v;
        } else if (arg == "--at") {
            char* end = nullptr;
            double t = value() ? std::strtod(v.c_str(), &end) : -1;
            if (v.empty() || !end || *end || !std::isfinite(t) || t < 0 || t > 86400)
                return args.Fail("--at needs a game time in seconds, from 0 to 86400");
            o.at = t;
            screenshotOnly = true;
            lastScreenshotFlag = arg;
        } else if (arg == "--script") {
            if (!value() || v.empty()) return args.Fail("--script needs a file");
            if (auto problem = td::FileNameProblem(arg, v)) return args.Fail(*problem);
            o.script = v;
            screenshotOnly = true;
            lastScreenshotFlag = arg;
        } else if (arg == "--dump") {
            if (!value() || v.empty()) return args.Fail("--dump needs the file to write");
            if (auto problem = td::FileNameProblem(arg, v)) return args.Fail(*problem);
            o.dump = v;
            screenshotOnly = true;
            lastScreenshotFlag = arg;
        } else if (arg == "--no-record") {
            o.noRecord = true;
        } else {
            return args.Unknown();
        }
    }
    o.data = shared.data.value_or(fs::path());
    o.seed = shared.seed;
    o.prefs = shared.prefs;
    o.record = shared.record;
    if (screenshotOnly && o.screenshot.empty())
        return args.Fail(lastScreenshotFlag + " only goes with --screenshot FILE");
    if (o.noRecord && !o.record.empty())
        return args.Fail("--record and --no-record exclude each other");
    return std::nullopt;
}

/// The designer data beside the game or where its installation put it (found from the
/// executable, so an installed tree can move), else the source tree it was built from.
fs::path DefaultData(const char* argv0) {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    for (fs::path candidate :
         {exe.parent_path() / "assets", exe.parent_path() / TILEDRIFT_INSTALLED_DATA,
          fs::path(TILEDRIFT_SOURCE_ASSETS), fs::path("assets")})
        if (fs::exists(candidate / "scene.json", ec)) return candidate;
    return "assets";
}

/// SDL for the length of main.
struct SdlSession {
    bool ok = false;
    std::string error;
    SdlSession() = default;
    explicit SdlSession(Uint32 subsystems) { Start(subsystems); }
    bool Start(Uint32 subsystems) {
        ok = SDL_Init(subsystems) == 0;
        if (!ok) error = SDL_GetError();
        return ok;
    }
    ~SdlSession() { SDL_Quit(); }
};

void PrintLog(const td::LogLine& line) {
    const char* prefix = line.level == td::LogLevel::Error     ? "error: "
                         : line.level == td::LogLevel::Warning ? "warning: "
                                                               : "";
    std::cerr << "tiledrift: " << prefix << line.text << '\n';
}

/// The test advert that is playing, drawn over the game.
td::sdl::Notice AdvertNotice(const td::TestAdsSdk& ads) {
    return {td::StandInAdvertLines(ads.RemainingSeconds(), "Esc"), ads.Progress()};
}

std::unique_ptr<td::sdl::TtfFonts> OpenFonts(const fs::path& data, std::string& error) {
    return td::sdl::TtfFonts::Open(data / "fonts" / "DejaVuSans.ttf",
                                   data / "fonts" / "DejaVuSans-Bold.ttf", error);
}

/// Where the catalogues and cut faces are: in the data folder when installed, beside the
/// executable when built.
std::vector<fs::path> LanguageFolders(const fs::path& data) {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    std::vector<fs::path> folders{data};
    if (!ec) folders.push_back(exe.parent_path());
    return folders;
}

/// The run's language into app and fonts: the flag's, the stored choice, or the system's. A
/// language whose files are missing is English, with a warning.
void UseLanguage(const Options& o, std::int32_t stored, td::GameApp& app, td::sdl::TtfFonts& fonts,
                 td::Log& log) {
    auto folders = LanguageFolders(o.data);
    auto available = td::AvailableLanguages(folders);
    std::string code =
        !o.language.empty()
            ? o.language
            : td::PickLanguage(stored,
                               td::SystemLanguages(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                                   std::getenv("LC_MESSAGES"), std::getenv("LANG")),
                               available);
    std::string error;
    auto table = td::LoadLanguage(folders, code, error);
    if (!table) {
        log.Warning(error + "; the game is in English");
        return;
    }
    app.language = *table;
    if (auto faces = td::LanguageFaces(folders, code))
        if (!fonts.AddFallback(faces->first, faces->second, error)) log.Warning(error);
}

int RunScreenshot(const Options& o) {
    SdlSession sdl(0);
    if (!sdl.ok) return Fail("cannot start SDL: " + sdl.error);
    std::string error;
    auto fonts = OpenFonts(o.data, error);
    if (!fonts) {
        std::cerr << "tiledrift: " << error << '\n';
        return 1;
    }

    std::vector<td::ScriptStep> script;
    if (!o.script.empty()) {
        std::ifstream in(o.script);
        if (!in) return Fail("cannot read the script " + o.script.string());
        std::stringstream text;
        text << in.rdbuf();
        if (auto bad = td::ParseScript(text.str(), script))
            return Fail(o.script.string() + ": " + *bad);
    }

    td::HeadlessGame::Options options;
    options.dataFolder = o.data.string();
    options.seed = o.seed.value_or(1);
    options.preferences = o.prefs;
    options.testAds = o.testAds;
    std::unique_ptr<td::SessionRecorder> recorder;
    std::unique_ptr<td::IPreferences> recordedPrefs;
    td::HeadlessGame game(options);
    if (!o.record.empty()) {
        recorder = td::StartSessionRecording(o.record, TILEDRIFT_VERSION, o.data, options.seed,
                                             options.testAds, error);
        if (!recorder) return Fail(error);
        recordedPrefs = td::RecordedPreferences(*game.App().services.prefs, *recorder);
        game.App().services.prefs.Use(*recordedPrefs);
        // A script's click reaches its control without a press: the recording keeps it apart.
        game.traceSink = [&](const std::string& line) {
            if (line.find("\"click\"") == std::string::npos) return;
            auto click = nlohmann::json::parse(line);
            if (click.value("accepted", false)) recorder->Clicked(click["click"]);
        };
    }
    game.App().services.fonts.Use(*fonts);
    game.App().log.AddSink([](const td::LogLine& line) {
        if (line.level != td::LogLevel::Info) PrintLog(line);
    });
    auto stored = o.prefs.find(td::kLanguagePreference);
    UseLanguage(o, stored == o.prefs.end() ? 0 : stored->second, game.App(), *fonts,
                game.App().log);
    if (auto bad = game.Load()) {
        std::cerr << *bad << '\n';
        return 1;
    }
    if (recorder) recorder->Attach(game.GetScene());
    double at = o.at.value_or(script.empty() ? 3.0 : script.back().time + 0.5);
    game.SetScript(std::move(script));
    game.RunUntil(at);
    if (game.scriptError) {
        std::cerr << "tiledrift: " << o.script.string() << ": " << *game.scriptError << '\n';
        return 2;
    }
    if (!o.dump.empty()) {
        const td::FrameTime& time = game.GetScene().Time();
        nlohmann::json line{{"frame", time.frameCount}, {"t", time.time}, {"dump", game.Dump()}};
        std::ofstream dump(o.dump);
        if (!(dump << line.dump() << '\n')) return Fail("cannot write " + o.dump.string());
    }

    int width = o.width > 0 ? o.width : 1080, height = o.height > 0 ? o.height : 1920;
    td::sdl::Offscreen picture(width, height, game.App().Data(), *fonts, game.App().log);
    const td::DrawList& drawn = picture.Render(game.GetScene());
    if (td::TestAdsSdk* ads = game.TestAds(); ads && ads->IsShowing()) {
        td::DrawList withNotice = drawn;
        td::sdl::AppendNotice(withNotice, *fonts, AdvertNotice(*ads));
        picture.Draw(withNotice);
    }
    if (auto bad = picture.SavePng(o.screenshot)) {
        std::cerr << "tiledrift: " << *bad << '\n';
        return 1;
    }
    return 0;
}

/// The window's icon: a tile of the first colour (blue), in its tint.
void SetIcon(SDL_Window* window, const td::GameData& data) {
    const td::GameCell* first = nullptr;
    for (const std::string& name : data.assets.Names(td::AssetKind<td::GameCell>::name))
        if (const td::GameCell* cell = data.Find<td::GameCell>(name);
            cell->sprite && cell->type != td::CellType::POWERUP &&
            (!first || int(cell->type) < int(first->type)))
            first = cell;
    if (const td::GameCell* cell = first) {
        auto file = td::ResolveAssetPath(data.root, cell->sprite->file);
        td::sdl::RgbaImage picture;
        if (!file || td::sdl::LoadImageFile(*file, picture)) return;
        td::Color32 c = cell->color;
        td::sdl::RgbaImage icon =
            td::sdl::Resample(picture, 64, 64, {.tint = std::uint32_t(c.r) << 16 | c.g << 8 | c.b});
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), 64, 64, 32,
                                                                  64 * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }
}

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

const char* kNoDisplay =
    "tiledrift: there is no display to open the game's window on (%s).\n"
    "Start it from a desktop session, or set DISPLAY. Without a display:\n"
    "  tiledrift --screenshot shot.png --at 3     draws a frame into a PNG\n"
    "  tiledrift-headless --help                   plays scripted games and writes traces\n"
    "(tiledrift-headless is built with the game from its sources by tools/play.sh; the\n"
    "package does not install it.)\n";

/// SDL's start connects to the session's D-Bus. Where there is none to find (no address set,
/// no bus in the user's runtime folder), libdbus forks and runs dbus-launch to start one for the
/// display, 5-12 ms of the start for a bus the game has no use for. An address that leads
/// nowhere fails at once instead, and SDL does not try again. Set for SDL's start alone, before
/// any other thread runs: what the game starts later (a browser for a link) finds the
/// environment as it was.
struct NoBusLaunch {
    bool set = false;
    NoBusLaunch() {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
            return;
        std::error_code ec;
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            runtime && *runtime && fs::exists(fs::path(runtime) / "bus", ec))
            return;
        set = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
    }
    ~NoBusLaunch() {
        if (set) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    NoBusLaunch(const NoBusLaunch&) = delete;
    NoBusLaunch& operator=(const NoBusLaunch&) = delete;
};

/// Milliseconds since the program started (its first call), for the start-up's timeline.
double SinceStart() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

int RunWindow(const Options& o) {
    if (!HasDisplay()) {
        std::fprintf(stderr, kNoDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set");
        return 1;
    }
    // The game takes no text input, but opening the X input method makes libX11 parse the
    // locale's whole compose table first: several milliseconds of start-up for nothing.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    // SDL starts before any other thread runs (see NoBusLaunch); the display is connected
    // while the game loads beside it, which takes as long.
    SdlSession sdl;
    {
        NoBusLaunch noBusLaunch;
        if (!sdl.Start(0)) return Fail("cannot start SDL: " + sdl.error);
    }
    const double started = SinceStart();

    // Backends are made before the game and outlive its scene, which may still call them as
    // it is torn down.
    td::Log log;
    log.AddSink(PrintLog);
    std::string error;
    auto fonts = OpenFonts(o.data, error);
    if (!fonts) {
        std::cerr << "tiledrift: " << error << '\n';
        return 1;
    }
    fs::path folder =
        td::sdl::UserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), log);
    td::sdl::FilePreferences prefs(folder / "preferences.json", log, td::GamePreferenceRules());
    td::CrashReporter crashes(log, folder, TILEDRIFT_VERSION);
    td::sdl::MixerAudio audio(log);
    td::sdl::SdlUrlOpener urls(log);
    std::uint64_t seed =
        o.seed.value_or(std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The session's recording, which crash reports name; it outlives the game's scene.
    std::unique_ptr<td::SessionRecorder> recorder;
    std::unique_ptr<td::IPreferences> recordedPrefs;
    if (!o.noRecord) {
        fs::path file =
            !o.record.empty() ? o.record : td::NewSessionRecordingFile(folder / "recordings", 5);
        recorder =
            td::StartSessionRecording(file, TILEDRIFT_VERSION, o.data, seed, o.testAds, error);
        if (!recorder && !o.record.empty()) return Fail(error);
        if (!recorder) log.Warning(error + "; the game goes on unrecorded");
        if (recorder) recordedPrefs = td::RecordedPreferences(prefs, *recorder);
    }

    td::GameApp app;
    // The game's own leaderboard, where the build names its server.
    std::unique_ptr<td::sdl::CurlHttp> http;
    std::unique_ptr<td::sdl::FileTexts> texts;
    std::unique_ptr<td::OwnLeaderboard> leaderboard;
    app.beforeScene = [&](td::GameApp& a) {
        const std::string& server = a.serviceConfig.leaderboardServer;
        if (server.empty()) return;
        http = std::make_unique<td::sdl::CurlHttp>(a.mainThread);
        texts = std::make_unique<td::sdl::FileTexts>(folder / "leaderboard.json", log);
        leaderboard = std::make_unique<td::OwnLeaderboard>(
            td::OwnLeaderboard::Options{.server = server,
                                        .version = TILEDRIFT_VERSION,
                                        .dataHash = td::DataFolderHash(o.data),
                                        .testAds = o.testAds},
            *http, *texts, log, a.services);
        a.services.http = http.get();
        a.bridges.leaderboard = leaderboard.get();
    };
    app.eventMonitor = [&](const td::GameEvent& e, const td::EventPayload& payload) {
        if (leaderboard) leaderboard->OnEvent(e, payload);
    };
    // A link's late failure goes to this game's queue, and no further once the game is gone.
    urls.ReportTo(&app.mainThread);
    struct StopReports {
        td::sdl::SdlUrlOpener& urls;
        ~StopReports() { urls.ReportTo(nullptr); }
    } stopReports{urls};
    std::unique_ptr<td::TestAdsSdk> testAds;
    if (o.testAds) testAds = std::make_unique<td::TestAdsSdk>();
    app.Use({.log = &log,
             .audio = &audio,
             .prefs = recordedPrefs ? recordedPrefs.get() : &prefs,
             .fonts = fonts.get(),
             .urls = &urls,
             .crashReporter = &crashes,
             .ads = testAds.get(),
             .seed = seed});
    // The game loads, and its first frame runs so that its pictures decode, on a thread of its
    // own while SDL connects to the display, which is mostly waiting. Once both are done, the
    // pictures are made at the window's size while the window opens. Nothing else touches the
    // game until the thread is joined.
    std::optional<std::string> loadError;
    td::sdl::EarlyDecodes decodes;
    std::promise<std::optional<td::Vec2>> windowPixels; // none: no window will open
    double loaded = 0, making = 0;                      // the start-up's timeline, for --stats
    td::sdl::WindowOptions window;
    window.width = o.width;
    window.height = o.height;
    window.fullscreen = o.fullscreen;
    window.software = o.software;
    std::jthread loading([&, pixels = windowPixels.get_future()]() mutable {
        UseLanguage(o, prefs.GetInt(td::kLanguagePreference), app, *fonts, log);
        if (auto bad = app.Load(o.data)) {
            loadError = *bad;
            return;
        }
        if (recorder) recorder->Attach(app.GetScene());
        if (leaderboard) leaderboard->Attach(app.GetScene());
        loaded = SinceStart();
        app.Advance(0);
        td::DrawList firstFrame;
        td::BuildDrawList(app.GetScene(), {{0, 0}, app.GetScene().ViewportSize()}, firstFrame);
        decodes = td::sdl::EarlyDecodes::Start(firstFrame, app.Data());
        std::optional<td::Vec2> output = pixels.get();
        if (!output) return;
        td::BuildDrawList(app.GetScene(), td::FitLetterbox(*output, app.GetScene().ViewportSize()),
                          firstFrame);
        decodes.MakeAt(firstFrame);
        making = SinceStart();
    });
    bool video = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    std::string videoError = video ? "" : SDL_GetError();
    const double connected = SinceStart();
    if (video) {
        auto [width, height] = td::sdl::GameWindow::OpeningSize(window);
        windowPixels.set_value(td::Vec2{float(width), float(height)});
    } else {
        windowPixels.set_value(std::nullopt);
    }
    loading.join();
    if (loadError) {
        std::cerr << *loadError << '\n';
        return 1;
    }
    if (!video) {
        std::fprintf(stderr, kNoDisplay, videoError.c_str());
        return 1;
    }

    auto game = td::sdl::GameWindow::Create(app.GetScene(), app.Data(), *fonts, log, window, error);
    if (!game) {
        std::cerr << "tiledrift: " << error << '\n';
        return 1;
    }
    const double opened = SinceStart();
    game->TakeDecoded(std::move(decodes));
    game->sceneStarted = true;
    // The scene starts its own music; sounds asked for before the device is open wait for it.
    game->afterFirstFrame = [&] {
        if (o.stats) {
            char line[240];
            std::snprintf(line, sizeof line,
                          "start-up, ms since main: SDL started %.1f; data loaded %.1f, display "
                          "%.1f, first frame's pictures being made %.1f; window %.1f; first "
                          "frame presented %.1f",
                          started, loaded, connected, making, opened, SinceStart());
            std::cerr << "tiledrift: " << line << '\n';
        }
        audio.Open(app.Data().sounds, app.Data().root);
        SetIcon(game->Window(), app.Data());
        game->OpenControllers();
    };
    game->onBackground = [&](bool background) { audio.SetPaused(background); };
    td::HostLoop rest(app.GetScene());
    // A decoded loop starts in a frame, and the stand-in adverts count their time in frames.
    rest.busy = [&] { return audio.Loading() || testAds != nullptr; };
    game->rest = &rest;
    game->wakeIn = [&] { return audio.NextPollIn(); };
    game->beforeSleep = [&] {
        if (recorder) recorder->Flush();
    };
    game->beforeFrame = [&](float seconds) {
        audio.Poll();
        if (testAds) testAds->Advance(seconds);
    };
    if (testAds) {
        game->notice = [&]() -> std::optional<td::sdl::Notice> {
            if (!testAds->IsShowing()) return std::nullopt;
            return AdvertNotice(*testAds);
        };
        game->dismissNotice = [&] {
            if (recorder) recorder->AdvertClosedEarly();
            if (leaderboard) leaderboard->AdvertClosedEarly();
            testAds->CloseEarly();
        };
    }
    if (o.stats)
        game->stats = [](const std::string& line) { std::cerr << "tiledrift: " << line << '\n'; };
    game->Run();
    // Ctrl+Q or the window closed: a round's score not yet stored is kept before the scene goes.
    app.GetScene().Quit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SinceStart();
#ifdef __GLIBC__
    // Pictures are decoded and resampled into large buffers that live briefly. glibc would
    // keep serving such sizes from its heap once one was freed, and keep the memory; a fixed
    // threshold keeps them in their own mappings, returned to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // One heap for every thread: what a decoding thread frees serves the next allocation of
    // any thread, instead of staying in a heap of its own (about 2 MB of peak memory).
    mallopt(M_ARENA_MAX, 1);
#endif
    Options options;
    if (auto status = Parse(argc, argv, options)) return *status;
    if (options.data.empty()) options.data = DefaultData(argv[0]);
    // Bad data exits 1 however it is bad, as in the designers' tools.
    if (!fs::exists(options.data / "scene.json")) {
        std::cerr << "tiledrift: no game data in " << options.data.string()
                  << " (scene.json is missing)\n";
        return 1;
    }
    return options.screenshot.empty() ? RunWindow(options) : RunScreenshot(options);
}
