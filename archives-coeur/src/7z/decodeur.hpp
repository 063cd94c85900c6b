// Decoding of one 7z folder: its coder graph built as a chain of readers over the pack
// streams, with the main output bounded to its declared size.
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/7z/modele.hpp"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zizuze::archives::sz {

// Keys derived from the password, kept per salt and cost: deriving is slow on purpose, and
// every folder of an archive usually shares one salt.
class CacheCles {
public:
    explicit CacheCles(std::optional<std::vector<std::uint8_t>> mdp) : mdp_(std::move(mdp)) {}
    bool a_mdp() const { return mdp_.has_value(); }
    const std::optional<std::vector<std::uint8_t>>& mdp() const { return mdp_; }
    ResultatSz<std::array<std::uint8_t, 32>> cle(unsigned puissance, std::span<const std::uint8_t> sel);

private:
    std::optional<std::vector<std::uint8_t>> mdp_;  // UTF-16LE
    std::map<std::pair<unsigned, std::vector<std::uint8_t>>, std::array<std::uint8_t, 32>> cles_;
};

// The main output of folder `indice` of `archive`, read from `flux` (absolute offsets).
// Reads fail with errors carried by vers_es; once failed, every later read fails the same.
ResultatSz<std::unique_ptr<Lecteur>> ouvrir_dossier(Flux& flux, const Archive& archive, std::size_t indice,
                                                    CacheCles& cles);

// Largest dictionary or model a coder may ask for.
inline constexpr std::uint64_t memoire_max_codeur = 1536ULL << 20;

} // namespace zizuze::archives::sz
