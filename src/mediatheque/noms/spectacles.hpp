// Shows folders: a folder whose name begins with a show word (Spectacles, Stand-Up, One Man
// Show...) holds recorded stage shows; a children's word later in its name marks it for children.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

enum class SpectacleDossier { aucun, spectacles, spectacles_enfants };

// Lower case, accents removed, anything not a letter or digit a space, single spaces.
std::string spectacle_normaliser(std::string_view texte);
// True when one of the words occurs as whole words in the text (both in folded form).
bool spectacle_contient_mot(std::string_view texte, std::span<const std::string_view> mots);
inline bool spectacle_contient_mot(std::string_view texte, std::initializer_list<std::string_view> mots)
{
    return spectacle_contient_mot(texte, std::span<const std::string_view>(mots.begin(), mots.size()));
}
SpectacleDossier spectacle_dossier(std::string_view nom);

// The children's words, also used by the catalogue build.
const std::vector<std::string_view>& spectacle_mots_enfants();

} // namespace zizuze::mediatheque
