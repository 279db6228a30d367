/*
 * Each public call chooses one of three services, the Android bridge, the iOS bridge or the game's
 * own leaderboard server, and does nothing where none is present. Signing in runs from Connect
 * through ConnectFrom to the chosen service. On the phones the completions record success in
 * `connected`, which IsConnected reads before a score is sent or the leaderboard shown; the own
 * server's bridge keeps that state itself. Awake fetches the leaderboard identifier that the phone
 * calls pass on. Phone completions hold the component weakly and test it before they touch its
 * members.
 */
#include "services/PlatformManager.h"

#include "engine/core/Preferences.h"
#include "services/LeaderboardScreen.h"
#include "services/sdk/LeaderboardBridge.h"
#include "services/sdk/ServiceConfig.h"

namespace td {

namespace {
const char* const kHighScorePreference = "HighScore";
constexpr std::uint64_t kScoreContext = 1;

// Calling an empty std::function throws, so connect callbacks are run through this test.
void Call(const PlatformManager::ConnectCallback& callback, bool value) {
    if (callback) callback(value);
}
} // namespace

void PlatformManager::Awake() {
    LEADERBOARDID = ServiceConfigOf(GetServices()).leaderboardId;
}

void PlatformManager::Start() {
    // No callbacks: the outcome shows only in IsConnected and the log. On Android a failed silent
    // attempt goes on to the interactive one, so the player may be asked to sign in right at the
    // start.
    Connect(nullptr, nullptr);
}

// True means that both the platform and the bridge are there, so code behind this test
// dereferences the bridge without another check. The same holds for OnIos and OnOwnServer.
bool PlatformManager::OnAndroid() const {
    return GetServices().platform == RuntimePlatform::Android && BridgesOf(GetServices()).android;
}

bool PlatformManager::OnIos() const {
    return GetServices().platform == RuntimePlatform::IPhone && BridgesOf(GetServices()).ios;
}

bool PlatformManager::OnOwnServer() const {
    return GetServices().platform == RuntimePlatform::Other && BridgesOf(GetServices()).leaderboard;
}

void PlatformManager::Write(LogLevel level, const std::string& text) const {
    GetServices().log->Write(level, text);
}

bool PlatformManager::IsConnected() const {
    // An account removed outside the game counts as signed out.
    if (OnAndroid())
        return connected && BridgesOf(GetServices()).android->LastSignedInAccount().has_value();
    if (OnIos()) return connected;
    // `connected` stays false on this path, as only the phone completions set it; ConnectFrom
    // therefore asks the server anew on each call.
    if (OnOwnServer()) return BridgesOf(GetServices()).leaderboard->IsConnected();
    return false;
}

void PlatformManager::Connect(ConnectCallback success, ConnectCallback error) {
    ConnectFrom(std::move(success), std::move(error), false);
}

// servicesMadeAvailable is true only when ConnectAndroid comes back here after the platform
// reported the Play services made available.
void PlatformManager::ConnectFrom(ConnectCallback success, ConnectCallback error,
                                  bool servicesMadeAvailable) {
    if (connected) {
        // Trusting the flag alone would leave a player whose account was removed outside the
        // game unable ever to sign in again; such a player signs in afresh.
        if (!OnAndroid() || IsConnected()) {
            Call(success, true);
            return;
        }
        // Cleared before the new attempt, so that if it fails the player does not still count as
        // signed in.
        connected = false;
    }
    if (OnAndroid())
        ConnectAndroid(std::move(success), std::move(error), servicesMadeAvailable);
    else if (OnIos())
        ConnectIos(std::move(success), std::move(error));
    else if (OnOwnServer())
        BridgesOf(GetServices()).leaderboard->Connect([success, error](bool reached) {
            // The one answer picks the callback and is its argument too: success gets true, error
            // gets false.
            Call(reached ? success : error, reached);
        });
}

// Goes through up to three steps, each waiting for the platform: making the Play services
// available, a silent sign-in, then an interactive one. A later step runs only when the earlier
// one leaves it necessary, and just the last failure reaches the error callback.
void PlatformManager::ConnectAndroid(ConnectCallback success, ConnectCallback error,
                                     bool servicesMadeAvailable) {
    IAndroidBridge& android = *BridgesOf(GetServices()).android;
    Weak<PlatformManager> self(this);
    if (android.IsGooglePlayServicesAvailable() != 0) {
        // The services are made available once per call; asking again after a reported
        // success that changed nothing would prompt the player without end.
        if (servicesMadeAvailable) {
            Write(LogLevel::Error, "Google Api not available");
            Call(error, false);
            return;
        }
        Write(LogLevel::Warning, "Google Api not avaliable on current device, trying to resolve");
        android.MakeGooglePlayServicesAvailable([self, success, error](bool succeeded) {
            if (!self) return;
            if (succeeded) {
                // Starts over rather than signing in at once, so availability is checked again. If
                // the services are still unavailable, the true passed here leads to the error
                // branch above instead of a second prompt.
                self->ConnectFrom(success, error, true);
                return;
            }
            self->Write(LogLevel::Error, "Google Api not available");
            Call(error, false);
        });
        return;
    }
    auto client = android.GetSignInClient({.requestId = true, .requestProfile = true});
    // The completion keeps its own copy of client, because the interactive attempt needs it after
    // this function has returned.
    client->SilentSignIn([self, client, success, error](const PlatformResult& silent) {
        if (!self) return;
        if (silent.succeeded) {
            self->SignedIn(success);
            return;
        }
        self->Write(LogLevel::Warning, "SignInSilent failed: " + silent.error.FullText());
        client->SignIn([self, success, error](const PlatformResult& interactive) {
            if (!self) return;
            if (interactive.succeeded) {
                self->SignedIn(success);
                return;
            }
            Call(error, false);
            // The error callback may have destroyed this component, so the handle is tested a
            // second time before logging through it.
            if (self)
                self->Write(LogLevel::Error, "SignIn failed: " + interactive.error.FullText());
        });
    });
}

void PlatformManager::SignedIn(const ConnectCallback& success) {
    // Set before the callback runs, so that a callback which asks IsConnected or connects again
    // finds the player signed in. The popup settings also come first, so they are in place for
    // whatever the callback opens.
    connected = true;
    IAndroidBridge& android = *BridgesOf(GetServices()).android;
    android.SetViewForPopupsToMainActivity();
    android.SetGravityForPopups(kPopupGravity);
    Call(success, true);
}

void PlatformManager::ConnectIos(ConnectCallback success, ConnectCallback error) {
    Weak<PlatformManager> self(this);
    BridgesOf(GetServices())
        .ios->AuthenticateLocalPlayer([self, success, error](const PlatformResult& r) {
            // A late answer ends here without running either callback; the caller hears nothing
            // once the component is gone.
            if (!self) return;
            if (r.succeeded) {
                self->connected = true;
                Call(success, true);
                return;
            }
            self->Write(LogLevel::Error,
                        "Authenticate is failed! Error with code: " + std::to_string(r.error.code) +
                            " and description: " + r.error.message);
            Call(error, false);
        });
}

void PlatformManager::Disconnect(std::function<void()> callback) {
    if (OnAndroid()) {
        IAndroidBridge& android = *BridgesOf(GetServices()).android;
        if (!android.LastSignedInAccount()) {
            // Nothing to revoke: the player is signed out already, and a caller waiting for
            // the callback must not wait for ever.
            connected = false;
            if (callback) callback();
            return;
        }
        Weak<PlatformManager> self(this);
        auto client = android.GetSignInClient({.requestId = false, .requestProfile = false});
        // The flag falls only when the platform calls back; until then `connected` stays true. It
        // is cleared before the caller's callback, which may therefore call Connect and start a
        // fresh sign-in.
        client->RevokeAccess([self, callback] {
            if (!self) return;
            self->connected = false;
            if (callback) callback();
        });
    } else if (OnIos()) {
        if (callback) callback();
    }
}

void PlatformManager::OpenLeaderBoard() {
    // The screen itself says "offline" when the server cannot be reached, and signs in again
    // each time it asks for the tables.
    if (OnOwnServer()) {
        ShowLeaderboard();
        return;
    }
    if (IsConnected()) {
        ShowLeaderboard();
        return;
    }
    // Signing in takes time, so the leaderboard is opened from the success callback and not after
    // Connect returns. A failed sign-in is only logged.
    Weak<PlatformManager> self(this);
    Connect(
        [self](bool) {
            if (self) self->ShowLeaderboard();
        },
        [self](bool) {
            if (self) self->Write(LogLevel::Error, "Failed to connect from Leaderboards");
        });
}

// Does not check the sign-in itself: OpenLeaderBoard settles that first on the phones.
void PlatformManager::ShowLeaderboard() {
    if (OnAndroid())
        ShowLeaderboardAndroid(LEADERBOARDID);
    else if (OnIos())
        ShowLeaderboardIOS(LEADERBOARDID);
    else if (OnOwnServer() && leaderboardScreen)
        leaderboardScreen->Open();
}

void PlatformManager::ShowLeaderboardAndroid(const std::string& id) {
    Weak<PlatformManager> self(this);
    BridgesOf(GetServices())
        .android->GetLeaderboardIntent(id, [self](const LeaderboardIntentResult& r) {
            if (!self) return;
            if (!r.result.succeeded) {
                self->Write(LogLevel::Error,
                            "Failed to Get leaderboards Intent " + r.result.error.FullText());
                return;
            }
            std::shared_ptr<IProxyActivity> proxy =
                BridgesOf(self->GetServices()).android->NewProxyActivity();
            // The proxy may store this callback, and a shared pointer inside it would then keep
            // the proxy alive for ever. If the proxy is gone by the time the result comes, there
            // is nothing to finish. The result code is not used.
            std::weak_ptr<IProxyActivity> weakProxy = proxy;
            proxy->StartForResult(r.intent, [weakProxy](int) {
                if (auto activity = weakProxy.lock()) activity->Finish();
            });
        });
}

void PlatformManager::ShowLeaderboardIOS(const std::string& id) {
    BridgesOf(GetServices())
        .ios->ShowGameCenterView({.viewState = kGameCenterViewStateLeaderboards,
                                  .leaderboardIdentifier = id,
                                  .timeScope = kLeaderboardTimeScopeAllTime});
}

void PlatformManager::SubmitScore() {
    if (OnOwnServer()) {
        // The bridge sends the best round when it was ranked: one played offline, or before
        // the sign-in, counts for the stored best only; and what fails for the network waits.
        BridgesOf(GetServices())
            .leaderboard->SubmitBest(GetServices().prefs->GetInt(kHighScorePreference));
        return;
    }
    // Does not start a sign-in. The best score stays in the preferences, so a later call made
    // while signed in sends it.
    if (!IsConnected()) return;
    std::int64_t best = GetServices().prefs->GetInt(kHighScorePreference);
    Weak<PlatformManager> self(this);
    if (OnAndroid()) {
        BridgesOf(GetServices())
            .android->SubmitScoreImmediate(
                LEADERBOARDID, best, kScoreTag, [self](const PlatformResult& r) {
                    if (self && !r.succeeded)
                        self->Write(LogLevel::Error,
                                    "Failed to Submit Score Immediate " + r.error.FullText());
                });
    } else {
        // Only iOS can get here: the own server returned above, and IsConnected is false where no
        // service is present.
        BridgesOf(GetServices())
            .ios->ReportScore(
                {.leaderboardIdentifier = LEADERBOARDID, .value = best, .context = kScoreContext},
                [self](const PlatformResult& r) {
                    if (!self) return;
                    if (r.succeeded)
                        self->Write(LogLevel::Info, "Score Report Success");
                    else
                        self->Write(LogLevel::Error,
                                    "Score Report failed! Code: " + std::to_string(r.error.code) +
                                        " Message: " + r.error.message);
                });
    }
}

} // namespace td
