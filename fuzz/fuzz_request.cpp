// Fuzz target: what a leaderboard request carries. Whatever the bytes, the body's reading, the
// ticket's check, the name rule and the recording's reading, input checks and replay return an
// answer and never crash; a ticket the key did not sign is never taken.

#include "fuzz/FuzzData.h"

#include "app/common/RoundCheck.h"
#include "app/server/Server.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static td::RoundVerifier* verifier = [] {
        auto* v = new td::RoundVerifier("0.1.0");
        std::string hash;
        if (v->AddDataFolder(TILEDRIFT_ASSETS, hash)) std::abort();
        return v;
    }();
    static const std::string key(40, 'k');
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    nlohmann::json body = nlohmann::json::parse(bytes, nullptr, false);
    if (!body.is_object()) return 0;
    if (auto name = body.find("name"); name != body.end() && name->is_string())
        (void)td::server::NameProblem(*name);
    if (auto ticket = body.find("ticket"); ticket != body.end() && ticket->is_string()) {
        std::string problem;
        if (td::server::ReadTicket(*ticket, key, problem)) std::abort(); // nobody signed it
    }
    if (auto text = body.find("recording"); text != body.end() && text->is_string()) {
        td::Recording round;
        if (td::ParseRecording(text->get<std::string>(), round)) return 0;
        if (round.frames.size() > 300) round.frames.resize(300);
        round.version = "0.1.0";
        round.dataHash = verifier->DataHashes().front();
        td::RoundVerdict verdict = verifier->Verify(round, round.seed);
        if (verdict.score.has_value() == !verdict.refusal.empty()) std::abort();
    }
    return 0;
}
