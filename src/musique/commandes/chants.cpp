#include "musique/commandes/chants.hpp"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "cadre/arguments.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"
#include "coquille/valeurs_json.hpp"
#include "musique/collections/fiches.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/fichiers/paroles.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

bool paroles_acceptables(std::string_view t)
{
    return t.size() <= PAROLES_LRC_MAX && t.find('\0') == std::string_view::npos;
}

constexpr auto ID_MORCEAU = cadre::requis<std::string>("id");
constexpr auto TEXTE_PAROLES = cadre::requis<std::string>("texte");

// The file of a well-formed id that the index knows.
std::expected<fs::path, std::string> morceau_connu(const cadre::Extraction& x, const std::string& id)
{
    auto etat = x.etat<Musique>();
    if (!etat)
        return std::unexpected(etat.error());
    auto chemin = id_morceau_valide(id) ? chemin_morceau(**etat, id) : std::nullopt;
    if (!chemin)
        return std::unexpected(std::string("morceau inconnu"));
    return std::move(*chemin);
}

std::expected<void, std::string> ecrire(const fs::path& p, std::string_view contenu)
{
    if (auto w = plateforme::remplacer_fichier(p, contenu); !w)
        return std::unexpected(coquille::texte_erreur_systeme(w.error()));
    return {};
}

Resultat supprimer(cadre::Appel& appel, cadre::Extraction& x, const char* cle, const char* refus,
                   std::expected<fs::path, std::string> (*dossier)())
{
    auto id = x.argument<std::string>(cle);
    if (!id)
        return std::unexpected(id.error());
    if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
        return std::unexpected(g.error());
    if (!id_morceau_valide(*id))
        return std::unexpected(std::string(refus));
    auto d = dossier();
    if (!d)
        return std::unexpected(d.error());
    if (auto s = supprimer_fichiers_id(*d, *id); !s)
        return std::unexpected(s.error());
    return cadre::ReponseIpc::json(nullptr);
}

} // namespace

void musique_chants(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto d = dossier_enregistrements();
        if (!d)
            return std::unexpected(d.error());
        json r = json::array();
        for (const auto& fiche : lister_fiches(*d)) {
            auto cle = champ_texte_json(fiche, "cle");
            if (!cle || !id_morceau_valide(*cle))
                continue;
            auto audio = fichier_enregistrement(*cle);
            if (!audio)
                continue;
            auto id = champ_texte_json(fiche, "id");
            r.push_back(json{{"artiste", champ_texte_fiche(fiche, "artiste")},
                             {"cle", *cle},
                             {"date", coquille::champ_entier_positif(fiche, "date")},
                             {"dureeMs", coquille::champ_entier_positif(fiche, "dureeMs")},
                             {"id", id && id_morceau_valide(*id) ? *id : std::string()},
                             {"taille", taille_fichiers_id(*d, *cle)},
                             {"titre", champ_texte_fiche(fiche, "titre")},
                             {"type", audio->type_mime}});
        }
        return cadre::ReponseIpc::json(std::move(r));
    });
}

void musique_karaokes(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto d = dossier_karaoke();
        if (!d)
            return std::unexpected(d.error());
        json r = json::array();
        for (const auto& fiche : lister_fiches(*d))
            if (auto v = vue_karaoke(*d, fiche))
                r.push_back(std::move(*v));
        return cadre::ReponseIpc::json(std::move(r));
    });
}

void musique_karaoke_paroles(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto p = cadre::lire_parametres(x, ID_MORCEAU, TEXTE_PAROLES);
        if (!p)
            return std::unexpected(p.error());
        auto& [id, texte] = *p;
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        if (!fichier_karaoke(id))
            return cadre::ReponseIpc::json(nullptr);
        if (!paroles_acceptables(texte))
            return std::unexpected(std::string("paroles refusées"));
        auto d = dossier_karaoke();
        if (!d)
            return std::unexpected(d.error());
        if (auto w = ecrire(*d / (id + ".lrc"), texte); !w)
            return std::unexpected(w.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_chant_supprimer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) {
        return supprimer(appel, x, "cle", "clé refusée", dossier_enregistrements);
    });
}

void musique_karaoke_supprimer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) {
        return supprimer(appel, x, "id", "identifiant refusé", dossier_karaoke);
    });
}

void musique_paroles(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = exiger_fenetres_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto id = ID_MORCEAU.lire(x);
        if (!id)
            return std::unexpected(id.error());
        auto chemin = morceau_connu(x, *id);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto d = dossier_musique();
        if (!d)
            return std::unexpected(d.error());
        fs::path stockees = *d / "paroles" / (*id + ".lrc");
        auto r = appel.appli.runtime().bloquant([c = *chemin, stockees]() -> std::optional<ParolesMorceau> {
            auto pres = musique_paroles_fichier(c);
            if (pres && pres->source == "lrc")
                return pres;
            struct stat st{};
            if (::stat(stockees.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::uint64_t>(st.st_size) <= PAROLES_LRC_MAX) {
                std::ifstream f(stockees, std::ios::binary);
                std::string t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
                if (f.good() || f.eof())
                    if (t.size() <= PAROLES_LRC_MAX)
                        return ParolesMorceau{"internet", coquille::texte_depuis_octets(t)};
            }
            return pres;
        }).get();
        if (!r)
            return cadre::ReponseIpc::json(nullptr);
        json v = json::object();
        v["source"] = r->source;
        v["texte"] = r->texte;
        return cadre::ReponseIpc::json(std::move(v));
    });
}

void musique_paroles_enregistrer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto p = cadre::lire_parametres(x, ID_MORCEAU, TEXTE_PAROLES);
        if (!p)
            return std::unexpected(p.error());
        auto& [id, texte] = *p;
        if (auto chemin = morceau_connu(x, id); !chemin)
            return std::unexpected(chemin.error());
        if (!paroles_acceptables(texte))
            return std::unexpected(std::string("paroles refusées"));
        auto d = dossier_musique();
        if (!d)
            return std::unexpected(d.error());
        if (auto c = creer_dossiers(*d / "paroles"); !c)
            return std::unexpected(c.error());
        if (auto w = ecrire(*d / "paroles" / (id + ".lrc"), texte); !w)
            return std::unexpected(w.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::musique
