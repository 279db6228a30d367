#pragma once
// The loaded designer data: assets (settings, tile kinds, events, sprites, sound groups), the
// sound bank and the build's settings. Owns every asset for the whole run; components only
// reference them.
//
// One read path: scene objects and asset files are read through the TypeRegistry, where each
// component and asset type declares its fields and their limits once. Loading never crashes
// and never falls back to a default on bad data: each error names the file, the path inside
// it (and the line where the parser knows it) and what is wrong, e.g.
//   assets/scene.json: /objects/12/components/0/fields/settings: no asset "X" of kind ...
// The Read* functions go on after an error and return every one they find (later errors may
// follow from earlier ones); the Load* functions return the first.

#include "board/GameSettings.h"
#include "data/Catalogue.h"
#include "engine/core/FunctionRef.h"
#include "engine/data/Assets.h"
#include "engine/data/DataFiles.h"
#include "engine/data/DesignerTraits.h"
#include "engine/data/Registry.h"
#include "engine/ui/UI.h"
#include "events/GameEvent.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace td {

class GameEvent;
class Scene;
class TypeRegistry;

template <> struct AssetKind<SoundGroup> { static constexpr const char* name = "SoundGroup"; };

/// A text the game shows outside the scene (the page's own messages, the crash screen, the
/// store's and the menu entry's texts), from texts.json; translated as the scene's are.
struct PlayerText {
    std::string text;
};
template <> struct AssetKind<PlayerText> { static constexpr const char* name = "PlayerText"; };

/// One text the player sees, as the data gives it in English, and where.
struct SourceText {
    std::string msgid;
    std::string where; // "FILE: object/component/field (/json/path)"
    /// It names a setting, whose number picks a plural form.
    bool counts = false;
};

/// Every asset by kind (AssetKind<A>::name) and name. Assets never move once added.
class AssetStore {
public:
    void* Find(std::string_view kind, std::string_view name) const;
    template <class A> A* Find(std::string_view name) const {
        return static_cast<A*>(Find(AssetKind<A>::name, name));
    }
    /// The names of one kind's assets, in name order.
    std::vector<std::string> Names(std::string_view kind) const;
    void Add(const std::string& kind, const std::string& name, std::shared_ptr<void> asset);
    /// Gives each asset of the kinds the registry copies per game (CopiedPerGame) a copy of its
    /// own in place of the one it shares with the store it was copied from, and records each in
    /// map, so that a scene copied with it points at them. So are the assets of every kind that
    /// may refer to other assets (a tile kind to the event it raises), pointed at the copies:
    /// through a shared one a game would reach another's. The rest stay shared.
    void CopyPerGame(const TypeRegistry& registry, SceneCopyMap& map);

private:
    std::map<std::string, std::map<std::string, std::shared_ptr<void>, std::less<>>, std::less<>>
        kinds_;
};

/// The loaded data. Its AssetFolder part (root, sounds) is what a backend is given.
class GameData : public AssetFolder {
public:
    AssetStore assets;
    /// Identifiers issued by outside services and other build settings.
    std::map<std::string, std::string, std::less<>> config;
    /// Kinds whose file could not be read at all: references to them are not reported again.
    std::set<std::string, std::less<>> unreadKinds;
    /// Names the asset files declared in open sets (tile kinds' new colour classes), by set.
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> declaredNames;
    /// The language the player's texts are read in, set before loading; none: English.
    std::shared_ptr<const Catalogue> language;
    /// When set before loading, told of every player's text read, in reading order.
    std::vector<SourceText>* sourceTexts = nullptr;

    template <class A> A* Find(std::string_view name) const { return assets.Find<A>(name); }
    GameEvent* Event(std::string_view name) const;
    /// Config value, or fallback when the key is absent.
    std::string Config(std::string_view key, std::string fallback = {}) const;
};

/// Other files with their JSON documents parsed once, for a program that loads the same data
/// many times (a server replaying rounds): a load from these parses none of the documents kept.
/// Kept documents never change, so loads on several threads may share them. The files must
/// outlive this.
class ParsedFiles : public DataFiles {
public:
    explicit ParsedFiles(const DataFiles& files) : files_(files) {}
    /// Parses the file and keeps its document; false (and nothing kept) when it cannot be read
    /// or is no JSON, so that a load reports it as it would without this.
    bool Keep(const std::filesystem::path& path);

    std::string FileProblem(const std::filesystem::path& path) const override {
        return files_.FileProblem(path);
    }
    bool IsFolder(const std::filesystem::path& path) const override {
        return files_.IsFolder(path);
    }
    bool Read(const std::filesystem::path& path, std::string& out) const override {
        return files_.Read(path, out);
    }
    std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path,
                                                  std::string& problem) const override {
        return files_.RealPath(path, problem);
    }
    std::shared_ptr<const void> Kept(const std::filesystem::path& path) const override;

private:
    const DataFiles& files_;
    std::map<std::string, std::shared_ptr<const void>, std::less<>> documents_;
};

/// Registers the asset types the loader itself defines (sound groups).
void RegisterDataAssets(TypeRegistry& registry);

/// Reads every asset file of a data folder (settings, events, sprites, kinds, sounds, config)
/// through the registry's asset types; returns every error found, none on success. The
/// files are the disk's unless a front end gives others (the scene must then come from the
/// same ones).
std::vector<std::string> ReadGameData(const TypeRegistry& registry,
                                      const std::filesystem::path& folder, GameData& out,
                                      const DataFiles& files = DiskFiles());
/// ReadGameData in pieces, for a front end that lets other work run between them: one asset
/// file a piece, the build's settings last. The registry, the data and the files must outlive
/// it.
class GameDataReading {
public:
    GameDataReading(const TypeRegistry& registry, const std::filesystem::path& folder,
                    GameData& out, const DataFiles& files);
    ~GameDataReading();
    /// Reads the next pieces, asking goOn after each whether to read another; true once all
    /// are read.
    bool Continue(FunctionRef<bool()> goOn);
    /// ReadGameData's result; once. Reads what is left first.
    std::vector<std::string> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
/// ReadGameData's first error, or nothing on success.
std::optional<std::string> LoadGameData(const TypeRegistry& registry,
                                        const std::filesystem::path& folder, GameData& out,
                                        const DataFiles& files = DiskFiles());

/// Builds the scene file's objects and templates (and its includes) into scene, not yet
/// Load()ed; returns every error found. On any error the scene is left untouched.
std::vector<std::string> ReadScene(const GameData& data, const TypeRegistry& registry, Scene& scene,
                                   const std::filesystem::path& file,
                                   const DataFiles& files = DiskFiles());
/// ReadScene in pieces, for a front end that lets other work run between them: Continue reads
/// the files, builds their objects and sets the objects' fields, in the order ReadScene does,
/// for as long as it is let; Finish hands them to the scene. The data, the registry and the
/// files must outlive it.
class SceneReading {
public:
    SceneReading(const GameData& data, const TypeRegistry& registry,
                 const std::filesystem::path& file, const DataFiles& files);
    ~SceneReading();
    /// Does the next pieces of the work (a file, an object with its components, a field),
    /// asking goOn after each whether to do another; true once none is left.
    bool Continue(FunctionRef<bool()> goOn);
    /// ReadScene's result, for the scene it was made for; once. Does what is left first.
    std::vector<std::string> Finish(Scene& scene);

private:
    struct State;
    std::unique_ptr<State> state_;
};
/// ReadScene's first error, or nothing on success.
std::optional<std::string> LoadScene(const GameData& data, const TypeRegistry& registry,
                                     Scene& scene, const std::filesystem::path& file,
                                     const DataFiles& files = DiskFiles());

/// Sets one field of an asset of the registry's kind from a number, as if the data gave it:
/// the field's type and limits apply. Returns "FIELD: cause", or nothing; on a problem the
/// field may hold a partial value, so callers work on a copy.
std::optional<std::string> SetAssetField(const TypeRegistry& registry, std::string_view kind,
                                         void* asset, const std::string& field, double value);
/// The kind's rules across fields (e.g. MoveDuration against TimeBetweenMoves): the first
/// problem, or nothing.
std::optional<std::string> CheckAssetRules(const TypeRegistry& registry, std::string_view kind,
                                           const void* asset);

/// Why name is not a readable regular file inside root (following links, the real file must
/// stay inside root too), or empty when it is one. ResolveAssetPath looks at the name only.
std::string DataFileProblem(const std::filesystem::path& root, const std::string& name,
                            const DataFiles& files = DiskFiles());

} // namespace td
