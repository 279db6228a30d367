#pragma once
// What the engine layer offers every component besides the scene: time, random numbers, the
// log, audio, preferences, the platform's facts and its bridges. A front end fills one
// Services and hands it to the Scene; the game never creates any of these itself.

#include <cstdint>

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

struct Services {
    Log* log = nullptr;
    Random* random = nullptr;
    IAudio* audio = nullptr;
    IPreferences* prefs = nullptr;
    IUrlOpener* urls = nullptr;
    IFontMetrics* fonts = nullptr;
    /// Vibration; null where the device has none.
    IHaptics* haptics = nullptr;
    RuntimePlatform platform = RuntimePlatform::Other;
    /// Frame-rate cap the front end's loop honours; 0 means uncapped.
    int targetFrameRate = 0;

    // Bridges to the phone's SDKs; null where the build has none.
    IAdsSdk* ads = nullptr;
    IAndroidBridge* android = nullptr;
    IIosBridge* ios = nullptr;
    ICrashReporter* crashReporter = nullptr;
    /// Identifiers issued by outside services; null where the front end has none (tests).
    const ServiceConfig* serviceConfig = nullptr;
    /// Work handed over from other threads, run at the start of each frame.
    MainThreadQueue* mainThread = nullptr;
};

} // namespace td
