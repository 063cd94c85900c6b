// Cutting the request head out of a stream: the bytes before the first CR LF CR LF,
// within a deadline and a size cap.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "ecrans/http/flux.hpp"

namespace zizuze::ecrans {

inline constexpr std::size_t TETE_MAX = 16384;

struct TeteLue {
    std::string tete;  // before "\r\n\r\n"
    std::string reste; // what already came after it: the start of the body
};

// Bytes the TLS layer refused (a broken greeting, a handshake it would not make): the
// caller says it in its journal, where a flood of them is summed up.
struct RefusTls {
    std::string message;
};

// 408: deadline passed; 431: no end of head within 16,384 bytes; 0: closed or failed.
// The deadline is the stream's for the time of the call.
// `deja`: bytes of this head already received (after the previous request of a kept-alive
// connection).
std::variant<TeteLue, std::uint16_t, RefusTls> lire_entete_requete(Flux& flux, std::chrono::steady_clock::time_point echeance,
                                                         std::string deja = {});

} // namespace zizuze::ecrans
