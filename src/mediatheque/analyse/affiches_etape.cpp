#include "mediatheque/analyse/affiches_etape.hpp"
#include "cadre/interfaces.hpp"

#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"

#include <map>
#include <mutex>
#include <string>

#include <fmt/format.h>

namespace zizuze::mediatheque::analyse {

namespace {

// Never destroyed, as every hook table.
std::mutex& verrou_servir = *new std::mutex;
ServirAffiche& servir_affiche = *new ServirAffiche;
const cadre::InterfaceAttendue attendue{"mediatheque::analyse::ServirAffiche"};

} // namespace

void affiche_servir_brancher(ServirAffiche servir)
{
    cadre::interface_remise("mediatheque::analyse::ServirAffiche", {{"servir", static_cast<bool>(servir)}});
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
    // One line per cause and pass: without ffmpeg every poster fails alike, and a large
    // library would fill the journal with thousands of the same line.
    std::map<std::string, std::size_t> echecs;
    const auto resumer = [&] {
        for (const auto& [cause, n] : echecs)
            if (n > 1)
                journal_analyse(fmt::format("affiche maison : {} fois de plus : {}", n - 1, cause));
    };
    for (const auto& id : ids) {
        if (arret_ou_refaire(contexte)) {
            resumer();
            return true;
        }
        if (!servir)
            continue;
        if (auto r = servir(contexte, id, LARGEUR_AFFICHE_PASSE); !r && echecs[r.error()]++ == 0)
            journal_analyse("affiche maison : " + r.error());
    }
    resumer();
    return false;
}

} // namespace zizuze::mediatheque::analyse
