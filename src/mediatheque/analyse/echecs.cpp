#include "mediatheque/analyse/echecs.hpp"

#include "mediatheque/enregistrements/journal.hpp"
#include "outils_media/execution.hpp"

#include <mutex>

namespace zizuze::mediatheque::analyse {

namespace {

std::mutex verrou_observateur;
std::function<void(const std::string&)> observateur_etapes;

} // namespace

bool echec_passager(std::string_view erreur) { return outils_media::echec_passager(erreur); }

void journal_analyse(std::string_view texte)
{
    std::string ligne = "médiathèque : ";
    ligne.append(texte);
    mediatheque::journaliser(ligne);
}

bool arret_ou_refaire(const mediatheque::ContexteMediatheque& contexte)
{
    return contexte.arret->load() || contexte.refaire.load();
}

void etape_poser(mediatheque::EtatMediatheque& etat, std::string texte)
{
    {
        std::lock_guard g(verrou_observateur);
        if (observateur_etapes)
            observateur_etapes(texte);
    }
    etat.etape = std::move(texte);
}

std::vector<coquille::DossierVirtuel> dossiers_virtuels(const std::vector<mediatheque::DossierMediatheque>& dossiers)
{
    std::vector<coquille::DossierVirtuel> r;
    r.reserve(dossiers.size());
    for (const auto& d : dossiers)
        r.push_back({d.nom, d.chemin});
    return r;
}

namespace detail {
void essai_observer_etapes(std::function<void(const std::string&)> observateur)
{
    std::lock_guard g(verrou_observateur);
    observateur_etapes = std::move(observateur);
}
} // namespace detail

} // namespace zizuze::mediatheque::analyse
