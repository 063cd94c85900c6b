// Names and options that pages and launches hand to the archive windows: the received
// archive's header name, the proposed archive name, the extraction options, the launch
// arguments. Nothing may crash, and names never keep a path separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "archives/mod/arguments.hpp"
#include "archives/mod/creation.hpp"
#include "archives/mod/extraction.hpp"
#include "archives/mod/lecture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    using namespace zizuze::archives;
    std::string texte(reinterpret_cast<const char*>(donnees), taille);
    std::string nom = nom_recu(texte);
    if (nom.find('/') != std::string::npos || nom.empty())
        __builtin_trap();
    (void)filtrer_nom(nom, 7);
    (void)nom_archive_reconnu(texte);
    auto options = nlohmann::json::parse(texte, nullptr, false);
    if (!options.is_discarded()) {
        std::string propose = nom_archive_propose(options, {"/x/" + nom});
        if (propose.find('/') != std::string::npos || propose.empty())
            __builtin_trap();
        (void)requete_extraction("/x/a.zip", options, "/p", false);
        (void)requete_creation(options, {"/x/a"}, "/x/a.zip");
        if (auto f = format_propose(options.is_string() ? options.get<std::string>() : "zip"))
            (void)chemin_avec_extension("/x/" + nom, f->extension);
    }
    std::vector<std::string> arguments{"p"};
    std::size_t debut = 0;
    for (std::size_t i = 0; i <= texte.size(); ++i)
        if (i == texte.size() || texte[i] == '\n') {
            arguments.push_back(texte.substr(debut, i - debut));
            debut = i + 1;
        }
    (void)archives_chemins_reconnus(arguments, "/nulle-part");
    return 0;
}
