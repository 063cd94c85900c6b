// One analysis pass in a process of its own, so that a test can run it as another user:
// mediatheque_analyse_passe_essai <data folder> <shared folder>. Prints the cache's video entries as JSON.
#include "mediatheque/analyse/passe.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/cache/entree.hpp"

#include <cstdio>
#include <string>

using namespace zizuze;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage : mediatheque_analyse_passe_essai <données> <dossier partagé>\n", stderr);
        return 2;
    }
    mediatheque::ContexteMediatheque contexte{std::filesystem::path(argv[1])};
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        mediatheque::mediatheque_charger(contexte.dossier, *etat);
        etat->dossiers = {{"Videos", argv[2], false}};
    }
    const auto r = mediatheque::analyse::travail_passe(contexte, "PC");
    if (!r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
    }
    auto etat = mediatheque::mediatheque_verrouiller(contexte);
    std::string sortie = "{";
    bool premier = true;
    for (const auto& [chemin, e] : etat->cache.videos) {
        if (!premier)
            sortie += ',';
        premier = false;
        sortie += '"' + chemin + "\":";
        mediatheque::entree_ecrire_json(sortie, e);
    }
    sortie += "}\n";
    std::fputs(sortie.c_str(), stdout);
    return 0;
}
