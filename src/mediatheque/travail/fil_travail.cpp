#include "mediatheque/travail/fil_travail.hpp"
#include "cadre/interfaces.hpp"

#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/travail/surveillance.hpp"
#include "lecteur/flux/conversions.hpp"
#include "plateforme/fil.hpp"

#include <fmt/core.h>

#include <mutex>

namespace zizuze::mediatheque {

namespace {

// Never destroyed, as every hook table.
std::mutex& mutex_passe()
{
    static auto* const m = new std::mutex;
    return *m;
}
PasseTravail& passe_installee()
{
    static auto* const p = new PasseTravail;
    return *p;
}

PasseTravail passe_courante()
{
    std::lock_guard l(mutex_passe());
    return passe_installee();
}

// "x/y/" under F gives "F/x/y"; an empty path gives "F".
std::string chemin_migre(const std::string& dossier, const std::string& chemin)
{
    std::string_view p = chemin;
    while (!p.empty() && p.front() == '/')
        p.remove_prefix(1);
    while (!p.empty() && p.back() == '/')
        p.remove_suffix(1);
    return chemin_relatif_joindre(dossier, p);
}

// Settings of versions before 1.1.35 kept their paths relative to the one folder they knew.
void chemins_migrer(const std::optional<std::filesystem::path>& dossier, EtatMediatheque& etat,
                    const std::vector<DossierMediatheque>& dossiers)
{
    auto& r = etat.reglage;
    if (dossiers.empty() || r.version_chemins > 1)
        return;
    const DossierMediatheque* herite = nullptr;
    for (const auto& d : dossiers)
        if (d.herite) {
            herite = &d;
            break;
        }
    if (herite) {
        for (auto& p : r.famille)
            p = chemin_migre(herite->nom, p);
        for (auto& p : r.enfants)
            p = chemin_migre(herite->nom, p);
        std::map<std::string, Entree> videos;
        // Ascending old keys: when two meet on one new key, the greater old key's entry stays.
        for (auto& [cle, entree] : etat.cache.videos)
            videos[chemin_migre(herite->nom, cle)] = std::move(entree);
        etat.cache.videos = std::move(videos);
        for (auto& t : etat.taches)
            t.chemin = chemin_migre(herite->nom, t.chemin);
    }
    r.version_chemins = 2;
    // The settings go first: were the cache saved with new paths while the settings still said
    // "old", the next run would move every path once more and lose every entry.
    if (auto e = reglage_enregistrer(dossier, r); !e) {
        journaliser(fmt::format("médiathèque : migration des chemins non enregistrée : {}", e.error()));
        return;
    }
    if (herite) {
        cache_enregistrer(dossier, etat);
        journaliser("médiathèque : réglages d'avant la 1.1.35 rangés sous le dossier migré");
    }
}

// Sets up the watch (outside the library lock: walking big trees takes time); the failure
// text, or the watcher to keep.
std::expected<std::shared_ptr<Surveillance>, std::string>
surveillance_preparer(const std::vector<DossierMediatheque>& dossiers, std::weak_ptr<ContexteMediatheque> contexte,
                      const std::string& nom_pc)
{
    auto watcher = Surveillance::creer();
    if (!watcher)
        return std::unexpected(fmt::format("surveillance impossible : {}", watcher.error()));
    std::optional<std::string> derniere;
    bool une = false;
    for (const auto& d : dossiers) {
        if (auto r = (*watcher)->surveiller(d.chemin); !r) {
            journaliser(fmt::format("médiathèque : un dossier partagé n'est pas surveillé : {}", r.error()));
            derniere = r.error();
        } else {
            une = true;
        }
    }
    // Folders refused (the watch limit reached, or no inotify instance at all) are tried
    // again by the watch itself: it is kept even when none could be watched yet.
    const bool a_reessayer = !(*watcher)->non_surveilles().empty();
    if (!une && !a_reessayer)
        return std::unexpected(fmt::format("surveillance impossible : {}", derniere.value_or("")));
    if (!une)
        journaliser(fmt::format("médiathèque : surveillance impossible : {}", derniere.value_or("")));
    if (auto r = (*watcher)->demarrer(); !r)
        return std::unexpected(fmt::format("fil de surveillance impossible : {}", r.error()));
    auto canal = (*watcher)->canal();
    auto fil = plateforme::Fil::lancer("mediatheque-surveillance",
                                       [canal, contexte, nom_pc] { fil_surveillance(canal, contexte, nom_pc); });
    if (!fil)
        return std::unexpected(fmt::format("fil de surveillance impossible : {}", fil.error()));
    fil->detacher();
    return *watcher;
}

} // namespace

namespace {
const cadre::InterfaceAttendue attendue{"mediatheque::PasseTravail"};
} // namespace

void passe_travail_installer(PasseTravail passe)
{
    cadre::interface_remise("mediatheque::PasseTravail", {{"passe", static_cast<bool>(passe)}});
    std::lock_guard l(mutex_passe());
    passe_installee() = std::move(passe);
}

void fil_travail_lancer(std::shared_ptr<ContexteMediatheque> contexte, std::string nom_pc)
{
    if (!contexte || contexte->occupe.exchange(true))
        return;
    auto fil = plateforme::Fil::lancer("mediatheque", [contexte, nom = std::move(nom_pc)]() mutable {
        fil_travail(std::move(contexte), std::move(nom));
    });
    if (!fil) {
        contexte->occupe.store(false);
        journaliser(fmt::format("médiathèque : fil de travail impossible : {}", fil.error()));
        return;
    }
    fil->detacher();
}

void fil_travail(std::shared_ptr<ContexteMediatheque> contexte, std::string nom_pc)
{
    auto& c = *contexte;
    for (;;) {
        c.refaire.store(false);
        auto passe = passe_courante();
        std::expected<void, std::string> r =
            passe ? passe(c, nom_pc) : std::unexpected(std::string("analyse indisponible"));
        if (!r) {
            journaliser(fmt::format("médiathèque : {}", r.error()));
            auto etat = mediatheque_verrouiller(c);
            etat->etape = fmt::format("erreur : {}", r.error());
        }
        if (c.refaire.load() && !c.arret->load())
            continue;
        c.occupe.store(false);
        // A request that came after the test above either started its own thread or finds
        // this one taking the flag back.
        if (c.refaire.load() && !c.arret->load() && !c.occupe.exchange(true))
            continue;
        return;
    }
}

void surveillance_lancer(std::shared_ptr<ContexteMediatheque> contexte, std::vector<DossierMediatheque> dossiers,
                         std::string nom_pc)
{
    std::shared_ptr<Surveillance> ancienne;
    {
        auto etat = mediatheque_verrouiller(*contexte);
        mediatheque_charger(contexte->dossier, *etat);
        chemins_migrer(contexte->dossier, *etat, dossiers);
        if (etat->dossiers == dossiers)
            return;
        etat->dossiers = dossiers;
        etat->catalogue.reset();
        etat->instantane = std::make_shared<const std::string>();
        etat->parcours.clear();
        etat->dernier_parcours.reset();
        etat->non_surveilles.clear();
        ancienne = std::move(etat->surveillance);
    }
    // The old watch ends (its delivery thread is joined) without the lock held.
    ancienne.reset();
    if (contexte->conversions)
        lecteur::conversions_vider(*contexte->conversions);
    if (dossiers.empty())
        return;

    auto watcher = surveillance_preparer(dossiers, contexte, nom_pc);
    if (!watcher) {
        journaliser(fmt::format("médiathèque : {}", watcher.error()));
    } else {
        auto etat = mediatheque_verrouiller(*contexte);
        // A later call may have replaced the folders meanwhile: its own watch is the one kept.
        if (etat->dossiers == dossiers)
            std::swap(etat->surveillance, *watcher);
    }
    fil_travail_lancer(std::move(contexte), std::move(nom_pc));
}

std::optional<std::string> pourcentage_telechargement(std::uint64_t recus, std::optional<std::uint64_t> total)
{
    if (!total || *total == 0)
        return std::nullopt;
    const auto p = static_cast<unsigned __int128>(recus) * 100 / *total;
    return std::to_string(static_cast<std::uint64_t>(p > UINT64_MAX ? UINT64_MAX : p));
}

void fil_outils(InstallationOutils installer, std::string nom_pc, std::shared_ptr<ContexteMediatheque> contexte)
{
    auto r = installer([&](std::uint64_t recus, std::optional<std::uint64_t> total) {
        if (auto texte = pourcentage_telechargement(recus, total)) {
            auto etat = mediatheque_verrouiller(*contexte);
            etat->outils_installation = *texte;
        }
    });
    if (!r) {
        journaliser(fmt::format("médiathèque : ffmpeg non installé : {}", r.error()));
        auto etat = mediatheque_verrouiller(*contexte);
        etat->outils_installation = fmt::format("erreur : {}", r.error());
        return;
    }
    {
        auto etat = mediatheque_verrouiller(*contexte);
        etat->outils = *r;
        etat->outils_installation.reset();
        // Videos whose probe failed for want of tools are probed again.
        for (auto& [chemin, entree] : etat->cache.videos)
            entree.sonde_echec = false;
    }
    fil_travail_lancer(std::move(contexte), std::move(nom_pc));
}

void outils_installation_lancer(std::shared_ptr<ContexteMediatheque> contexte, InstallationOutils installer,
                                std::string nom_pc)
{
    if (!contexte->dossier)
        return;
    {
        auto etat = mediatheque_verrouiller(*contexte);
        mediatheque_charger(contexte->dossier, *etat);
        const bool en_cours = etat->outils_installation && !etat->outils_installation->starts_with("erreur");
        if (en_cours || etat->outils)
            return;
        etat->outils_installation = "0";
    }
    auto fil = plateforme::Fil::lancer("mediatheque-outils",
                                       [installer = std::move(installer), nom = std::move(nom_pc), contexte]() mutable {
                                           fil_outils(std::move(installer), std::move(nom), std::move(contexte));
                                       });
    if (!fil) {
        journaliser(fmt::format("médiathèque : téléchargement impossible : {}", fil.error()));
        auto etat = mediatheque_verrouiller(*contexte);
        etat->outils_installation = fmt::format("erreur : {}", fil.error());
        return;
    }
    fil->detacher();
}

} // namespace zizuze::mediatheque
