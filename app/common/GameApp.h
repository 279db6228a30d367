#pragma once
// The composition root shared by every front end: registers the component types, loads the
// designer data and the scene, and advances frames. A front end supplies the backends
// (audio, preferences, fonts, URL opening, bridges) through Services before Load.

#include "data/GameData.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Preferences.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/data/Registry.h"
#include "services/sdk/SdkBridges.h"
#include "services/sdk/ServiceConfig.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace td {

/// Every component type of the game, in one registry.
void RegisterGameTypes(TypeRegistry& registry);

/// What the stores must know of the game's preference keys (the best score's rules).
PreferenceRules GamePreferenceRules();

/// Checks a data folder as Load would, without running anything: reads every asset file,
/// the build's settings, the headers of the pictures and sounds, and the scene (with its
/// includes) into a scene that is never loaded,
/// and returns every error found, each as `FILE: /json/path: cause` (or `FILE:LINE:COLUMN:
/// cause` for JSON that does not parse), in file order; empty when the data is good. Later
/// errors may follow from earlier ones. Touches no preferences, sound or window.
std::vector<std::string> CheckGameData(const std::filesystem::path& folder);

/// What a front end hands the game: its own backend of each service. What it leaves null
/// keeps the game's own (log) or the stand-in (audio, preferences, fonts), or stays off
/// (links, vibration, crash reports, the network, adverts).
struct FrontEnd {
    Log* log = nullptr;
    IAudio* audio = nullptr;
    IPreferences* prefs = nullptr;
    IFontMetrics* fonts = nullptr;
    IUrlOpener* urls = nullptr;
    IHaptics* haptics = nullptr;
    ICrashReporter* crashReporter = nullptr;
    IHttpClient* http = nullptr;
    IAdsSdk* ads = nullptr;
    RuntimePlatform platform = RuntimePlatform::Other;
    /// The game's random generator starts from it.
    std::uint64_t seed = 1;
};

class GameApp {
public:
    GameApp();
    ~GameApp();

    /// The game's component and asset types, which every app shares: made by the first app
    /// unless a front end asks for them before (to make them in a step of its own).
    static const TypeRegistry& Types();

    /// Hands the front end's backends to the services and the bridges, before Load; they
    /// must outlive the app.
    void Use(const FrontEnd& frontEnd);

    Log log;
    Random random;
    MainThreadQueue mainThread;
    /// Filled by the front end before Load; log, random and mainThread use the members above
    /// unless the front end hands over others. What it leaves out keeps its stand-in.
    Services services;
    /// Read from the data folder's config.json by Load; bridges.config points here.
    ServiceConfig serviceConfig;
    /// The phones' SDK bridges, provided to services; the front end sets those it has.
    SdkBridges bridges;
    /// Called by Load after the assets are read and before the scene is built, e.g. to apply
    /// a designer's settings overrides; an error it returns fails the load.
    std::function<std::optional<std::string>(GameData&)> adjustData;
    /// Called by Load once the build's settings are read (serviceConfig) and before the scene is
    /// built: where a front end makes the bridges those settings name.
    std::function<void(GameApp&)> beforeScene;
    /// Whether Load decodes the header of every picture and sound the data names, and fails on
    /// a broken one. Off where those files are not the ones played (the page plays copies made
    /// for browsers, checked when they are made) or were checked already (a simulator's rounds).
    bool checkMedia = true;
    /// The language of the player's texts, set before Load; none shows the English source.
    std::shared_ptr<const Catalogue> language;
    /// Told of every raise of this game's events, before their listeners run, from the first
    /// load hook on.
    EventMonitor eventMonitor;

    /// Loads the data folder and its scene.json (from the disk unless files are given), then
    /// runs the scene's load hooks. Returns the error message of bad data; the app is unusable
    /// after an error.
    std::optional<std::string> Load(const std::filesystem::path& dataFolder,
                                    const DataFiles& files = DiskFiles());
    /// Load in steps, for a front end that lets other work run between them (the page, whose
    /// browser must not wait for the whole start): the data (ReadData, then its files in as
    /// many pieces as the front end likes with ContinueData, true once all are read, then
    /// LoadData); the scene's reading begun; its files, objects and fields in pieces
    /// (ContinueScene); the scene built from them; its load hooks. The files must last until
    /// the scene is built.
    void ReadData(const std::filesystem::path& dataFolder, const DataFiles& files);
    /// Reads on while goOn says so (asked after each piece); true once all is read.
    bool ContinueData(FunctionRef<bool()> goOn) { return dataReading_->Continue(goOn); }
    /// The data read, checked and adjusted; the data's reading begun first unless it was.
    std::optional<std::string> LoadData(const std::filesystem::path& dataFolder,
                                        const DataFiles& files);
    void ReadScene(const std::filesystem::path& dataFolder, const DataFiles& files);
    /// Reads on while goOn says so (asked after each piece); true once all is read.
    bool ContinueScene(FunctionRef<bool()> goOn) { return reading_->Continue(goOn); }
    std::optional<std::string> BuildScene();
    void StartScene() { scene_->Load(); }
    /// Load's result without reading the data again: copies the data and the scene of a
    /// prototype that went through LoadData, ReadScene and BuildScene and was never started
    /// (the events, which a game changes, copied; the other assets shared), then runs the load
    /// hooks. The prototype is only read, so games on several threads may copy one; it must
    /// outlive them. Its data is taken as it is: adjustData and checkMedia do not apply.
    std::optional<std::string> LoadCopy(const GameApp& prototype);

    void Advance(float realElapsed) { scene_->Advance(realElapsed); }
    Scene& GetScene() { return *scene_; }
    const Scene& GetScene() const { return *scene_; }
    const GameData& Data() const { return data_; }
    const TypeRegistry& Registry() const { return registry_; }

    /// The pause keys: pauses a round being played, or goes on with a paused one; does
    /// nothing elsewhere.
    void TogglePause();

private:
    const TypeRegistry& registry_;
    GameData data_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<GameDataReading> dataReading_; // from ReadData to LoadData
    std::unique_ptr<SceneReading> reading_;        // from ReadScene to BuildScene
};

} // namespace td
