#include "soak/Soak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace td::test {
namespace {

std::uint64_t FromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

/// Every run plays games it has not played before, from a number it prints, unless
/// TILEDRIFT_SOAK_FIRST gives one: that replays a run, or (with TILEDRIFT_SOAK_GAMES=1) one game.
std::uint64_t FirstGame() {
    if (const char* text = std::getenv("TILEDRIFT_SOAK_FIRST"); text && *text)
        return std::strtoull(text, nullptr, 10);
    // Below 10^12, so that every game's seed stays a number the runner's --seed takes.
    std::random_device device;
    return ((std::uint64_t(device()) << 32) | device()) % 1'000'000'000'000;
}

/// 3,200 rounds of random play (800 under the sanitizers) in four shares that run side by side.
/// tools/soak.sh runs as many as one likes through TILEDRIFT_SOAK_GAMES (games a share) and
/// TILEDRIFT_SOAK_FIRST (the first game's number), and collects the figures written to
/// TILEDRIFT_SOAK_REPORT.
class Soak : public ::testing::TestWithParam<int> {};

// The sanitizer builds play a quarter as many: a debug build under them is some thirty times
// slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kGamesAShare = 10;
#else
constexpr std::uint64_t kGamesAShare = 40;
#endif

TEST_P(Soak, RandomPlayKeepsEveryInvariantAfterEveryFrame) {
    soak::Options options;
    options.games = FromEnvironment("TILEDRIFT_SOAK_GAMES", kGamesAShare);
    const std::uint64_t first = FirstGame();
    options.firstGame = first + std::uint64_t(GetParam()) * options.games;
    options.roundsPerGame = 20;
    std::cout << "soak: games " << options.firstGame << " to "
              << options.firstGame + options.games - 1 << "; TILEDRIFT_SOAK_FIRST=" << first
              << " plays them again\n";
    RecordProperty("firstGame", std::to_string(options.firstGame));
    soak::Result result = soak::Run(options);
    for (auto& failure : result.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(result.rounds, result.games * std::uint64_t(options.roundsPerGame));
    if (const char* report = std::getenv("TILEDRIFT_SOAK_REPORT"))
        std::ofstream(std::string(report) + "." + std::to_string(GetParam()))
            << "games " << result.games << "\nrounds " << result.rounds << "\nframes "
            << result.frames << "\ntaps " << result.taps << "\nvideos " << result.videosWatched
            << "\nvideosnooffer " << result.videosWithNoOffer << "\nfailures "
            << result.failures.size() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shares, Soak, ::testing::Range(0, 4));

} // namespace
} // namespace td::test
