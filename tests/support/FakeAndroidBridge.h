/*
 * Stands in for the Android platform calls by turning each request into a text line in one journal
 * and taking its reply from fields the test sets. Immediate questions are answered on the spot,
 * while those with a completion go to a ScriptedCall, which posts the next scripted outcome or
 * holds the call until the test answers it. Sign-in clients and proxy activities keep no script of
 * their own: they write to the bridge's journal and draw on its scripts, so the order of calls
 * across objects can be checked in one place.
 */
#pragma once
// A scripted Android bridge: one journal of calls, scripted answers delivered through the
// main-thread queue, and an account that sign-ins and revoking change as a device would.

#include "services/sdk/NativeBridges.h"
#include "support/FakeScript.h"

#include <string>
#include <vector>

namespace td::test {

class FakeAndroidBridge : public IAndroidBridge {
public:
    explicit FakeAndroidBridge(MainThreadQueue& queue)
        : makeAvailable(queue), silentSignIn(queue), signIn(queue), revokeAccess(queue),
          submitScore(queue), leaderboardIntent(queue), activityResult(queue) {
        // The account changes just before the completion runs, so a completion that asks
        // LastSignedInAccount already sees the new state. A failed sign-in leaves the account as
        // it was. These hooks and the posted answers hold pointers into this object, so it must
        // stay alive and in place until the queue has run them.
        auto signsIn = [this](const PlatformResult& r) {
            if (r.succeeded) account = "player@example.com";
        };
        silentSignIn.beforeAnswer = signsIn;
        signIn.beforeAnswer = signsIn;
        revokeAccess.beforeAnswer = [this](const Done&) { account.reset(); };
    }

    int IsGooglePlayServicesAvailable() override {
        calls.push_back("IsGooglePlayServicesAvailable");
        // With {1, 0} the first check returns 1 and later ones 0, because the last code is never
        // erased. The list must not be empty, since front() needs an element.
        int code = availability.front();
        if (availability.size() > 1) availability.erase(availability.begin());
        return code;
    }
    void MakeGooglePlayServicesAvailable(std::function<void(bool)> done) override {
        calls.push_back("MakeGooglePlayServicesAvailable");
        // Answering true does not touch availability; a test that expects the next check to differ
        // scripts that code too.
        makeAvailable.Call([done](const bool& ok) { done(ok); });
    }
    std::shared_ptr<ISignInClient> GetSignInClient(const GamesSignInOptions& options) override {
        // Asking for both gives "DEFAULT_GAMES_SIGN_IN + id, profile" in the journal; asking for
        // neither leaves out the " + " part.
        std::string requested = options.requestId && options.requestProfile ? "id, profile"
                                : options.requestId                         ? "id"
                                : options.requestProfile                    ? "profile"
                                                                            : "";
        calls.push_back("GetSignInClient(DEFAULT_GAMES_SIGN_IN" +
                        (requested.empty() ? "" : " + " + requested) + ")");
        return std::make_shared<Client>(*this);
    }
    // Not journaled, so tests comparing the whole journal see no line for this query.
    std::optional<std::string> LastSignedInAccount() override { return account; }
    void SetViewForPopupsToMainActivity() override {
        calls.push_back("SetViewForPopupsToMainActivity");
    }
    void SetGravityForPopups(int gravity) override {
        calls.push_back("SetGravityForPopups " + std::to_string(gravity));
    }
    void SubmitScoreImmediate(const std::string& leaderboardId, std::int64_t score,
                              const std::string& scoreTag, PlatformCompletion done) override {
        calls.push_back("SubmitScoreImmediate " + leaderboardId + " " + std::to_string(score) +
                        " " + scoreTag);
        submitScore.Call(std::move(done));
    }
    void GetLeaderboardIntent(const std::string& leaderboardId,
                              std::function<void(const LeaderboardIntentResult&)> done) override {
        calls.push_back("GetLeaderboardIntent " + leaderboardId);
        leaderboardIntent.Call(std::move(done));
    }
    std::shared_ptr<IProxyActivity> NewProxyActivity() override {
        // The number is taken before the push and the journal reads the size after it, so both
        // give #1 for the first proxy.
        proxies.push_back(std::make_shared<Proxy>(*this, int(proxies.size()) + 1));
        calls.push_back("NewProxyActivity -> #" + std::to_string(proxies.size()));
        return proxies.back();
    }
    bool HasLaunchIntentForPackage(const std::string& packageName) override {
        calls.push_back("HasLaunchIntentForPackage " + packageName);
        for (auto& p : installedPackages)
            if (p == packageName) return true;
        return false;
    }
    void StartActivity(const AndroidIntent& intent) override {
        calls.push_back("StartActivity " + intent.action + " " + intent.uri);
    }

    /// Answers of the availability check, one per call; the last one repeats.
    std::vector<int> availability{0};
    std::optional<std::string> account;
    std::vector<std::string> installedPackages;

    ScriptedCall<bool> makeAvailable;
    ScriptedCall<PlatformResult> silentSignIn, signIn;
    ScriptedCall<Done> revokeAccess;
    ScriptedCall<PlatformResult> submitScore;
    ScriptedCall<LeaderboardIntentResult> leaderboardIntent;
    ScriptedCall<int> activityResult;

    std::vector<std::string> calls;

private:
    // Holds only a reference, so every client shares the bridge's outcomes and must not be used
    // after the bridge is gone.
    class Client : public ISignInClient {
    public:
        explicit Client(FakeAndroidBridge& bridge) : bridge_(bridge) {}
        void SilentSignIn(PlatformCompletion done) override {
            bridge_.calls.push_back("SilentSignIn");
            bridge_.silentSignIn.Call(std::move(done));
        }
        void SignIn(PlatformCompletion done) override {
            bridge_.calls.push_back("SignIn");
            bridge_.signIn.Call(std::move(done));
        }
        void RevokeAccess(std::function<void()> done) override {
            bridge_.calls.push_back("RevokeAccess");
            // The empty Done value exists only to fit ScriptedCall and is dropped here; by then
            // the hook has cleared the account.
            bridge_.revokeAccess.Call([done](const Done&) { done(); });
        }

    private:
        FakeAndroidBridge& bridge_;
    };

    class Proxy : public IProxyActivity {
    public:
        Proxy(FakeAndroidBridge& bridge, int number) : bridge_(bridge), number_(number) {}
        void StartForResult(const AndroidIntent& intent, std::function<void(int)> done) override {
            bridge_.calls.push_back("#" + std::to_string(number_) + " StartForResult " +
                                    intent.action + " " + intent.uri);
            // The result code comes from activityResult, shared by all proxies: waiting calls are
            // answered oldest first, whichever proxy made them.
            bridge_.activityResult.Call([done](const int& code) { done(code); });
        }
        void Finish() override {
            bridge_.calls.push_back("#" + std::to_string(number_) + " Finish");
        }

    private:
        FakeAndroidBridge& bridge_;
        int number_;
    };

public:
    // Declared after Proxy because a member's type must be known by then. Keeping the proxies here
    // lets a test reach one after the game has let go of it.
    std::vector<std::shared_ptr<Proxy>> proxies;
};

} // namespace td::test
