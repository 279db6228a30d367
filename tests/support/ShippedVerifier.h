#pragma once
// One round verifier of the shipped designer data for the tests that run a server, made once:
// loading a data version is the costly part.

#include "app/common/RoundCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace td::test {

inline const RoundVerifier& ShippedVerifier() {
    static RoundVerifier* verifier = [] {
        auto* v = new RoundVerifier(TILEDRIFT_VERSION);
        std::string hash;
        if (auto error = v->AddDataFolder(TILEDRIFT_ASSETS, hash)) ADD_FAILURE() << *error;
        return v;
    }();
    return *verifier;
}

} // namespace td::test
