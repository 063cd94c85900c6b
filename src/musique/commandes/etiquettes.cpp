#include "musique/commandes/etiquettes.hpp"

#include <algorithm>

#include "cadre/aiguillage.hpp"
#include "coquille/ipc.hpp"
#include "musique/bibliotheque/vues.hpp"
#include "musique/collections/fiches.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

constexpr std::size_t IDS_MAX = 5000;

bool ascii_imprimable(std::string_view s)
{
    return std::ranges::all_of(s, [](char c) { return c >= 0x20 && c < 0x7F; });
}

Resultat vue(const std::shared_ptr<Musique>& etat)
{
    auto v = vue_bibliotheque_musique(*etat);
    if (!v)
        return std::unexpected(v.error());
    return cadre::ReponseIpc::json(std::move(*v));
}

} // namespace

std::expected<void, std::string> ecrire_etiquettes(const ChampsEtiquettes& champs, Musique& etat)
{
    if (auto r = ecrire_etiquettes_fichier(champs); !r)
        return r;
    auto pochettes = dossier_pochettes();
    if (!pochettes)
        return std::unexpected(pochettes.error());
    CachePochettes cache;
    auto m = musique_lire_fichier(champs.chemin, *pochettes, cache);
    if (!m)
        return std::unexpected(m.error());
    auto r = avec_index(etat, [&](IndexMusique& index) {
        if (auto* ancien = index_morceau_par_id(index, m->id)) {
            m->gainMesure = ancien->gainMesure;
            *ancien = std::move(*m);
        }
    });
    if (!r)
        return std::unexpected(r.error());
    return enregistrer_index_musique(etat);
}

std::vector<std::string> ids_de_l_entete(std::string_view entete)
{
    std::vector<std::string> ids;
    while (ids.size() < IDS_MAX) {
        auto virgule = entete.find(',');
        auto morceau = entete.substr(0, virgule);
        if (id_morceau_valide(morceau))
            ids.emplace_back(morceau);
        if (virgule == std::string_view::npos)
            break;
        entete.remove_prefix(virgule + 1);
    }
    return ids;
}

void musique_modifier_etiquettes(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto entete = coquille::entete_texte(appel.requete.entetes, "x-champs");
        if (!entete || !ascii_imprimable(*entete))
            return std::unexpected(std::string("champs illisibles"));
        auto champs = nlohmann::json::parse(plateforme::decoder_pourcent_octets(*entete), nullptr, false);
        if (champs.is_discarded())
            return std::unexpected(std::string("champs illisibles"));
        auto corps = coquille::lire_octets_ipc(appel.requete.corps);
        if (!corps)
            return std::unexpected(corps.error());
        auto id = champ_texte_json(champs, "id");
        if (!champs.is_object() || !id || !id_morceau_valide(*id))
            return std::unexpected(std::string("identifiant refusé"));
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto chemin = chemin_morceau(**etat, *id);
        if (!chemin)
            return std::unexpected(std::string("morceau inconnu"));
        ChampsEtiquettes c;
        c.chemin = *chemin;
        c.titre = champ_texte_json(champs, "titre");
        c.artiste = champ_texte_json(champs, "artiste");
        c.album = champ_texte_json(champs, "album");
        c.artisteAlbum = champ_texte_json(champs, "artisteAlbum");
        c.genre = champ_texte_json(champs, "genre");
        if (champs.contains("piste"))
            c.piste = piste_demandee(champs["piste"]);
        if (champs.contains("annee"))
            c.annee = annee_demandee(champs["annee"]);
        if (!corps->empty())
            c.pochette = std::move(*corps);
        auto e = *etat;
        auto r = appel.appli.runtime().bloquant([c = std::move(c), e] { return ecrire_etiquettes(c, *e); }).get();
        if (!r)
            return std::unexpected(r.error());
        return vue(e);
    });
}

void musique_pochette_album(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        std::vector<std::string> ids;
        if (auto h = coquille::entete_texte(appel.requete.entetes, "x-ids"); h && ascii_imprimable(*h))
            ids = ids_de_l_entete(*h);
        auto corps = coquille::lire_octets_ipc(appel.requete.corps);
        if (!corps)
            return std::unexpected(corps.error());
        auto pochettes = dossier_pochettes();
        if (!pochettes)
            return std::unexpected(pochettes.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto pochette = ranger_pochette(*pochettes, *corps);
        if (!pochette)
            return std::unexpected(std::string("image refusée (JPEG, PNG ou WebP de 12 Mo au plus)"));
        auto r = avec_index(**etat, [&](IndexMusique& index) {
            for (auto* liste : {&index.titres, &index.ouverts})
                for (auto& m : *liste)
                    if ((!m.pochette || m.pochette->empty()) && std::ranges::find(ids, m.id) != ids.end())
                        m.pochette = *pochette;
        });
        if (!r)
            return std::unexpected(r.error());
        if (auto s = enregistrer_index_musique(**etat); !s)
            return std::unexpected(s.error());
        return vue(*etat);
    });
}

} // namespace zizuze::musique
