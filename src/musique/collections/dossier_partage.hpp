// Finding a shareable library folder by its identifier in a list being walked.
#pragma once

#include <string_view>

namespace zizuze::musique {

// The next entry from the cursor whose `id` equals the text, or nullptr; the cursor moves
// past the entry answered (to the end when there is none).
template <class It>
auto dossier_partage_par_id(It& curseur, It fin, std::string_view id) -> decltype(&*curseur)
{
    while (curseur != fin) {
        auto* entree = &*curseur;
        ++curseur;
        if (entree->id == id)
            return entree;
    }
    return nullptr;
}

} // namespace zizuze::musique
