#include "lecteur/etat.hpp"

#include <cstdio>
#include <unistd.h>

#include "coquille/dossiers_appli.hpp"
#include "lecteur/encodeurs.hpp"
#include "lecteur/flux/conversions.hpp"
#include "lecteur/montage.hpp"
#include "lecteur/preparation.hpp"

namespace zizuze::lecteur {

Lecteur::Lecteur() : installation(std::make_shared<plateforme::Verrou<std::optional<std::string>>>()) {}

Lecteur::~Lecteur() = default;

void journal_lecteur(std::string_view ligne)
{
    std::string l(ligne);
    l += '\n';
    (void)!::write(STDERR_FILENO, l.data(), l.size());
}

std::expected<std::string, std::string> video_id_de_fenetre(std::string_view label)
{
    if (!label.starts_with(PREFIXE_VIDEO))
        return std::unexpected(std::string(REFUS_HORS_VIDEO));
    return std::string(label.substr(PREFIXE_VIDEO.size()));
}

std::optional<std::filesystem::path> donnees_du_lecteur(const Lecteur& lecteur)
{
    if (lecteur.donnees_essai)
        return lecteur.donnees_essai;
    return coquille::dossier_donnees_cadre();
}

std::optional<outils_media::CheminsOutils> outils_du_lecteur(Lecteur& lecteur)
{
    auto g = lecteur.outils.verrouiller();
    if (!*g) {
        *g = outils_media::outils_chemins(donnees_du_lecteur(lecteur));
        if (*g)
            encodeurs_preparer((*g)->ffmpeg);
    }
    return *g;
}

std::optional<std::filesystem::path> dossier_du_lecteur(Lecteur& lecteur)
{
    std::call_once(lecteur.dossier_fait, [&] {
        auto donnees = donnees_du_lecteur(lecteur);
        if (!donnees)
            return;
        auto dossier = *donnees / "lecture";
        std::error_code ec;
        std::filesystem::remove_all(dossier / "montage", ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            journal_lecteur("lecteur : anciens fichiers non effacés : " + ec.message());
        lecteur.dossier = dossier;
    });
    return lecteur.dossier;
}

void lecteur_fenetre_fermee(Lecteur& lecteur, const std::string& id)
{
    std::shared_ptr<const Lecture> lecture;
    {
        auto g = lecteur.lectures.verrouiller();
        if (auto it = g->find(id); it != g->end()) {
            lecture = std::move(it->second);
            g->erase(it);
        }
    }
    if (lecture && lecture->parcours)
        parcours_arreter(*lecture->parcours);
    lecteur.preparations.verrouiller()->erase(id);
    std::unique_ptr<Montage> montage;
    {
        auto g = lecteur.montages.verrouiller();
        if (auto it = g->find(id); it != g->end()) {
            montage = std::move(it->second);
            g->erase(it);
        }
    }
    if (auto c = conversions_du_lecteur(lecteur))
        conversions_fenetre_fermee(*c, id);
}

void lecteur_quitter(Lecteur& lecteur)
{
    std::map<std::string, std::shared_ptr<const Lecture>> lectures;
    std::swap(lectures, *lecteur.lectures.verrouiller());
    for (auto& [id, l] : lectures)
        if (l->parcours)
            parcours_arreter(*l->parcours);
    std::map<std::string, std::unique_ptr<Montage>> montages;
    std::swap(montages, *lecteur.montages.verrouiller());
    if (auto c = conversions_du_lecteur(lecteur))
        conversions_vider(*c);
}

} // namespace zizuze::lecteur
