// Titles: the one normalised form used by every comparison, the similarity score, the
// weighted search variants, and the small name tests of the scan (generic names, season
// and bonus folders, "|"-separated alternatives).
#pragma once

#include "mediatheque/noms/noms.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct VarianteTitre {
    std::string texte;
    float poids;
    bool operator==(const VarianteTitre&) const = default;
};

struct TitresSepares {
    std::string premier;
    std::vector<std::string> autres;
};

// Lower case, common Latin accents folded, anything not a letter or digit a space, words
// joined by single spaces: "L'Été des 7 Mers!" gives "l ete des 7 mers".
std::string noms_normaliser(std::string_view texte);
float titres_similarite(std::string_view a, std::string_view b);
// At most 10 variants, in the order they were added.
std::vector<VarianteTitre> noms_variantes_titre(std::string_view titre, const std::vector<std::string>& autres,
                                                const Horloge& horloge = horloge_systeme());
std::string noms_accents_retablir(std::string_view texte);
bool noms_nom_generique(std::string_view nom, const Horloge& horloge = horloge_systeme());
std::optional<std::uint16_t> noms_dossier_saison(std::string_view nom);
bool noms_dossier_bonus(std::string_view nom);
TitresSepares titres_separer(std::string_view texte);

// Comparison rules of titles.
std::string article_retirer(std::string_view texte);
std::vector<std::string> titre_mots(std::string_view texte);
void variante_ajouter(std::vector<VarianteTitre>& variantes, std::string_view candidat, float poids,
                      const Horloge& horloge = horloge_systeme());

// A word replacement rule: the lower-cased word's replacement, or nothing.
using RegleMot = std::optional<std::string_view> (*)(std::string_view mot);
std::optional<std::string_view> regle_volume(std::string_view mot);
std::optional<std::string_view> regle_partie_chapitre(std::string_view mot);
std::optional<std::string_view> regle_chiffres_romains(std::string_view mot);
// The words joined by single spaces when the rule replaced at least one, else nothing.
std::optional<std::string> mots_remplacer(const std::vector<std::string_view>& mots, RegleMot regle);

} // namespace zizuze::mediatheque
