// The phone request processor: the envelope {"t": kind, "session": id, ...} the site page
// relays through monpc_demande, its argument rules and the table of kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc {

using ResultatDemande = ResultatMonPc<nlohmann::json>;

// What a pairing request says of the phone; nothing of it is checked.
struct DemandeAppairage {
    std::string nom;         // the name the phone gives ("Téléphone" when it gives none)
    bool nom_donne = false;
    std::string identifiant; // the phone identifier built from "tel"
};

struct ServicesDemande {
    // The user's own yes, asked natively and describing the phone, before any pairing.
    std::function<bool(const DemandeAppairage&)> confirmer_appairage;
    // Runs a heavy request (folder walks) away from the request's thread and waits for it.
    std::function<ResultatDemande(std::function<ResultatDemande()>)> lourd;
};

ResultatDemande traiter_demande_telephone(MonPc& m, const nlohmann::json& demande, const ServicesDemande& services);

// The argument rules: a text when the value is a JSON string, else empty; a boolean, else the
// key's default; a whole number is coquille::champ_entier_positif (0 for anything else).
std::string texte_demande(const nlohmann::json& demande, std::string_view cle);
bool booleen_demande(const nlohmann::json& demande, std::string_view cle, bool defaut);

namespace detail {
ResultatDemande demande_ouvrir(MonPc& m, const nlohmann::json& d, const ServicesDemande& services);
ResultatDemande demande_fermer(MonPc& m, const std::string& session);
ResultatDemande demande_racine(MonPc& m, const std::string& session, const ServicesDemande& services);
ResultatDemande demande_lister(MonPc& m, const std::string& session, const nlohmann::json& d,
                               const ServicesDemande& services);
ResultatDemande demande_infos(MonPc& m, const std::string& session, const nlohmann::json& d);

// Phone identifier and display name as "ouvrir" builds them.
std::string identifiant_telephone(std::string_view tel);
std::string nom_telephone(std::string_view nom);
} // namespace detail

} // namespace zizuze::mon_pc
