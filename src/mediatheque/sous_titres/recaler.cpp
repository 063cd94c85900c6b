#include "mediatheque/sous_titres/recaler.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/sous_titres/lecture.hpp"
#include "mediatheque/sous_titres/repliques.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/requetes/dossiers_virtuels.hpp"
#include "plateforme/fichier_atomique.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace zizuze::mediatheque::sous_titres {

namespace fs = std::filesystem;

namespace {

bool langue_valide(const std::string& l)
{
    return (l.size() == 2 || l.size() == 3) && std::all_of(l.begin(), l.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

struct TacheCopiee {
    std::string chemin; // the video's virtual path
    std::string mode;
    std::optional<std::string> langue;
    std::optional<std::string> piste;
    std::vector<SegmentParole> segments;
    std::vector<coquille::DossierVirtuel> dossiers;
};

struct Ecrit {
    std::string nom; // the new file's name, for the walked folder's list
    std::size_t repliques = 0;
};

std::expected<Ecrit, std::string> produire(mediatheque::ContexteMediatheque& contexte, const TacheCopiee& t)
{
    const bool recale = t.mode == "recaler";
    std::expected<std::vector<Replique>, std::string> repliques;
    if (recale) {
        if (!t.piste)
            return std::unexpected(std::string("piste à recaler absente"));
        auto texte = sous_titre_lire_fichier(contexte, *t.piste);
        if (!texte)
            return std::unexpected(texte.error());
        repliques = repliques_recaler(repliques_lire(*texte), t.segments);
    } else {
        repliques = repliques_depuis_paroles(t.segments);
    }
    if (!repliques)
        return std::unexpected(repliques.error());

    auto video = coquille::chemin_virtuel_verifie(t.dossiers, t.chemin);
    if (!video)
        return std::unexpected(std::string("vidéo introuvable"));
    auto cible = sous_titres_cible(*video, t.langue, recale);
    if (!cible)
        return std::unexpected(cible.error());
    std::error_code ec;
    if (fs::symlink_status(*cible, ec).type() == fs::file_type::symlink)
        return std::unexpected(std::string("un lien occupe déjà ce nom"));
    // A temporary file of our own, renamed over the name: a link put there meanwhile is
    // replaced, never followed.
    if (auto r = plateforme::remplacer_fichier(*cible, srt_ecrire(*repliques), 0666, {}); !r)
        return std::unexpected(fmt::format("dossier de la vidéo en lecture seule ? {}", std::strerror(r.error())));
    return Ecrit{coquille::nom_du_chemin(*cible), repliques->size()};
}

} // namespace

std::expected<fs::path, std::string> sous_titres_cible(const fs::path& video, const std::optional<std::string>& langue,
                                                      bool recale)
{
    const fs::path souche = video.stem();
    if (souche.empty())
        return std::unexpected(std::string("nom de vidéo illisible"));
    const fs::path dossier = video.parent_path();
    if (dossier.empty())
        return std::unexpected(std::string("dossier introuvable"));
    const std::string l = langue.value_or("xx");
    if (!langue_valide(l))
        return std::unexpected(std::string("langue invalide"));
    // The video's own bytes: the subtitle file is found again beside it by name.
    fs::path cible = dossier / fmt::format("{}.{}.{}.srt", souche.native(), l,
                                           recale ? "zizuze-recale" : "zizuze");
    if (cible.parent_path() != dossier)
        return std::unexpected(std::string("dossier introuvable"));
    return cible;
}

std::expected<nlohmann::json, std::string> sous_titres_recaler(mediatheque::ContexteMediatheque& contexte,
                                                               const std::string& id)
{
    const std::string nom_pc = coquille::nom_du_pc();
    TacheCopiee copie;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        auto it = std::find_if(etat->taches.begin(), etat->taches.end(),
                               [&](const mediatheque::TachePiste& t) { return t.id == id && t.etat == "encours"; });
        if (it == etat->taches.end())
            return std::unexpected(std::string("tâche inconnue"));
        copie = {it->chemin, it->mode, it->langue, it->piste, it->segments, mediatheque::dossiers_virtuels(etat->dossiers)};
    }

    auto ecrit = produire(contexte, copie);
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        auto it = std::find_if(etat->taches.begin(), etat->taches.end(),
                               [&](const mediatheque::TachePiste& t) { return t.id == id; });
        if (!ecrit) {
            if (it != etat->taches.end())
                mediatheque::tache_echouer(*it, ecrit.error());
            return std::unexpected(ecrit.error());
        }
        if (it != etat->taches.end())
            mediatheque::tache_finir(*it);
        // The walked folder learns the file, so that the rebuild pairs it with its video now.
        const auto barre = copie.chemin.rfind('/');
        const std::string dossier = barre == std::string::npos ? std::string() : copie.chemin.substr(0, barre);
        for (auto& d : etat->parcours)
            if (d.chemin == dossier) {
                if (std::find(d.autres.begin(), d.autres.end(), ecrit->nom) == d.autres.end())
                    d.autres.push_back(ecrit->nom);
                break;
            }
    } // the rebuild takes the lock itself
    mediatheque::catalogue_reconstruire(contexte, nom_pc);
    return nlohmann::json{{"ok", true}, {"repliques", ecrit->repliques}};
}

} // namespace zizuze::mediatheque::sous_titres
