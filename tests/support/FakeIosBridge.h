/*
 * Records requests to the iOS platform as journal lines and replies from values the test sets.
 * Authentication and score reports each have their own script, so answering one never releases a
 * call waiting on the other; the remaining calls finish at once.
 */
#pragma once
// A scripted iOS bridge: one journal of calls and scripted answers delivered through the
// main-thread queue.

#include "services/sdk/NativeBridges.h"
#include "support/FakeScript.h"

#include <string>
#include <vector>

namespace td::test {

class FakeIosBridge : public IIosBridge {
public:
    // Posted answers point back into these scripts, so the bridge must outlive the queue's pending
    // work.
    explicit FakeIosBridge(MainThreadQueue& queue) : authenticate(queue), reportScore(queue) {}

    void AuthenticateLocalPlayer(PlatformCompletion done) override {
        calls.push_back("AuthenticateLocalPlayer");
        authenticate.Call(std::move(done));
    }
    void ShowGameCenterView(const GameCenterView& view) override {
        calls.push_back("ShowGameCenterView state " + std::to_string(view.viewState) + " " +
                        view.leaderboardIdentifier + " scope " + std::to_string(view.timeScope));
    }
    void ReportScore(const GameCenterScore& score, PlatformCompletion done) override {
        calls.push_back("ReportScore " + score.leaderboardIdentifier + " " +
                        std::to_string(score.value) + " context " + std::to_string(score.context));
        reportScore.Call(std::move(done));
    }
    bool CanOpenUrl(const std::string& url) override {
        calls.push_back("CanOpenUrl " + url);
        // Whole strings are compared, so a listed address does not also allow others with the same
        // scheme.
        for (auto& u : openableUrls)
            if (u == url) return true;
        return false;
    }
    void OpenUrl(const std::string& url) override { calls.push_back("OpenUrl " + url); }
    // Leaves no journal line, unlike the other calls, so version checks do not disturb an expected
    // sequence.
    int MajorSystemVersion() override { return majorVersion; }
    void RequestReview() override { calls.push_back("RequestReview"); }

    std::vector<std::string> openableUrls;
    int majorVersion = 17;

    ScriptedCall<PlatformResult> authenticate, reportScore;

    std::vector<std::string> calls;
};

} // namespace td::test
