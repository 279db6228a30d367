#pragma once
// Games services: signs the player in to Google Play Games (Android) or Game Center (iOS),
// submits the stored best score to the game's leaderboard and shows that leaderboard. Where
// neither is (the desktop, the browser), the game's own leaderboard server takes their place
// when the build names one.

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "services/sdk/NativeBridges.h"

#include <functional>
#include <string>

namespace td {

class LeaderboardScreen;

/// Reaches the games service through SdkBridges::android or SdkBridges::ios; on any other
/// platform through SdkBridges::leaderboard, whose table the leaderboard screen shows. A
/// platform without its bridge does nothing here. Every call
/// and every completion runs on the main thread. Completions that arrive after the component
/// is gone are dropped. Lives as long as its object.
class PlatformManager : public ComponentOf<PlatformManager> {
public:
    static constexpr const char* kTypeName = "PlatformManager";

    /// Designer data: the screen that shows the game's own leaderboard; none leaves it unshown.
    Weak<LeaderboardScreen> leaderboardScreen;

    /// success is always called with true, error with false; either may be empty.
    using ConnectCallback = std::function<void(bool)>;

    /// Signs in, reporting through the callbacks of this call. Calls made while another is
    /// still waiting for the platform run chains of their own.
    void Connect(ConnectCallback success, ConnectCallback error);
    /// Android: revokes the game's access to the account, then calls back. iOS: calls back at
    /// once and stays signed in.
    void Disconnect(std::function<void()> callback);
    /// Shows the leaderboard, signing in first when needed.
    void OpenLeaderBoard();
    /// Sends the stored best score ("HighScore") to the leaderboard when signed in.
    void SubmitScore();

    static constexpr int kPopupGravity = kGravityTop | kGravityCenterHorizontal;
    static constexpr const char* kScoreTag = "Tag";

protected:
    void Awake() override;
    void Start() override;

private:
    bool OnAndroid() const;
    bool OnIos() const;
    /// The game's own leaderboard server: no phone, and a bridge to it.
    bool OnOwnServer() const;
    bool IsConnected() const;
    void ConnectFrom(ConnectCallback success, ConnectCallback error, bool servicesMadeAvailable);
    void ConnectAndroid(ConnectCallback success, ConnectCallback error, bool servicesMadeAvailable);
    void ConnectIos(ConnectCallback success, ConnectCallback error);
    void SignedIn(const ConnectCallback& success);
    void ShowLeaderboard();
    void ShowLeaderboardAndroid(const std::string& id);
    void ShowLeaderboardIOS(const std::string& id);
    void Write(LogLevel level, const std::string& text) const;

    bool connected = false;
    /// The leaderboard's identifier, a setting of the build; constant once awake.
    std::string LEADERBOARDID;
};

} // namespace td
