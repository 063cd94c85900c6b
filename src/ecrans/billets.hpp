// The ticket keys shared between Ecrans and the running server, each behind its own lock
// so that request handlers never take the state's lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "plateforme/verrou.hpp"

namespace zizuze::ecrans {

struct CleBillets {
    std::array<std::uint8_t, 32> octets{};
    std::int64_t jusqu_a = 0; // previous key only: wall-clock second until which it is accepted
};

class DetenteurCleBillets {
public:
    // A poisoned holder is taken over: the key is a plain value, never half-written.
    std::optional<CleBillets> lire()
    {
        auto g = verrou_.reprendre([] {});
        return *g;
    }
    void ecrire(std::optional<CleBillets> cle)
    {
        auto g = verrou_.reprendre([] {});
        *g = cle;
    }

private:
    plateforme::Verrou<std::optional<CleBillets>> verrou_;
};

} // namespace zizuze::ecrans
