#pragma once
// What the engine layer offers every component besides the scene: time, random numbers, the
// log, audio, preferences, the platform's facts and its bridges. A front end fills one
// Services and hands it to the Scene; the game never creates any of these itself.

#include <cstdint>
#include <memory>
#include <optional>

namespace td {

class Log;
class Random;
class IAudio;
class IPreferences;
class IUrlOpener;
class IHaptics;
class IFontMetrics;
class IAdsSdk;
class IAndroidBridge;
class IIosBridge;
class ICrashReporter;
class MainThreadQueue;
struct ServiceConfig;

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

    // Optional: null where the build or the platform has none, and every user checks.
    /// Opening a page in the system's browser.
    IUrlOpener* urls = nullptr;
    /// Vibration; null where the device has none.
    IHaptics* haptics = nullptr;
    /// Bridges to the phones' SDKs.
    IAdsSdk* ads = nullptr;
    IAndroidBridge* android = nullptr;
    IIosBridge* ios = nullptr;
    ICrashReporter* crashReporter = nullptr;
    /// Identifiers issued by outside services; null where the front end has none (tests).
    const ServiceConfig* serviceConfig = nullptr;
};

} // namespace td
