// The dictation bridge: recordings queued for a page of the program, which takes them,
// transcribes them and answers by id. Shared with the page commands of the LAN server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>


namespace zizuze::mediatheque::dictee {

struct TravailDictee {
    std::string id;
    std::vector<std::uint8_t> audio; // a copy of the recording
    std::optional<std::string> langue;
};

using ReponseDictee = std::expected<std::string, std::string>;

struct DonneesPont {
    std::optional<std::chrono::steady_clock::time_point> derniere_attente;
    std::uint64_t compteur = 0;
    std::deque<TravailDictee> travaux;
    std::map<std::string, std::promise<ReponseDictee>> attentes;
};

struct PontDictee {
    std::mutex verrou;
    std::condition_variable reveil; // a new job wakes every waiting page
    DonneesPont donnees;
    bool empoisonne = false; // a holder failed half-way: the bridge is no longer trusted
};

PontDictee& pont_dictee();

// Hands the recording to the page and waits for its answer (at most `delai`).
ReponseDictee pont_transcrire(std::span<const std::uint8_t> wav, const std::optional<std::string>& langue,
                              std::chrono::milliseconds delai = std::chrono::seconds(20));

} // namespace zizuze::mediatheque::dictee
