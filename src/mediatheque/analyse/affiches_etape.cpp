#include "mediatheque/analyse/affiches_etape.hpp"

#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"

#include <mutex>

namespace zizuze::mediatheque::analyse {

namespace {

std::mutex verrou_servir;
ServirAffiche servir_affiche;

} // namespace

void affiche_servir_brancher(ServirAffiche servir)
{
    std::lock_guard g(verrou_servir);
    servir_affiche = std::move(servir);
}

bool affiches_preparer(mediatheque::ContexteMediatheque& contexte)
{
    std::vector<std::string> ids;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        if (etat->catalogue)
            for (const auto& [id, source] : etat->catalogue->tables.images)
                if (std::string_view(id).ends_with(".a") && source.sorte == mediatheque::SourceImage::Sorte::image_video)
                    ids.push_back(id);
    }
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        etape_poser(*etat, "affiches");
    }
    ServirAffiche servir;
    {
        std::lock_guard g(verrou_servir);
        servir = servir_affiche;
    }
    for (const auto& id : ids) {
        if (arret_ou_refaire(contexte))
            return true;
        if (!servir)
            continue;
        if (auto r = servir(contexte, id, LARGEUR_AFFICHE_PASSE); !r)
            journal_analyse("affiche maison : " + r.error());
    }
    return false;
}

} // namespace zizuze::mediatheque::analyse
