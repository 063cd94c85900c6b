// The separation record of the music state (Musique::travaux, behind its own lock): the PCM
// upload in progress, the running job, the last failure, the job's cancel flag and the
// models once loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "musique/commandes/erreurs_envoi.hpp"
#include "musique/etat.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/separation/inference.hpp"

namespace zizuze::musique {

struct EnvoiPcm {
    std::string id;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> octets;
};

struct ErreurSeparation {
    std::string id;
    std::string message;
};

struct TravauxMusique {
    std::optional<EnvoiPcm> envoi;
    std::optional<std::string> en_cours;
    float progres = 0;
    std::optional<ErreurSeparation> erreur;
    std::shared_ptr<std::atomic<bool>> annulation = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const separation::ModelesSeparation> modeles; // filled by the first job, kept
};
using EtatSeparation = TravauxMusique;

// Runs f on the record under its lock (made on first use); a poisoned lock answers its text.
template <class F>
auto avec_separation(Musique& etat, F&& f) -> std::expected<decltype(f(std::declval<EtatSeparation&>())), std::string>
{
    auto garde = musique_ia_verrou_texte(etat.travaux.verrouiller());
    if (!garde)
        return std::unexpected(garde.error());
    auto& g = *garde;
    if (!*g)
        *g = std::make_shared<TravauxMusique>();
    if constexpr (std::is_void_v<decltype(f(std::declval<EtatSeparation&>()))>) {
        f(**g);
        return {};
    } else {
        return f(**g);
    }
}

} // namespace zizuze::musique
