#pragma once
// Bridges to the phones' own facilities: Google Play services, Sign-In and Play Games, the
// package manager and intents on Android; Game Center, URL opening, StoreKit's review request
// and the system version on iOS. Each bridge is owned by the front end of its phone and lives
// for the whole run; it is called on the main thread only.
//
// Asynchronous results: every completion is called exactly once, on the main thread, from the
// main-thread queue (MainThreadQueue), never inside the call that started the operation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace td {

/// Why a platform call failed.
struct PlatformError {
    int code = 0;
    std::string message;

    /// The message itself when it already begins with the code in decimal (and a non-digit or
    /// nothing follows), otherwise "<code>::<message>".
    std::string FullText() const;
};

/// The outcome of an asynchronous platform call.
struct PlatformResult {
    bool succeeded = true;
    PlatformError error; // only when !succeeded

    static PlatformResult Success() { return {}; }
    static PlatformResult Failure(int code, std::string message) {
        return {false, {code, std::move(message)}};
    }
};

using PlatformCompletion = std::function<void(const PlatformResult&)>;

// ---- Android ------------------------------------------------------------------------------

/// An intent: built here from an action and a URI, or handed out by a games client (then
/// nativeHandle names the bridge's own object and the bridge alone knows what it holds).
struct AndroidIntent {
    std::string action;
    std::string uri;
    std::int64_t nativeHandle = 0;
    friend bool operator==(const AndroidIntent&, const AndroidIntent&) = default;
};

/// Sign-in options, always built from the default games sign-in options.
struct GamesSignInOptions {
    bool requestId = false;
    bool requestProfile = false;
    friend bool operator==(const GamesSignInOptions&, const GamesSignInOptions&) = default;
};

/// A Google Sign-In client for one set of options; shared by the bridge and its users.
class ISignInClient {
public:
    virtual ~ISignInClient() = default;
    /// Signs in without any user interface.
    virtual void SilentSignIn(PlatformCompletion done) = 0;
    /// Shows the platform's sign-in screen.
    virtual void SignIn(PlatformCompletion done) = 0;
    /// Revokes the game's access to the account; completes without a result.
    virtual void RevokeAccess(std::function<void()> done) = 0;
};

/// An activity of the bridge that starts another screen for a result. Kept alive by the
/// bridge from its creation until it is finished.
class IProxyActivity {
public:
    virtual ~IProxyActivity() = default;
    /// The result code arrives when the started screen closes.
    virtual void StartForResult(const AndroidIntent& intent, std::function<void(int)> done) = 0;
    virtual void Finish() = 0;
};

struct LeaderboardIntentResult {
    PlatformResult result;
    AndroidIntent intent; // only when result.succeeded
};

class IAndroidBridge {
public:
    virtual ~IAndroidBridge() = default;

    // Google Play services
    /// 0 when the services are available; any other code says why not.
    virtual int IsGooglePlayServicesAvailable() = 0;
    /// Asks the user to install, update or enable the services.
    virtual void MakeGooglePlayServicesAvailable(std::function<void(bool succeeded)> done) = 0;

    // Google Sign-In
    virtual std::shared_ptr<ISignInClient> GetSignInClient(const GamesSignInOptions& options) = 0;
    /// The id of the last signed-in account, or none.
    virtual std::optional<std::string> LastSignedInAccount() = 0;

    // Play Games, for the last signed-in account
    /// Sets the view for the games service's own popups to the game's main activity.
    virtual void SetViewForPopupsToMainActivity() = 0;
    virtual void SetGravityForPopups(int gravity) = 0;
    virtual void SubmitScoreImmediate(const std::string& leaderboardId, std::int64_t score,
                                      const std::string& scoreTag, PlatformCompletion done) = 0;
    virtual void GetLeaderboardIntent(const std::string& leaderboardId,
                                      std::function<void(const LeaderboardIntentResult&)> done) = 0;
    virtual std::shared_ptr<IProxyActivity> NewProxyActivity() = 0;

    // Package manager and activities
    /// Whether the main activity's package manager has a launch intent for the package.
    virtual bool HasLaunchIntentForPackage(const std::string& packageName) = 0;
    /// Starts the intent from the game's main activity.
    virtual void StartActivity(const AndroidIntent& intent) = 0;
};

// ---- iOS ----------------------------------------------------------------------------------

/// What a Game Center view controller is set up with before it is shown.
struct GameCenterView {
    int viewState = 0;
    std::string leaderboardIdentifier;
    int timeScope = 0;
    friend bool operator==(const GameCenterView&, const GameCenterView&) = default;
};

/// A Game Center score to report.
struct GameCenterScore {
    std::string leaderboardIdentifier;
    std::int64_t value = 0;
    std::uint64_t context = 0;
    friend bool operator==(const GameCenterScore&, const GameCenterScore&) = default;
};

class IIosBridge {
public:
    virtual ~IIosBridge() = default;

    // Game Center
    virtual void AuthenticateLocalPlayer(PlatformCompletion done) = 0;
    /// Presents a view controller set up as given, without a completion.
    virtual void ShowGameCenterView(const GameCenterView& view) = 0;
    virtual void ReportScore(const GameCenterScore& score, PlatformCompletion done) = 0;

    // System
    /// True when an app is registered for the URL's scheme.
    virtual bool CanOpenUrl(const std::string& url) = 0;
    virtual void OpenUrl(const std::string& url) = 0;
    virtual int MajorSystemVersion() = 0;
    /// StoreKit's in-app review request; the system may or may not show its prompt.
    virtual void RequestReview() = 0;
};

// GameKit's values, as the Game Center view and score expect them.
inline constexpr int kGameCenterViewStateLeaderboards = 0; // GKGameCenterViewControllerState
inline constexpr int kLeaderboardTimeScopeAllTime = 2;     // GKLeaderboardTimeScope

// Android's Gravity values.
inline constexpr int kGravityTop = 48;
inline constexpr int kGravityCenterHorizontal = 1;

} // namespace td
