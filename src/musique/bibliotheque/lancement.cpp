#include "musique/bibliotheque/lancement.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "cadre/choix_dossier.hpp"
#include "cadre/url.hpp"
#include "coquille/systeme.hpp"
#include "musique/bibliotheque/relecture.hpp"
#include "musique/bibliotheque/surveillance.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

void lancer_fil_musique(const cadre::Application& appli, bool forcer)
{
    try {
        std::thread([appli, forcer] { surveiller_dossiers_musique(appli, forcer); }).detach();
    } catch (const std::exception& e) {
        fmt::print(stderr, "musique : fil de surveillance impossible : {}\n", e.what());
    }
}

bool lancer_relecture(const cadre::Application& appli, const DemandeRelecture& demande)
{
    auto etat = appli.etat<Musique>();
    if (!etat)
        return false;
    {
        auto g = etat->indexation.verrouiller();
        if (g.empoisonne() || g->has_value())
            return false;
        *g = std::pair<std::uint64_t, std::uint64_t>{0, 0};
    }
    try {
        std::thread([appli, demande] { relecture_musique(appli, demande); }).detach();
        return true;
    } catch (const std::exception& e) {
        fmt::print(stderr, "musique : fil de relecture impossible : {}\n", e.what());
        // Without this, no refresh would ever run again.
        auto g = etat->indexation.reprendre([] {});
        g->reset();
        return false;
    }
}

void relecture_musique(const cadre::Application& appli, const DemandeRelecture& demande)
{
    auto etat = appli.etat<Musique>();
    if (!etat)
        return;
    auto debut = std::chrono::steady_clock::now();
    std::expected<bool, std::string> r = std::unexpected(std::string("relecture interrompue"));
    try {
        r = musique_relire_bibliotheque(*etat, demande);
    } catch (const std::exception& e) {
        r = std::unexpected(std::string(e.what()));
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut).count();
    if (!r)
        fmt::print(stderr, "musique : indexation : {}\n", r.error());
    else if (demande.complete)
        fmt::print(stderr, "musique : relecture complète en {} ms\n", ms);
    else
        fmt::print(stderr, "musique : relecture partielle ({} dossier(s)) en {} ms{}\n",
                   demande.parcourir.size() + demande.lister.size() + demande.relire.size(), ms,
                   *r ? ", bibliothèque changée" : ", rien de neuf");
    {
        // A poisoned lock must not leave the flag set: no refresh would ever run again.
        auto g = etat->indexation.reprendre([] {});
        g->reset();
    }
    if (auto f = appli.fenetre("musique"))
        (void)f->evaluer("window.__qmBibliotheque&&window.__qmBibliotheque()");
}

void relire_tout(const cadre::Application& appli)
{
    lancer_fil_musique(appli, true);
    DemandeRelecture d;
    d.complete = true;
    (void)lancer_relecture(appli, d);
}

std::expected<std::optional<fs::path>, std::string> choisir_dossier_musique(const cadre::Application& appli,
                                                                            const std::string& fenetre)
{
    std::string dossier_depart;
    if (const char* home = std::getenv("HOME"); home && *home) {
        std::error_code ec;
        fs::path musique = fs::path(home) / "Music";
        if (fs::is_directory(musique, ec))
            dossier_depart = musique.string();
    }
    auto r = cadre::choisir_dossier(appli, appli.fenetre(fenetre) ? fenetre : std::string(), std::move(dossier_depart));
    if (!r)
        return std::unexpected(r.error());
    if (!*r)
        return std::optional<fs::path>();
    auto c = cadre::chemin_local_choisi(**r);
    if (!c)
        return std::unexpected(std::string("dossier choisi illisible : ce n'est pas un dossier local"));
    return std::optional<fs::path>(fs::path(*c));
}

std::expected<void, std::string> ajouter_dossier_choisi(const cadre::Application& appli, const fs::path& dossier)
{
    auto etat = appli.etat<Musique>();
    if (!etat)
        return std::unexpected(std::string("musique indisponible"));
    auto r = avec_index(*etat, [&](IndexMusique& index) {
        bool deja = std::ranges::any_of(index.dossiers, [&](const fs::path& d) {
            return dans_dossier(dossier, d) || coquille::meme_fichier(dossier, d);
        });
        if (deja)
            return;
        std::erase_if(index.dossiers, [&](const fs::path& d) { return dans_dossier(d, dossier); });
        index.dossiers.push_back(dossier);
    });
    if (!r)
        return std::unexpected(r.error());
    if (auto s = enregistrer_index_musique(*etat); !s)
        return std::unexpected(s.error());
    relire_tout(appli);
    return {};
}

std::expected<void, std::string> ajouter_dossier_musique(const cadre::Application& appli, const std::string& fenetre)
{
    auto choix = choisir_dossier_musique(appli, fenetre);
    if (!choix)
        return std::unexpected(choix.error());
    if (!*choix)
        return {};
    return ajouter_dossier_choisi(appli, **choix);
}

std::expected<void, std::string> retirer_dossier_musique(const cadre::Application& appli, std::uint64_t rang)
{
    auto etat = appli.etat<Musique>();
    if (!etat)
        return std::unexpected(std::string("musique indisponible"));
    auto pochettes = dossier_pochettes();
    if (!pochettes)
        return std::unexpected(pochettes.error());
    auto r = avec_index(*etat, [&](IndexMusique& index) {
        if (rang >= index.dossiers.size())
            return;
        fs::path retire = index.dossiers[rang];
        index.dossiers.erase(index.dossiers.begin() + static_cast<std::ptrdiff_t>(rang));
        std::erase_if(index.titres, [&](const MorceauMusique& m) {
            return dans_dossier(m.chemin, retire) && !dans_un_dossier(m.chemin, index.dossiers);
        });
        retirer_pochettes_inutiles(*pochettes, index);
    });
    if (!r)
        return std::unexpected(r.error());
    if (auto s = enregistrer_index_musique(*etat); !s)
        return std::unexpected(s.error());
    lancer_fil_musique(appli, false);
    return {};
}

void relecture_au_demarrage(const cadre::Application& appli)
{
    std::this_thread::sleep_for(std::chrono::seconds(30));
    auto etat = appli.etat<Musique>();
    if (!etat)
        return;
    auto a = avec_index(*etat, [](IndexMusique& index) { return !index.dossiers.empty(); });
    if (a && *a)
        relire_tout(appli);
}

} // namespace zizuze::musique
