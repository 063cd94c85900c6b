// The user's TMDB key (forms, cleaning, the secret store item, hiding in texts) and one TMDB
// API request with the process-wide pacing and the server's request to wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::mediatheque {

// The secret store item of the key (written and removed by the library's commands).
inline constexpr const char* tmdb_trousseau_service = "ruzevi-rodu";
inline constexpr const char* tmdb_trousseau_compte = "cle";

inline constexpr const char* tmdb_base_api = "https://api.themoviedb.org/3";

struct ErreurTmdb {
    enum class Genre { Refusee, Attendre, Texte };
    Genre genre = Genre::Texte;
    std::uint64_t secondes = 0; // Attendre: 1 to 60
    std::string texte;          // Texte

    static ErreurTmdb refusee() { return {Genre::Refusee, 0, {}}; }
    static ErreurTmdb attendre(std::uint64_t s) { return {Genre::Attendre, s, {}}; }
    static ErreurTmdb erreur(std::string t) { return {Genre::Texte, 0, std::move(t)}; }
    bool operator==(const ErreurTmdb&) const = default;
};

// TMDB answered 404.
struct TmdbIntrouvable {
    bool operator==(const TmdbIntrouvable&) const = default;
};

// The JSON of a 200 answer, not found, or the failure.
using ReponseTmdb = std::variant<nlohmann::json, TmdbIntrouvable, ErreurTmdb>;

using ParametresTmdb = std::vector<std::pair<std::string, std::string>>;

bool tmdb_cle_valide(std::string_view cle);
std::string tmdb_cle_nettoyer(std::string_view colle);

// Ok(none) when no key is stored; "Trousseau : …" when the store is unavailable; "clé abîmée"
// when the stored bytes are not UTF-8. The text is returned exactly as stored.
std::expected<std::optional<std::string>, std::string> tmdb_cle_lire_trousseau();

// Every occurrence of a key of 8 bytes or more becomes "***".
std::string masquer_cle(std::string_view texte, std::string_view cle);

ReponseTmdb tmdb_requete(const std::string& cle, std::string_view chemin, const ParametresTmdb& parametres);
// Waits once when TMDB answers 429, then asks again and returns that answer whatever it is.
// With `arret`, the wait ends as soon as it is set and the 429 answer is returned as it is.
ReponseTmdb tmdb_requete_attendre(const std::string& cle, std::string_view chemin, const ParametresTmdb& parametres,
                                  const std::atomic<bool>* arret = nullptr);
std::string tmdb_erreur_texte(const ErreurTmdb& erreur);

// {"ok": true} or {"ok": false, "raison": "absente" | "forme" | "refusee" | "reseau"}.
// Only the library's data folder is read from its context: the stored key is looked up only
// when the library has one.
nlohmann::json tmdb_verifier_cle(const std::optional<std::filesystem::path>& dossier_donnees,
                                 const std::optional<std::string>& cle);

// The clock and sleeper of the pacing and of the 429 wait (tests put a virtual one).
struct HorlogeTmdb {
    std::function<std::chrono::steady_clock::time_point()> maintenant;
    std::function<void(std::chrono::nanoseconds)> dormir;
};
void tmdb_essai_horloge(std::optional<HorlogeTmdb> horloge);
void tmdb_essai_cadence_vider();

} // namespace zizuze::mediatheque
