/*
 * Puts a game together: registers its types, connects services, loads data and scene, and can copy
 * an already built game. Load runs the stages LoadData, ReadScene, BuildScene and StartScene in
 * that order, and a front end may call them itself with ReadData and the Continue calls in
 * between. dataReading_ and reading_ each exist only while their stage is under way, and later
 * steps test them to see how far loading has come. LoadCopy replaces the reading with copies from
 * a prototype, while CheckGameData goes through similar checks on objects of its own and gathers
 * every error instead of stopping at the first.
 */
#include "app/common/GameApp.h"

#include "data/MediaFiles.h"
#include "events/GameEvent.h"
#include "menus/Menu.h"
#include "round/GameManager.h"

namespace td {

// Each subsystem declares its component types in its own *Types.cpp.
void RegisterBoardComponents(TypeRegistry& registry);
void RegisterRoundComponents(TypeRegistry& registry);
void RegisterMenuComponents(TypeRegistry& registry);
void RegisterServiceComponents(TypeRegistry& registry);

PreferenceRules GamePreferenceRules() {
    return PreferenceRules{{kHighScoreKey}};
}

void RegisterGameTypes(TypeRegistry& registry) {
    RegisterEngineComponents(registry);
    RegisterDataAssets(registry);
    RegisterEventComponents(registry);
    RegisterBoardComponents(registry);
    RegisterRoundComponents(registry);
    RegisterMenuComponents(registry);
    RegisterServiceComponents(registry);
}

// The registry only describes the types, so every game shares one, made once (a server
// replaying rounds makes a game for each).
const TypeRegistry& GameApp::Types() {
    // A function-local static is initialised once even when several threads arrive together, and
    // it outlives the apps that keep a reference to it in registry_.
    static const TypeRegistry types = [] {
        TypeRegistry registry;
        RegisterGameTypes(registry);
        return registry;
    }();
    return types;
}

GameApp::GameApp() : registry_(Types()) {
    // The app's own log, random generator and queue are connected first, so Use has only to
    // replace what a front end brings.
    services.log.Use(log);
    services.random.Use(random);
    services.mainThread.Use(mainThread);
}

void GameApp::Use(const FrontEnd& f) {
    if (f.log) services.log.Use(*f.log);
    if (f.audio) services.audio.Use(*f.audio);
    if (f.prefs) services.prefs.Use(*f.prefs);
    if (f.fonts) services.fonts.Use(*f.fonts);
    // From here on a null is assigned as it is and leaves the service off, unlike the four above,
    // where a null keeps what was there.
    services.urls = f.urls;
    services.haptics = f.haptics;
    services.crashReporter = f.crashReporter;
    services.http = f.http;
    services.platform = f.platform;
    bridges.ads = f.ads;
    random.Seed(f.seed);
}

GameApp::~GameApp() {
    // The scene goes first: its listeners deregister from events the data owns.
    scene_.reset();
}

std::optional<std::string> GameApp::Load(const std::filesystem::path& dataFolder,
                                         const DataFiles& files) {
    if (auto error = LoadData(dataFolder, files)) return error;
    ReadScene(dataFolder, files);
    if (auto error = BuildScene()) return error;
    StartScene();
    return std::nullopt;
}

void GameApp::ReadData(const std::filesystem::path& dataFolder, const DataFiles& files) {
    // The language is taken over here, before the reading is set up, so setting it after this call
    // does not reach data_.
    data_.language = language;
    dataReading_ = std::make_unique<GameDataReading>(registry_, dataFolder, data_, files);
}

std::optional<std::string> GameApp::LoadData(const std::filesystem::path& dataFolder,
                                             const DataFiles& files) {
    // In a stepped load the reading has begun already and is only finished here; dataFolder then
    // serves just for the path of config.json.
    if (!dataReading_) ReadData(dataFolder, files);
    std::vector<std::string> errors = dataReading_->Finish();
    dataReading_.reset();
    if (!errors.empty()) return errors.front();
    if (checkMedia)
        if (auto broken = CheckMediaFiles(data_, files); !broken.empty()) return broken.front();
    if (adjustData)
        if (auto error = adjustData(data_)) return error;
    // Done after adjustData, so the names are those of the adjusted data. The events keep the
    // address of eventMonitor, which lives in this app.
    for (const std::string& name : data_.assets.Names(AssetKind<GameEvent>::name))
        data_.Event(name)->monitor = &eventMonitor;
    if (auto error = ReadServiceConfig(data_.config, (dataFolder / "config.json").generic_string(),
                                       serviceConfig))
        return error;
    bridges.config = &serviceConfig;
    if (beforeScene) beforeScene(*this);
    return std::nullopt;
}

std::optional<std::string> GameApp::LoadCopy(const GameApp& prototype) {
    // scene_ exists from ReadScene on, so it alone does not prove a built scene; reading_ is
    // cleared only by BuildScene.
    if (!prototype.scene_ || prototype.reading_) return "the game to copy has no scene built";
    // What adjustData would change is shared with every other copy.
    if (adjustData) return "a copied game cannot adjust its data";
    data_ = prototype.data_;
    SceneCopyMap copies;
    // CopyPerGame comes before CopyScene because both work with copies, the map of what was
    // copied. The monitors are set afterwards so that the copied events report to this game and
    // not to the prototype's.
    data_.assets.CopyPerGame(registry_, copies);
    for (const std::string& name : data_.assets.Names(AssetKind<GameEvent>::name))
        data_.Event(name)->monitor = &eventMonitor;
    serviceConfig = prototype.serviceConfig;
    bridges.config = &serviceConfig;
    if (beforeScene) beforeScene(*this);
    services.Provide(&bridges);
    scene_ = std::make_unique<Scene>(services);
    CopyScene(registry_, *prototype.scene_, *scene_, copies);
    StartScene();
    return std::nullopt;
}

void GameApp::ReadScene(const std::filesystem::path& dataFolder, const DataFiles& files) {
    // The bridges are provided before the scene is made from services; LoadCopy keeps the same
    // order.
    services.Provide(&bridges);
    scene_ = std::make_unique<Scene>(services);
    reading_ = std::make_unique<SceneReading>(data_, registry_, dataFolder / "scene.json", files);
}

std::optional<std::string> GameApp::BuildScene() {
    std::vector<std::string> errors = reading_->Finish(*scene_);
    // Cleared on failure too, so after an error scene_ may be incomplete although no reading is
    // left.
    reading_.reset();
    if (!errors.empty()) return errors.front();
    return std::nullopt;
}

std::vector<std::string> CheckGameData(const std::filesystem::path& folder) {
    TypeRegistry registry;
    RegisterGameTypes(registry);
    GameData data;
    std::vector<std::string> errors = ReadGameData(registry, folder, data);
    if (!errors.empty() && data.root.empty()) return errors; // not a data folder at all
    std::vector<std::string> broken = CheckMediaFiles(data);
    errors.insert(errors.end(), broken.begin(), broken.end());
    ServiceConfig config;
    if (auto error =
            ReadServiceConfig(data.config, (folder / "config.json").generic_string(), config))
        errors.push_back(*error);
    Services services;
    // Declared after data and services, so it is destroyed before them.
    Scene scene(services);
    auto sceneErrors = ReadScene(data, registry, scene, folder / "scene.json");
    errors.insert(errors.end(), sceneErrors.begin(), sceneErrors.end());
    return errors;
}

void GameApp::TogglePause() {
    // The key may come before any scene exists; a scene without a GameManager is likewise left
    // alone.
    if (!scene_) return;
    GameObject* round = scene_->FindFirst(
        [](const GameObject& o) { return o.GetComponent<GameManager>() != nullptr; });
    if (round) round->GetComponent<GameManager>()->TogglePause();
}

} // namespace td
