#include "musique/separation/commandes.hpp"

#include <cmath>
#include <new>
#include <sys/stat.h>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "coquille/ipc.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/separation/etat_separation.hpp"
#include "musique/separation/modeles.hpp"
#include "musique/separation/travail.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::separation {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

bool fichier_present(const std::optional<fs::path>& p)
{
    struct stat st{};
    return p && ::stat(p->c_str(), &st) == 0;
}

std::optional<std::uint64_t> entete_nombre(const cadre::Appel& appel, const char* nom)
{
    auto t = coquille::entete_texte(appel.requete.entetes, nom);
    return t ? plateforme::lire_decimal(*t) : std::nullopt;
}

} // namespace

void musique_ia_pcm(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto id = coquille::entete_texte(appel.requete.entetes, "x-id");
        if (!id || !id_morceau_valide(*id))
            return std::unexpected(std::string("identifiant refusé"));
        auto debut = entete_nombre(appel, "x-debut");
        if (!debut)
            return std::unexpected(std::string("début manquant"));
        auto total = entete_nombre(appel, "x-total");
        if (!total)
            return std::unexpected(std::string("taille manquante"));
        if (*total < 1 || *total > PCM_MAX || *total % 4 != 0)
            return std::unexpected(
                fmt::format("morceau refusé pour la séparation ({} octets : 40 minutes au plus)", *total));
        auto corps = coquille::lire_octets_ipc(appel.requete.corps);
        if (!corps)
            return std::unexpected(corps.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto r = avec_separation(**etat, [&](EtatSeparation& s) -> std::expected<void, std::string> {
            if (*debut == 0) {
                s.envoi.reset();
                EnvoiPcm e{*id, *total, {}};
                // Room for the whole track at once, so appending never moves it; a machine
                // without that much memory gets a plain refusal, not a broken record.
                try {
                    e.octets.reserve(*total);
                } catch (const std::bad_alloc&) {
                    return std::unexpected(std::string("mémoire insuffisante pour ce morceau"));
                }
                s.envoi = std::move(e);
            }
            if (!s.envoi)
                return std::unexpected(std::string("tranche sans début"));
            auto& e = *s.envoi;
            // total - size cannot wrap: the chunk is checked against what is left.
            if (e.id == *id && e.total == *total && e.octets.size() == *debut && corps->size() <= e.total - *debut) {
                e.octets.insert(e.octets.end(), corps->begin(), corps->end());
                return {};
            }
            s.envoi.reset();
            return std::unexpected(std::string("tranche hors d'ordre"));
        });
        if (!r)
            return std::unexpected(r.error());
        if (!*r)
            return std::unexpected(r->error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_ia_lancer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto sortie = musique_fichier_separation(**etat, *id);
        if (!sortie)
            return std::unexpected(std::string("morceau inconnu"));
        auto modeles = dossier_modeles_ia();
        if (!modeles)
            return std::unexpected(modeles.error());
        TravailSeparation t{*modeles, {}, *id, *sortie, nullptr};
        auto r = avec_separation(**etat, [&](EtatSeparation& s) -> std::expected<void, std::string> {
            if (s.en_cours)
                return std::unexpected(std::string("une séparation est déjà en cours"));
            auto envoi = std::move(s.envoi);
            s.envoi.reset();
            if (!envoi || envoi->id != *id || envoi->octets.size() != envoi->total)
                return std::unexpected(std::string("morceau incomplet"));
            s.en_cours = *id;
            s.progres = 0;
            s.erreur.reset();
            s.annulation = std::make_shared<std::atomic<bool>>(false);
            t.pcm = std::move(envoi->octets);
            t.annulation = s.annulation;
            return {};
        });
        if (!r)
            return std::unexpected(r.error());
        if (!*r)
            return std::unexpected(r->error());
        if (auto l = lancer_separation(*etat, std::move(t)); !l) {
            (void)avec_separation(**etat, [](EtatSeparation& s) { s.en_cours.reset(); });
            return std::unexpected(l.error());
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_ia_annuler(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto r = avec_separation(**etat, [](EtatSeparation& s) {
            s.annulation->store(true);
            s.envoi.reset();
        });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_ia_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto id = x.optionnel<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto modeles = dossier_modeles_ia();
        if (!modeles)
            return std::unexpected(modeles.error());
        json r = json::object();
        r["modeles"] = modeles_installes(*modeles);
        bool enregistre = false, voix_separee = false, studio = false, pret = false;
        if (*id) {
            if (auto k = fichier_karaoke(**id)) {
                enregistre = studio = pret = true;
                voix_separee = k->pistes;
            } else {
                studio = fichier_present(musique_chemin_studio(**etat, **id));
                pret = studio || fichier_present(musique_fichier_separation(**etat, **id));
            }
        }
        r["enregistre"] = enregistre;
        r["voixSeparee"] = voix_separee;
        r["studio"] = studio;
        r["pret"] = pret;
        auto s = avec_separation(**etat, [&](EtatSeparation& s) {
            if (s.en_cours) {
                json progres = std::isfinite(s.progres) ? json(static_cast<double>(s.progres)) : json(nullptr);
                r["travail"] = json{{"id", *s.en_cours}, {"progres", progres}};
            } else {
                r["travail"] = nullptr;
            }
            r["erreur"] = s.erreur ? json{{"id", s.erreur->id}, {"message", s.erreur->message}} : json(nullptr);
        });
        if (!s)
            return std::unexpected(s.error());
        return cadre::ReponseIpc::json(std::move(r));
    });
}

void musique_ia_modele(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> Resultat {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto octets = coquille::lire_octets_ipc(appel.requete.corps);
        if (!octets)
            return std::unexpected(octets.error());
        auto dossier = dossier_modeles_ia();
        if (!dossier)
            return std::unexpected(dossier.error());
        auto nom = cadre::attendre_bloquant(appel.appli, [o = std::move(*octets), d = *dossier]() {
            return installer_modele_separation(o, d);
        });
        if (!nom)
            return std::unexpected(nom.error());
        return cadre::ReponseIpc::json(*nom);
    });
}

} // namespace zizuze::musique::separation
