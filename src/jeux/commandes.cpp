#include "jeux/commandes.hpp"

#include "coquille/fenetres_reservees.hpp"
#include "jeux/fenetres_jeux.hpp"
#include "jeux/identifiants.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::jeux {

namespace {

std::expected<void, std::string> exiger_fenetre_jeu(std::string_view label)
{
    if (label.starts_with(PREFIXE_JEU))
        return {};
    return std::unexpected("réservé aux fenêtres de jeu");
}

// The calling game window.
std::expected<cadre::Fenetre, std::string> fenetre_jeu(const cadre::Extraction& x)
{
    if (auto g = exiger_fenetre_jeu(x.requete().fenetre); !g)
        return std::unexpected(g.error());
    return x.fenetre();
}

cadre::ReponseIpc nul()
{
    return cadre::ReponseIpc::json(nullptr);
}

} // namespace

void jeu_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto jeu = x.argument<std::string>("jeu");
        if (!jeu)
            return std::unexpected(jeu.error());
        auto requete = x.argument<std::string>("requete");
        if (!requete)
            return std::unexpected(requete.error());
        auto titre = x.argument<std::string>("titre");
        if (!titre)
            return std::unexpected(titre.error());
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        auto r = ouvrir_fenetre_jeu(x.appli(), *jeu, *requete, *titre);
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(*r);
    });
}

void jeu_principale_devant(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        if (auto principale = x.appli().fenetre("main")) {
            (void)principale->montrer();
            (void)principale->restaurer();
            (void)principale->focus();
        }
        return nul();
    });
}

void jeu_plein_ecran(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        auto f = fenetre_jeu(x);
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->appliquer(cadre::op::PleinEcran{*actif}); !r)
            return std::unexpected(r.error());
        return nul();
    });
}

void jeu_reduire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto f = fenetre_jeu(x);
        if (!f)
            return std::unexpected(f.error());
        if (auto r = reduire_jeu(*f); !r)
            return std::unexpected(r.error());
        return nul();
    });
}

void jeu_fermer_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto f = fenetre_jeu(x);
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->detruire(); !r)
            return std::unexpected(r.error());
        return nul();
    });
}

void jeu_fermeture_recue(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        if (auto g = exiger_fenetre_jeu(x.requete().fenetre); !g)
            return std::unexpected(g.error());
        fermeture_recue(x.requete().fenetre);
        return nul();
    });
}

} // namespace zizuze::jeux
