#pragma once
// What the engine layer offers every component besides the scene: time, random numbers, the
// log, audio, preferences and the platform's facts. A front end fills one Services and hands
// it to the Scene; the game never creates any of these itself. What the game's own layers add
// (the phones' SDK bridges) rides along by type, unknown to the engine (Provide, Find).

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace td {

class Log;
class Random;
class IAudio;
class IPreferences;
class IUrlOpener;
class IHaptics;
class IFontMetrics;
class ICrashReporter;
class IHttpClient;
class MainThreadQueue;

/// Elapsed times of the current frame, the same for every component in it.
struct FrameTime {
    float deltaTime = 0;     // game time; zero while the application is in the background
    float realDeltaTime = 0; // wall-clock time, clamped like game time
    double time = 0;         // game time since start
    double realTime = 0;
    std::int64_t frameCount = 0;
};

enum class RuntimePlatform { Android, IPhone, Other };

const char* ToString(RuntimePlatform platform);

/// A service every game has, so callers use it without a check. It starts as a stand-in that
/// the Services own and may be replaced by a front end's own, never by none.
template <class T> class RequiredService {
public:
    explicit RequiredService(T& standIn) : service_(&standIn) {}
    RequiredService(const RequiredService&) = delete;
    RequiredService& operator=(const RequiredService&) = delete;

    /// The service must outlive every scene that uses these Services.
    void Use(T& service) { service_ = &service; }
    T& operator*() const { return *service_; }
    T* operator->() const { return service_; }

private:
    T* service_;
};

/// Owned by the front end (or a test) and alive longer than the scene it is handed to; not
/// copyable, since the stand-ins belong to this one game. Fill it before the scene loads.
class Services {
    struct StandIns;
    std::unique_ptr<StandIns> standIns_; // first: the required services point into it

public:
    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Always there. The stand-ins: a log without sinks, a generator seeded with 1, audio that
    // plays nothing, preferences kept in memory for this run, fixed font metrics, and a queue
    // of work from other threads that the scene runs at the start of each frame.
    RequiredService<Log> log;
    RequiredService<Random> random;
    RequiredService<IAudio> audio;
    RequiredService<IPreferences> prefs;
    RequiredService<IFontMetrics> fonts;
    RequiredService<MainThreadQueue> mainThread;

    RuntimePlatform platform = RuntimePlatform::Other;
    /// Frame-rate cap the front end's loop honours; 0 means uncapped.
    int targetFrameRate = 0;
    /// A ranked round's seed. While set, every round starts from it: the generator is reseeded
    /// and the board drawn again when the round starts, so the round depends on the seed, the
    /// data and the player's inputs alone, not on what was played before (a server replays it).
    std::optional<std::uint64_t> roundSeed;
    /// Less movement on screen: effects leave out bursts and punches, and transitions take
    /// their shortest form. What the round does and when stays the same. Set by the game's
    /// settings from the player's choice, or from systemReducedMotion while there is none.
    bool reducedMotion = false;
    /// What the system asks for (the browser's prefers-reduced-motion); set by the front end.
    bool systemReducedMotion = false;

    // Optional: null where the build or the platform has none, and every user checks.
    /// Opening a page in the system's browser.
    IUrlOpener* urls = nullptr;
    /// Vibration; null where the device has none.
    IHaptics* haptics = nullptr;
    ICrashReporter* crashReporter = nullptr;
    /// Requests to the game's own web services; null where the front end reaches no network.
    IHttpClient* http = nullptr;

    /// Hands over a service of a layer above the engine, one per type T; it must outlive every
    /// scene that uses these Services. Null takes it back.
    template <class T> void Provide(T* service) { ProvideAs(KeyOf<T>(), service); }
    /// The service of type T a front end provided, or null.
    template <class T> T* Find() const { return static_cast<T*>(FindAs(KeyOf<T>())); }

private:
    // One address per type: the key under which its service is filed.
    template <class T> static const void* KeyOf() {
        static const char key = 0;
        return &key;
    }
    void ProvideAs(const void* key, void* service);
    void* FindAs(const void* key) const;

    std::vector<std::pair<const void*, void*>> provided_;
};

} // namespace td
