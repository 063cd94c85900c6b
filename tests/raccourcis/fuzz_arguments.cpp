// Launch arguments from any local process (a second launch hands its own over): the link
// search never fails, and what it finds is a row of the table whose path stays on the site.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "raccourcis/raccourcis.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < taille; ++i) {
        if (donnees[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(donnees[i]));
    }
    auto r = zizuze::raccourcis::raccourci_des_arguments(arguments);
    if (r) {
        auto ligne = zizuze::raccourcis::raccourci_chercher(r->nom);
        if (!ligne || *ligne != *r || !r->chemin.starts_with('/') || r->chemin.starts_with("//"))
            std::abort();
        auto adresse = zizuze::raccourcis::adresse_du_raccourci("https://exemple.fr", *r);
        if (!adresse || !adresse->starts_with("https://exemple.fr/"))
            std::abort();
    }
    return 0;
}
