// Self-update: the state pages see through EtatMaj, and the ringing record that makes an
// installation wait during a call. Registered by the program at start-up in this initial
// form (no update known, nothing downloaded); the update module fills it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "plateforme/verrou.hpp"

namespace zizuze::maj {

enum class PhaseMaj { inactif, a_jour, disponible, telechargement, prete, erreur };
enum class ErreurMaj { reseau, signature, installation };

// What the update service offered: version, notes, download address, signature text
// (base64 of a minisign file) and the answer's raw JSON text.
struct MiseAJour {
    std::string version;
    std::string notes;
    std::string adresse;
    std::string signature;
    std::string brut;
};

struct DonneesMaj {
    std::optional<std::uint64_t> taille;
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> derniere_verif;
    std::optional<std::uint64_t> prochain_essai;
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<MiseAJour> mise_a_jour;
    std::optional<std::pair<std::string, std::string>> refusee; // version, signature
    std::uint64_t recu = 0;
    bool verification = false;
    bool telechargement = false;
    bool installation = false;
    bool installation_faite = false;
    bool installee = false;
    std::optional<ErreurMaj> erreur;
    PhaseMaj phase = PhaseMaj::inactif;
};

struct Maj {
    plateforme::Verrou<DonneesMaj> donnees;
    // Held while the installed tree is being replaced: quitting waits for it.
    std::mutex remplacement;
    // The installed tree and the program's name in it, taken at start (before any swap).
    plateforme::Verrou<std::optional<std::filesystem::path>> programme;
};

// When the current ringing of a call started (monotonic clock); empty when none.
inline plateforme::Verrou<std::optional<std::chrono::steady_clock::time_point>>& sonnerie_depuis()
{
    static plateforme::Verrou<std::optional<std::chrono::steady_clock::time_point>> v;
    return v;
}

inline const char* texte_phase(PhaseMaj p)
{
    switch (p) {
    case PhaseMaj::inactif: return "inactif";
    case PhaseMaj::a_jour: return "a-jour";
    case PhaseMaj::disponible: return "disponible";
    case PhaseMaj::telechargement: return "telechargement";
    case PhaseMaj::prete: return "prete";
    case PhaseMaj::erreur: break;
    }
    return "erreur";
}

inline const char* texte_erreur(ErreurMaj e)
{
    switch (e) {
    case ErreurMaj::reseau: return "reseau";
    case ErreurMaj::signature: return "signature";
    case ErreurMaj::installation: break;
    }
    return "installation";
}

} // namespace zizuze::maj
