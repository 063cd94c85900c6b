// One audio file turned into a track record: acceptance check, tags and audio properties,
// cover (embedded, else a picture of its folder), Apple Lossless, chapters.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

// Folder (its components) → the cover id found there, for one operation.
class CachePochettes {
public:
    std::optional<std::optional<std::string>> trouver(const std::filesystem::path& dossier) const;
    void retenir(const std::filesystem::path& dossier, std::optional<std::string> id);

private:
    static std::string cle(const std::filesystem::path& dossier);
    std::map<std::string, std::optional<std::string>> entrees_;
};

// Fails only with the acceptance check's refusal.
std::expected<MorceauMusique, std::string> musique_lire_fichier(const std::filesystem::path& chemin,
                                                                const std::filesystem::path& dossier_pochettes,
                                                                CachePochettes& cache);

// "annee" from the year item, else the recording date (1000 to 3000, else 0).
std::uint32_t annee_etiquette(const std::optional<std::string>& annee, const std::optional<std::string>& date);

// A whole unsigned decimal text ("+" allowed) within 32 bits; 0 otherwise.
std::uint32_t nombre_etiquette(const std::optional<std::string>& texte);

} // namespace zizuze::musique
