// The calendar vault: every account of every site user, tokens included, as one JSON text
// in one secret-store item (service "zizuze-agenda", account "comptes"). Nothing is cached:
// each command reads the item again.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "agenda/etat.hpp"

namespace zizuze::agenda {

struct Compte {
    std::string utilisateur;
    std::string id;
    std::string fournisseur; // "google", "microsoft" or "ics"
    std::string libelle;
    std::string acces;
    std::optional<std::string> renouvellement;
    std::uint64_t expire_a = 0;
    std::optional<std::string> url_ics;
};

inline constexpr const char* SERVICE_COFFRE = "zizuze-agenda";
inline constexpr const char* COMPTE_COFFRE = "comptes";
inline constexpr std::size_t COMPTES_PAR_UTILISATEUR = 20;

// The stored form, without white space, keys in the fixed order.
std::string coffre_en_texte(const std::vector<Compte>& comptes);
// The stored form read back; "coffre_illisible" for anything but a valid vault.
std::expected<std::vector<Compte>, std::string> coffre_depuis_texte(std::string_view texte);

std::expected<std::vector<Compte>, std::string> agenda_lire_coffre();
std::expected<void, std::string> agenda_ecrire_coffre(const std::vector<Compte>& comptes);

// One change under the vault rules: lock, read, drop the accounts without owner, change,
// write. A change that fails writes nothing and its error is the answer.
std::expected<void, std::string> changer_coffre(
    EtatAgenda& etat, const std::function<std::expected<void, std::string>(std::vector<Compte>&)>& changement);

// Adds (or replaces, moving it last) an account, at most 20 per user.
std::expected<void, std::string> ajouter_compte(EtatAgenda& etat, const Compte& compte);

// What a page sees of an account: "fournisseur", "id", "libelle".
nlohmann::json agenda_vue_compte(const Compte& compte);

std::expected<void, std::string> agenda_verifier_fenetre(std::string_view label);
std::expected<void, std::string> agenda_verifier_utilisateur(std::string_view utilisateur);
bool agenda_compte_id_valide(std::string_view id);

} // namespace zizuze::agenda
