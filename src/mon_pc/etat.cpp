#include "mon_pc/etat.hpp"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <fstream>
#include <sstream>

#include "coquille/dossiers_appli.hpp"
#include "coquille/systeme.hpp"
#include "dossiers_gardes/fichier_reglages.hpp"
#include "dossiers_gardes/garde.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::mon_pc {

namespace {

constexpr const char* NOM_REGLAGES = "mon-pc.json";

} // namespace

std::shared_ptr<MonPc> creer_mon_pc(const fs::path& dossier_appli)
{
    auto m = std::make_shared<MonPc>();
    m->dossier_appli = dossier_appli;
    const fs::path fichier = dossier_appli / NOM_REGLAGES;
    auto [lecture, texte] = dossiers_gardes::lire_fichier_reglages(fichier);
    Config c;
    if (lecture == dossiers_gardes::Lecture::lu) {
        if (auto lu = lire_config(texte))
            c = std::move(*lu);
        else
            lecture = dossiers_gardes::Lecture::illisible;
    }
    if (lecture == dossiers_gardes::Lecture::illisible)
        m->enregistrement_bloque = !plateforme::mettre_de_cote(fichier, "[mon-pc]", "réglages illisibles");
    *m->config.verrouiller() = std::move(c);
    m->interdits = dossiers_gardes::liste_interdits();
    m->interdits.push_back(dossiers_gardes::chemin_canonique(dossier_appli));
    auto connus = m->connus.verrouiller();
    for (auto [cle, xdg, defaut] : {std::tuple{"documents", "XDG_DOCUMENTS_DIR", "Documents"},
                                    std::tuple{"images", "XDG_PICTURES_DIR", "Pictures"},
                                    std::tuple{"bureau", "XDG_DESKTOP_DIR", "Desktop"},
                                    std::tuple{"telechargements", "XDG_DOWNLOAD_DIR", "Downloads"}})
        if (auto d = dossiers_gardes::dossier_utilisateur(xdg, defaut))
            connus->emplace_back(cle, *d);
    return m;
}

std::expected<std::shared_ptr<MonPc>, std::string> charger_etat_mon_pc(EtatMonPc& etat)
{
    auto g = etat.monpc.verrouiller();
    if (g.empoisonne())
        return std::unexpected("verrou");
    if (*g)
        return *g;
    auto dossier = coquille::dossier_donnees_cadre();
    if (!dossier)
        return std::unexpected("dossier de l'appli introuvable : dossier personnel inconnu");
    *g = creer_mon_pc(*dossier);
    return *g;
}

ResultatMonPc<void> enregistrer_config_mon_pc(const MonPc& m, const Config& c)
{
    if (m.enregistrement_bloque)
        return std::unexpected(ErreurMonPc::disque("mon-pc.json illisible n'a pas pu être mis de côté"));
    auto texte = ecrire_config(c);
    if (!texte)
        return std::unexpected(ErreurMonPc::disque(texte.error()));
    if (auto r = plateforme::creer_dossiers_prives(m.dossier_appli); !r)
        return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(r.error())));
    if (auto r = plateforme::remplacer_fichier(m.dossier_appli / NOM_REGLAGES, *texte); !r)
        return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(r.error())));
    return {};
}

Config instantane_config(MonPc& m)
{
    auto g = m.config.verrouiller();
    if (g.empoisonne()) {
        Config vide;
        vide.veille = false;
        return vide;
    }
    return *g;
}

void couper_sessions(MonPc& m)
{
    if (auto g = m.sessions.verrouiller(); !g.empoisonne())
        g->clear();
    if (auto g = m.jetons.verrouiller(); !g.empoisonne())
        g->clear();
    if (auto g = m.envois.verrouiller(); !g.empoisonne())
        g->clear();
}

std::vector<SessionTelephone> oublier_sessions(MonPc& m,
                                               const std::function<bool(const std::string&, const SessionTelephone&)>& quelles)
{
    std::vector<std::string> ids;
    std::vector<SessionTelephone> parties;
    {
        auto g = m.sessions.verrouiller();
        if (g.empoisonne())
            return parties;
        for (auto it = g->begin(); it != g->end();) {
            if (quelles(it->first, it->second)) {
                ids.push_back(it->first);
                parties.push_back(std::move(it->second));
                it = g->erase(it);
            } else {
                ++it;
            }
        }
    }
    if (ids.empty())
        return parties;
    auto concerne = [&](const std::string& s) { return std::find(ids.begin(), ids.end(), s) != ids.end(); };
    if (auto g = m.jetons.verrouiller(); !g.empoisonne())
        std::erase_if(*g, [&](const auto& e) { return concerne(e.second.session); });
    if (auto g = m.envois.verrouiller(); !g.empoisonne())
        std::erase_if(*g, [&](const auto& e) { return concerne(e.second.session); });
    return parties;
}

void oublier_dossier(MonPc& m, const std::string& id)
{
    if (auto g = m.jetons.verrouiller(); !g.empoisonne())
        std::erase_if(*g, [&](const auto& e) { return e.second.dossier == id; });
    if (auto g = m.envois.verrouiller(); !g.empoisonne())
        std::erase_if(*g, [&](const auto& e) { return e.second.dossier == id; });
}

std::optional<fs::path> dossier_connu(MonPc& m, std::string_view cle)
{
    auto g = m.connus.verrouiller();
    if (g.empoisonne())
        return std::nullopt;
    for (const auto& [c, p] : *g)
        if (c == cle)
            return p;
    return std::nullopt;
}

ResultatMonPc<std::pair<fs::path, std::string>> racine_sauvegarde(MonPc& m, const Telephone& t)
{
    if (t.sauvegarde.racine) {
        const Config c = instantane_config(m);
        const Dossier* d = nullptr;
        for (const auto& x : c.dossiers)
            if (x.id == *t.sauvegarde.racine) {
                d = &x;
                break;
            }
        if (!d)
            return echec(ErreurMonPc::Sorte::introuvable);
        if (d->droit == DroitDossier::recevoir && !d->recus) {
            auto p = dossiers_gardes::resoudre_chemin_relatif(d->chemin, {}, m.interdits);
            if (!p)
                return std::unexpected(p.error());
            return std::pair{*p, d->nom};
        }
    }
    auto images = dossier_connu(m, "images");
    if (!images)
        return echec(ErreurMonPc::Sorte::introuvable);
    return std::pair{*images, std::string("Images")};
}

} // namespace zizuze::mon_pc
