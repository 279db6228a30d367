// The game in a browser: the web backend (backends/web) under the page's animation frames.
// Page flags: ?test-ads[=outcome] plays the continue's videos from the page's stand-in for the
// ad network's script (test-ads.js); ?seed=N starts the random generator from N (for tests).
//
// main makes the game's types and returns; the start goes on in steps, each a task of its own
// (the game set up, its data, its scene), and the last has the page call td_web_frame on each
// of its animation frames. Everything the frames use lives in one object made by the first step
// and never destroyed.

#include "app/common/CommandLine.h"
#include "app/common/GameApp.h"
#include "app/common/Headless.h"
#include "app/common/HostLoop.h"
#include "app/common/Languages.h"
#include "app/common/OwnLeaderboard.h"
#include "app/common/StandInAdvert.h"
#include "backends/web/DataBundle.h"
#include "backends/web/WebAudio.h"
#include "backends/web/WebBindings.h"
#include "backends/web/WebCanvas.h"
#include "backends/web/WebFonts.h"
#include "backends/web/WebHttp.h"
#include "backends/web/WebPreferences.h"
#include "backends/web/WebServices.h"
#include "backends/web/WebTexts.h"
#include "board/BoardBuilder.h"
#include "board/MatchModeRectRectangle.h"
#include "engine/core/Services.h"
#include "menus/Menu.h"
#include "services/sdk/WebAds.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// While the page is shown the browser calls us at its display's rate; the game runs at its
// own cap and the frames between are skipped.
constexpr double kSlack = 0.004;

std::string Timestamp() {
    char text[32] = {};
    td_timestamp(text, sizeof text);
    return text;
}

std::optional<std::string> Flag(const char* name) {
    char value[64] = {};
    if (!td_flag(name, value, sizeof value)) return std::nullopt;
    return std::string(value);
}

/// The page's ad network (TD.ads in runtime.js), which answers through td_web_ad_event.
class PageAdNetwork : public td::IAdNetwork {
public:
    void Begin(const Start& s) override {
        td_ads_begin(s.network.c_str(), s.client.c_str(), s.testMode, s.standIn, s.sound);
    }
    void Sound(bool on) override { td_ads_sound(on); }
    void Request(int video) override { td_ads_request(video); }
    void Show(int video) override { td_ads_show(video); }
    void Drop(int video) override { td_ads_drop(video); }
};

/// The preferences as the game sees them, telling the ad network when the music switch
/// changes: it picks its adverts by whether the game has sound.
class WatchedPreferences : public td::IPreferences {
public:
    WatchedPreferences(td::IPreferences& inner, std::function<void(bool)> musicOn)
        : inner_(inner), musicOn_(std::move(musicOn)) {}
    std::int32_t GetInt(const std::string& key) const override { return inner_.GetInt(key); }
    bool HasKey(const std::string& key) const override { return inner_.HasKey(key); }
    void SetInt(const std::string& key, std::int32_t value) override {
        inner_.SetInt(key, value);
        if (key == td::kMusicKey) musicOn_(value == 0);
    }
    void KeepAtLeast(const std::string& key, std::int32_t value) override {
        inner_.KeepAtLeast(key, value);
    }

private:
    td::IPreferences& inner_;
    std::function<void(bool)> musicOn_;
};

struct WebGame {
    td::Log log;
    td::web::LocalStorage storage;
    td::web::DurableStorage durable;
    std::unique_ptr<td::web::WebPreferences> prefs;
    std::unique_ptr<WatchedPreferences> watchedPrefs;
    std::unique_ptr<td::web::WebAudio> audio;
    td::web::WebUrlOpener urls;
    td::web::WebHaptics haptics;
    std::unique_ptr<td::web::WebFonts> fonts;
    td::web::WebCrashReporter crashes;
    PageAdNetwork adNetwork;
    std::unique_ptr<td::WebAdsSdk> ads;
    td::web::DataBundle data; // the designer data as the page fetched it, file by file
    td::GameApp app;
    // The game's own leaderboard, where the build names its server.
    std::unique_ptr<td::web::WebHttp> http;
    std::unique_ptr<td::web::WebTexts> texts;
    std::unique_ptr<td::OwnLeaderboard> leaderboard;
    std::unique_ptr<td::HostLoop> rest; // once the scene is loaded
    std::unique_ptr<td::web::WebCanvas> canvas;
    double last = 0;
    bool first = true;
    bool background = false;
    /// A video of the ad network covers the page: the game stands still and is silent.
    bool adPlaying = false;
    bool paused = false;
    bool firstPainted = false;
    /// The first frame's update ran in a step of its own (its starts are the largest part of
    /// that frame); the next frame draws it.
    bool updatedAhead = false;
    std::string dump;

    /// 0 when the frame was skipped (not due yet), 1 when the game advanced, 2 when it drew.
    int Frame();
    /// Counts the frames with no work that passed while the page slept (see IdleMs), as if
    /// they had run, up to the last one due.
    void CatchUp(double now);
    /// How long the game has no work from now (the page may sleep that long); 0 when it has.
    double IdleMs() const;
    bool CanSleep() const;
    /// The game stands still and is silent while the page is hidden or a video plays.
    void ApplyPause();
};

WebGame* game = nullptr;
float located[2] = {};

void PrintLog(const td::LogLine& line) {
    // The console is the browser's terminal: warnings and errors as such.
    std::string text = "Tiledrift: " + line.text;
    td_log(line.level == td::LogLevel::Error     ? 2
           : line.level == td::LogLevel::Warning ? 1
                                                 : 0,
           text.c_str());
}

/// The designer data the page fetched, as files for the loader; the problem when there is none.
std::optional<std::string> ReadDesignerData(WebGame& g) {
    std::unique_ptr<char, void (*)(void*)> text(td_designer_data(), std::free);
    if (!text) return "the designer data (data.json) could not be fetched";
    return g.data.Read(text.get());
}

/// The table of the language the page chose, into the game; English when there is none (the
/// page said why) or it cannot be read.
void UseLanguage(WebGame& g) {
    std::unique_ptr<char, void (*)(void*)> text(td_language_table(), std::free);
    if (!text) return;
    std::string error;
    if (auto table = td::Catalogue::Parse(text.get(), error))
        g.app.language = table;
    else
        g.log.Warning("the language's texts are unusable (" + error + "); the game is in English");
}

/// The page's own messages in the game's language.
void ShowPageTexts(const td::GameData& data) {
    nlohmann::json texts = nlohmann::json::object();
    for (const char* name : {"crash", "reload", "upright", "description"})
        if (const auto* text = data.Find<td::PlayerText>(name)) texts[name] = text->text;
    td_page_texts(texts.dump().c_str());
}

// The start after main, step by step (see td_after), last first. The data's and the scene's
// reading go in slices: each task stops once it has taken kSliceMs, so that the browser can
// draw and take input between them.
constexpr double kSliceMs = 8;

void UpdateFirst() {
    WebGame& g = *game;
    if (!g.paused) {
        g.app.Advance(0);
        g.first = false;
        g.updatedAhead = true;
    }
    td_start_frames();
}

void StartScene() {
    WebGame& g = *game;
    g.app.StartScene();
    if (g.leaderboard) g.leaderboard->Attach(g.app.GetScene());
    ShowPageTexts(g.app.Data());
    g.rest = std::make_unique<td::HostLoop>(g.app.GetScene());
    g.canvas = std::make_unique<td::web::WebCanvas>();
    td_after(UpdateFirst, "UpdateFirst");
}

void BuildScene() {
    if (auto bad = game->app.BuildScene()) return td_fail(bad->c_str());
    td_after(StartScene, "StartScene");
}

// The scene's files, objects and fields, a slice at a time (see kSliceMs).
void ReadSceneSlice() {
    double until = td_now_ms() + kSliceMs;
    if (game->app.ContinueScene([&] { return td_now_ms() < until; }))
        td_after(BuildScene, "BuildScene");
    else
        td_after(ReadSceneSlice, "ReadScene");
}

void ReadScene() {
    game->app.ReadScene("/assets", game->data.Files());
    ReadSceneSlice();
}

void LoadData() {
    if (auto bad = game->app.LoadData("/assets", game->data.Files())) return td_fail(bad->c_str());
    td_after(ReadScene, "ReadScene");
}

// The designer data's files, a slice at a time (see kSliceMs).
void ReadDataSlice() {
    double until = td_now_ms() + kSliceMs;
    if (game->app.ContinueData([&] { return td_now_ms() < until; }))
        td_after(LoadData, "LoadData");
    else
        td_after(ReadDataSlice, "ReadData");
}

void ReadData() {
    WebGame& g = *game;
    if (auto bad = ReadDesignerData(g)) return td_fail(bad->c_str());
    UseLanguage(g);
    g.app.ReadData("/assets", g.data.Files());
    td_after(ReadDataSlice, "ReadData");
}

void WebGame::ApplyPause() {
    bool now = background || adPlaying;
    if (now == paused) return;
    paused = now;
    app.GetScene().SetInBackground(now);
    audio->SetPaused(now);
    if (!now) {
        // The time away is not the game's: it goes on from where it was.
        last = td_now_ms() / 1000;
        if (canvas) canvas->Invalidate();
    }
}

bool WebGame::CanSleep() const {
    return !first && !paused && !canvas->Dirty() && app.services.targetFrameRate > 0;
}

void WebGame::CatchUp(double now) {
    if (!CanSleep()) return;
    double interval = 1.0 / app.services.targetFrameRate;
    auto due = std::int64_t((now - last) / interval);
    last += double(rest->CatchUp(due, float(interval))) * interval;
}

double WebGame::IdleMs() const {
    if (!CanSleep()) return 0;
    float interval = 1.0f / float(app.services.targetFrameRate);
    return double(rest->RestFrames(interval)) * interval * 1000;
}

int WebGame::Frame() {
    if (paused) return 0;
    double now = td_now_ms() / 1000;
    if (updatedAhead) {
        updatedAhead = false;
        last = now;
    } else {
        CatchUp(now);
        int rate = app.services.targetFrameRate;
        if (!first && rate > 0 && now - last < 1.0 / rate - kSlack) return 0;
        float elapsed = first ? 0.0f : float(now - last);
        last = now;
        // A frame with no work (the menu at rest) is only counted, as if it had been slept
        // through: game time and delayed calls go on exactly as if it had run, and nothing is
        // drawn.
        if (!first && !canvas->Dirty() && rest->SleptThrough(1, elapsed) == 1) return 1;
        app.Advance(elapsed);
        first = false;
    }
    bool drawn = canvas->Present(app.GetScene());
    if (!firstPainted && canvas->ShownComplete()) {
        firstPainted = true;
        td_ready(1);
        // Sounds are fetched once the first frame shows, so they never delay it.
        audio->LoadAll();
    }
    return drawn ? 2 : 1;
}

/// The viewport point as canvas pixels, into located.
void ToPage(td::Vec2 viewport) {
    const td::web::WebCanvas& canvas = *game->canvas;
    td::Vec2 size = game->app.GetScene().ViewportSize();
    const td::DrawTarget& target = canvas.Target();
    located[0] = target.origin.x + viewport.x * target.size.x / size.x;
    located[1] = target.origin.y + viewport.y * target.size.y / size.y;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void td_web_http_done(int id, int status, const char* body,
                                           const char* error) {
    if (game && game->http) game->http->Answer(id, status, body, error);
}

EMSCRIPTEN_KEEPALIVE int td_web_frame() {
    return game && game->canvas ? game->Frame() : 0;
}

EMSCRIPTEN_KEEPALIVE void td_web_press(float x, float y) {
    if (!game || !game->canvas || game->paused) return;
    // The frames slept through came before the press.
    game->CatchUp(td_now_ms() / 1000);
    td::Scene& scene = game->app.GetScene();
    if (auto point = game->canvas->ToViewport({x, y}, scene.ViewportSize()))
        scene.PressPointer(*point);
}

/// How long the page may sleep before the next frame with work, in milliseconds.
EMSCRIPTEN_KEEPALIVE double td_web_idle_ms() {
    return game && game->canvas ? game->IdleMs() : 0;
}

EMSCRIPTEN_KEEPALIVE void td_web_background(int hidden) {
    if (!game || !game->canvas || bool(hidden) == game->background) return;
    game->background = hidden;
    game->ads->SetPageHidden(hidden);
    game->ApplyPause();
}

/// The page is going away: the game keeps what must outlive it (a round's score that beats the
/// best). Harmless when the page comes back from the history instead.
EMSCRIPTEN_KEEPALIVE void td_web_quit() {
    if (game && game->canvas) game->app.GetScene().Quit();
}

/// A key of the keyboard's or a controller's play (GameKey, by its number); not while the page
/// is hidden or an advert covers it.
EMSCRIPTEN_KEEPALIVE void td_web_key(int key) {
    if (!game || !game->canvas || game->paused || key < 0 || key >= int(td::kGameKeyNames.size()))
        return;
    // The frames slept through came before the key.
    game->CatchUp(td_now_ms() / 1000);
    game->app.GetScene().PressKey(td::GameKey(key));
}

/// Another tab changed the page's storage.
EMSCRIPTEN_KEEPALIVE void td_web_storage_changed() {
    if (game && game->prefs) game->prefs->StorageChanged();
}

EMSCRIPTEN_KEEPALIVE void td_web_invalidate() {
    if (game && game->canvas) game->canvas->Invalidate();
}

/// An event of the ad network for a video (see WebAds.h); status is the network's word.
EMSCRIPTEN_KEEPALIVE void td_web_ad_event(int video, int event, const char* status) {
    if (!game || !game->ads || event < int(td::AdEvent::Loaded) || event > int(td::AdEvent::Done))
        return;
    game->ads->Deliver(video, td::AdEvent(event), status ? status : "");
}

/// What the page's stand-in for a video says, remainingSeconds before its reward: its title,
/// what it is and the countdown, one a line (its button says how to close it).
EMSCRIPTEN_KEEPALIVE const char* td_web_stand_in_advert(float remainingSeconds) {
    static std::string text;
    std::vector<std::string> lines = td::StandInAdvertLines(remainingSeconds, "");
    text = lines[0] + "\n" + lines[1] + "\n" + lines[2];
    return text.c_str();
}

// Test hooks: what a browser test needs to read the game and to touch it where a player would.

/// Where the centre of the named control shows, in canvas pixels; null when none shows.
EMSCRIPTEN_KEEPALIVE const float* td_web_locate(const char* name) {
    if (!game || !game->canvas) return nullptr;
    td::Scene& scene = game->app.GetScene();
    std::function<td::GameObject*(td::GameObject&)> find =
        [&](td::GameObject& o) -> td::GameObject* {
        if (!o.ActiveSelf()) return nullptr;
        if (o.Name() == name && o.GetComponent<td::UIRect>()) return &o;
        for (auto& c : o.Children())
            if (auto* f = find(*c)) return f;
        return nullptr;
    };
    for (auto& root : scene.Roots()) {
        auto* canvas = root->GetComponent<td::Canvas>();
        if (!canvas || canvas->mode != td::CanvasMode::Screen) continue;
        if (td::GameObject* control = find(*root)) {
            auto* rect = control->GetComponent<td::UIRect>();
            td::Vec2 centre = (rect->Min() + rect->Max()) * 0.5f;
            td::Vec3 at = control->TransformPoint({centre.x, centre.y, 0});
            td::Vec2 size = scene.ViewportSize();
            float pixelsPerUnit = size.y / canvas->referenceResolution.y;
            ToPage({at.x * pixelsPerUnit + size.x / 2, size.y / 2 - at.y * pixelsPerUnit});
            return located;
        }
    }
    return nullptr;
}

/// Where the centre of the board point (x, y) shows, in canvas pixels; null when off the board.
EMSCRIPTEN_KEEPALIVE const float* td_web_locate_tile(int x, int y) {
    if (!game || !game->canvas) return nullptr;
    td::Scene& scene = game->app.GetScene();
    td::MatchModeRectRectangle* board = nullptr;
    for (auto& root : scene.Roots())
        if (!board) board = root->GetComponentInChildren<td::MatchModeRectRectangle>();
    td::BoardBuilder* builder = board ? board->Builder() : nullptr;
    td::Camera* camera = td::Camera::Main(scene);
    if (!builder || !camera || !board->matchGrid.Contains({x, y})) return nullptr;
    td::Vec3 world = builder->Owner().TransformPoint(builder->Map().ToPosition({x, y}));
    ToPage(camera->WorldToViewport(world, scene.ViewportSize()));
    return located;
}

/// The controls and labels the screen shows (HeadlessGame::LayoutOf), their boxes in canvas
/// pixels, as JSON text (for tests).
EMSCRIPTEN_KEEPALIVE const char* td_web_layout() {
    if (!game || !game->canvas) return "{}";
    nlohmann::json layout = td::HeadlessGame::LayoutOf(game->app.GetScene());
    const td::DrawTarget& target = game->canvas->Target();
    const td::Vec2 size = game->app.GetScene().ViewportSize();
    const float sx = target.size.x / size.x, sy = target.size.y / size.y;
    for (auto* list : {&layout["controls"], &layout["texts"]})
        for (auto& item : *list) {
            auto& b = item["box"];
            b = {target.origin.x + b[0].get<float>() * sx, target.origin.y + b[1].get<float>() * sy,
                 target.origin.x + b[2].get<float>() * sx,
                 target.origin.y + b[3].get<float>() * sy};
            if (item.contains("pixels")) item["pixels"] = item["pixels"].get<float>() * sy;
        }
    game->dump = layout.dump();
    return game->dump.c_str();
}

/// The same state dump as the headless runner's, as JSON text (for tests).
EMSCRIPTEN_KEEPALIVE const char* td_web_dump() {
    if (!game || !game->canvas) return "{}";
    game->dump = td::HeadlessGame::DumpScene(game->app.GetScene()).dump();
    return game->dump.c_str();
}

} // extern "C"

namespace {

/// The game made and handed its backends; the start goes on from it in steps.
void SetUp() {
    game = new WebGame;
    WebGame& g = *game;
    g.log.AddSink(PrintLog);
    g.prefs = std::make_unique<td::web::WebPreferences>(
        g.storage, td_durable_available() ? &g.durable : nullptr, g.log, Timestamp(),
        td::GamePreferenceRules());
    g.watchedPrefs = std::make_unique<WatchedPreferences>(*g.prefs, [](bool musicOn) {
        if (game->ads) game->ads->SetSound(musicOn);
    });
    g.fonts = std::make_unique<td::web::WebFonts>();

    std::uint64_t seed = std::uint64_t(td_now_ms() * 1000) ^ std::uint64_t(std::time(nullptr));
    if (auto text = Flag("seed")) {
        std::uint64_t n = 0;
        if (td::WholeNumber(*text, INT64_MAX, n))
            seed = n;
        else
            g.log.Warning("?seed=" + *text + " is not a whole number; using a random seed");
    }

    // Videos where the build's settings name an ad client, or the stand-in is asked for.
    g.ads = std::make_unique<td::WebAdsSdk>(g.adNetwork, g.app.serviceConfig, g.log,
                                            Flag("test-ads").has_value());
    g.ads->SetSound(g.prefs->GetInt(td::kMusicKey) == 0);
    g.ads->onPlaying = [](bool playing) {
        game->adPlaying = playing;
        game->ApplyPause();
    };
    // The bank is the data's, filled by Load; the scene plays its music from its first frame.
    g.audio = std::make_unique<td::web::WebAudio>(g.app.Data().sounds, g.log,
                                                  std::uint32_t(seed * 2654435761u));
    g.app.Use({.log = &g.log,
               .audio = g.audio.get(),
               .prefs = g.watchedPrefs.get(),
               .fonts = g.fonts.get(),
               .urls = &g.urls,
               // A browser without vibration (Safari) shows the setting as unavailable.
               .haptics = td_can_vibrate() ? &g.haptics : nullptr,
               .crashReporter = &g.crashes,
               .ads = g.ads.get(),
               .seed = seed});
    g.app.services.systemReducedMotion = td_prefers_reduced_motion() != 0;

    // The page plays WebP and Opus copies of the pictures and sounds, made and checked when the
    // site is built; its data holds only their names.
    g.app.checkMedia = false;
    g.app.beforeScene = [](td::GameApp& app) {
        WebGame& w = *game;
        const std::string& server = app.serviceConfig.leaderboardServer;
        // The rounds name the designer data as the server holds it: the folder the site was
        // built from, whose hash the site carries (its pictures and sounds are other copies).
        std::string hash;
        if (server.empty() || !w.data.Files().Read("/data-hash", hash)) return;
        w.http = std::make_unique<td::web::WebHttp>(app.mainThread);
        w.texts = std::make_unique<td::web::WebTexts>(w.storage, w.log, Timestamp());
        w.leaderboard = std::make_unique<td::OwnLeaderboard>(
            td::OwnLeaderboard::Options{.server = server,
                                        .version = TILEDRIFT_VERSION,
                                        .dataHash = hash,
                                        .testAds = Flag("test-ads").has_value()},
            *w.http, *w.texts, w.log, app.services);
        app.services.http = w.http.get();
        app.bridges.leaderboard = w.leaderboard.get();
    };
    g.app.eventMonitor = [](const td::GameEvent& e, const td::EventPayload& payload) {
        if (game->leaderboard) game->leaderboard->OnEvent(e, payload);
    };
    // The rest of the start in steps, each a task of its own: in one piece it held the page
    // for half a second on a slow phone.
    td_after(ReadData, "ReadData");
}

} // namespace

int main() {
    // The game's types in a task of their own, the game's making in the next.
    td::GameApp::Types();
    td_after(SetUp, "SetUp");
    return 0;
}
