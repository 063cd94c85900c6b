#include "demarrage_auto/demarrage_auto.hpp"

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "cadre/plugins/demarrage_auto.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::demarrage_auto {

namespace fs = std::filesystem;

namespace {

std::string message_systeme(int e)
{
    return std::system_category().message(e);
}

cadre::PluginDemarrageAuto* plugin(const cadre::Application& appli)
{
    return appli.plugin<cadre::PluginDemarrageAuto>();
}

constexpr const char* ERREUR_SANS_PLUGIN = "démarrage automatique indisponible";

void signaler(std::string_view ligne)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(ligne.size()), ligne.data());
    std::fflush(stderr);
}

} // namespace

std::optional<fs::path> chemin_demarrage_auto()
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::nullopt;
    return *d / "demarrage-auto.txt";
}

std::optional<bool> lire_demarrage_auto(bool* abime)
{
    if (abime)
        *abime = false;
    auto p = chemin_demarrage_auto();
    if (!p)
        return std::nullopt;
    // Any other text is a damaged choice: set aside and told, never taken for the default.
    auto t = plateforme::lire_ou_mettre_de_cote(*p, "démarrage automatique", [abime](std::string_view texte) {
        const auto mot = coquille::rogner(texte);
        if (mot == "oui" || mot == "non")
            return std::optional<std::string>();
        if (abime)
            *abime = true;
        return std::optional<std::string>("ni « oui » ni « non »");
    });
    if (!t)
        return std::nullopt;
    return coquille::rogner(*t) == "oui";
}

std::expected<void, std::string> ecrire_demarrage_auto(bool actif)
{
    auto p = chemin_demarrage_auto();
    if (!p)
        return std::unexpected("dossier de configuration introuvable");
    if (auto e = plateforme::creer_dossiers_prives(p->parent_path()); !e)
        return std::unexpected(message_systeme(e.error()));
    if (auto e = plateforme::remplacer_fichier(*p, actif ? "oui" : "non"); !e)
        return std::unexpected(message_systeme(e.error()));
    return {};
}

bool lance_par_demarrage_auto(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == ARGUMENT_DEMARRAGE_AUTO)
            return true;
    return false;
}

std::optional<fs::path> chemin_launch_agent(const cadre::Application& appli)
{
    auto* p = plugin(appli);
    if (!p)
        return std::nullopt;
    auto f = p->fichier();
    if (!f)
        return std::nullopt;
    return *f;
}

std::expected<void, std::string> ecrire_launch_agent(const cadre::Application& appli, const fs::path& entree,
                                                     const std::string& programme)
{
    auto* p = plugin(appli);
    if (!p)
        return std::unexpected(ERREUR_SANS_PLUGIN);
    const std::string contenu = p->contenu_entree(programme);
    if (auto actuel = plateforme::lire_fichier(entree); actuel && *actuel == contenu)
        return {};
    if (auto e = plateforme::remplacer_fichier(entree, contenu); !e)
        return std::unexpected("entrée de démarrage : " + message_systeme(e.error()));
    coquille::journal_diagnostic("démarrage automatique : entrée de démarrage réécrite (rattachée au programme)");
    return {};
}

std::expected<void, std::string> demarrage_auto_appliquer(const cadre::Application& appli, bool actif)
{
    auto* p = plugin(appli);
    if (!p)
        return std::unexpected(ERREUR_SANS_PLUGIN);
    if (!actif)
        return p->desactiver();
    auto programme = chemin_appli_installee();
    if (!programme)
        return std::unexpected(ERREUR_PAS_INSTALLEE);
    auto entree = chemin_launch_agent(appli);
    if (!entree)
        return std::unexpected("entrée de démarrage : dossier personnel introuvable");
    if (auto e = plateforme::creer_dossiers_prives(entree->parent_path()); !e)
        return std::unexpected("entrée de démarrage : " + message_systeme(e.error()));
    // Takes effect at the next login.
    return ecrire_launch_agent(appli, *entree, *programme);
}

std::expected<bool, std::string> demarrage_auto_inscrit(const cadre::Application& appli)
{
    auto* p = plugin(appli);
    if (!p)
        return std::unexpected(ERREUR_SANS_PLUGIN);
    return p->est_actif();
}

void demarrage_auto_verifier(const cadre::Application& appli)
{
    bool abime = false;
    auto choix = lire_demarrage_auto(&abime);
    auto inscrit = demarrage_auto_inscrit(appli);
    if (!inscrit) {
        signaler("démarrage automatique : état illisible : " + inscrit.error());
        return;
    }
    // A damaged choice leaves the entry as the user's last choice made it.
    bool voulu = abime ? *inscrit : choix.value_or(true);
    if (voulu != *inscrit) {
        if (auto r = demarrage_auto_appliquer(appli, voulu); !r) {
            // The choice is not recorded, so the next start tries again.
            signaler("démarrage automatique : " + r.error());
            return;
        }
    } else if (voulu) {
        // Follows the program when it was moved or replaced.
        auto entree = chemin_launch_agent(appli);
        std::error_code ec;
        auto programme = chemin_appli_installee();
        if (entree && fs::exists(*entree, ec) && programme)
            if (auto r = ecrire_launch_agent(appli, *entree, *programme); !r)
                signaler("démarrage automatique : " + r.error());
    }
    if (!choix)
        if (auto r = ecrire_demarrage_auto(voulu); !r)
            signaler("démarrage automatique : choix non retenu : " + r.error());
}

} // namespace zizuze::demarrage_auto
