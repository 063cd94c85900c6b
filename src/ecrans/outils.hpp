// Small pure functions of the local server: byte ranges, media kinds, music-stream
// parameters, upload names, listing order, identifier lists, relay addresses.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::ecrans {

// ---- byte ranges ("range" header) ----
struct PlageOctets {
    std::uint64_t debut = 0;
    std::uint64_t fin = 0; // inclusive
};
struct PlageInvalide {};   // unsatisfiable: 416
struct SansPlage {};       // no usable range: the whole file
using ResultatPlage = std::variant<SansPlage, PlageOctets, PlageInvalide>;
ResultatPlage ecrans_plage(std::optional<std::string_view> valeur, std::uint64_t taille);

// "video", "image", "musique" by the extension, or none.
std::optional<std::string_view> categorie_par_extension(std::string_view nom);
// Content type of a served file by its extension; "application/octet-stream" otherwise.
std::string_view type_mime_par_extension(std::string_view nom);

// ---- music streams ----
enum class NatureReseau : std::uint8_t { Maison = 0, Autre = 1, Faible = 2 };
NatureReseau nature_reseau(std::optional<std::string_view> reseau);
std::optional<std::uint32_t> lire_debut_ms(std::optional<std::string_view> debut);
// "original", or "converti-{kbps}".
std::string nom_envoi(std::optional<std::uint32_t> debit_kbps);
std::expected<std::vector<std::string>, std::string>
arguments_conversion(const std::filesystem::path& piste, bool aac, std::uint32_t debit_kbps, std::uint32_t debut_ms);

// ---- uploads ----
// The safe file name made from the "nom" query value, or none.
std::optional<std::string> ecrans_nom_depot(std::optional<std::string_view> nom);
// The name to use in the folder: the name itself when free, else "stem (n).ext".
std::string nom_libre(std::string_view nom, const std::filesystem::path& dossier);

// ---- listings and catalogues ----
struct EntreeListe {
    std::string nom;
    std::string genre; // "dossier" for folders
};
bool ordre_dossiers_puis_nom(const EntreeListe& a, const EntreeListe& b);
void ids_et_versions(std::unordered_set<std::string>& ensemble, const nlohmann::json& liste);
std::optional<std::vector<std::string>> ecrans_cles_32(const nlohmann::json* liste);
std::vector<std::filesystem::path> racines_canoniques(const std::vector<std::string>& dossiers);

// Full Unicode lower case (ICU root locale); invalid UTF-8 replaced first.
std::string minuscules(std::string_view texte);
// Number of Unicode scalar values / first n of them (input assumed UTF-8).
std::size_t nombre_caracteres(std::string_view texte);
std::string premiers_caracteres(std::string_view texte, std::size_t n);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_repare(std::string_view octets);

// ---- relay address ----
struct AdresseRelais {
    std::string hote;
    std::uint16_t port = 443;
    std::string chemin = "/";
    bool tls = true;
};
std::expected<AdresseRelais, std::string> relais_adresse(std::string_view texte);

// ---- private addresses ----
// 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16, also as IPv4-mapped IPv6.
bool adresse_privee(const std::string& adresse_texte);

} // namespace zizuze::ecrans
