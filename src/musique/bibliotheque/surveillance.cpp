#include "musique/bibliotheque/surveillance.hpp"
#include "plateforme/ascii.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "musique/bibliotheque/lancement.hpp"
#include "musique/fichiers/verification.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

namespace {

bool nom_ignore(const std::string& nom)
{
    static constexpr const char* FINS[] = {".tmp", ".part", ".crdownload", ".!qb", ".partial", ".download"};
    if (nom.starts_with('$') || nom.starts_with('.') || nom.starts_with("~$"))
        return true;
    for (auto* f : FINS)
        if (nom.ends_with(f))
            return true;
    return false;
}

struct EnAttente {
    fs::path chemin;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> meta;
    Horloge::time_point change;
};

// The retry of failed watches sooner than every 10 minutes, for tests that cannot wait
// that long: ZIZUZE_MUSIQUE_REESSAI_MS, from 100 ms to the usual interval.
DelaisVeille delais_de_l_environnement()
{
    DelaisVeille d;
    if (const char* v = std::getenv("ZIZUZE_MUSIQUE_REESSAI_MS"))
        if (auto ms = plateforme::lire_decimal(v); ms && *ms >= 100 && *ms <= static_cast<std::uint64_t>(d.reessai.count()))
            d.reessai = std::chrono::milliseconds(*ms);
    return d;
}

bool vide(const DemandeRelecture& d)
{
    return d.parcourir.empty() && d.lister.empty() && d.relire.empty() && !d.complete;
}

} // namespace

ChangementClasse classer_changement(const fs::path& chemin)
{
    auto nom = chemin.filename().native();
    if (nom.empty() || !coquille::utf8_valide(nom))
        return {};
    auto bas = plateforme::minuscules_ascii(nom);
    if (nom_ignore(bas))
        return {};
    if (musique_extension_audio(chemin)) {
        if (!chemin.has_parent_path())
            return {};
        return {1, chemin.parent_path()};
    }
    auto ext = plateforme::minuscules_ascii(chemin.extension().string());
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp") {
        auto tige = plateforme::minuscules_ascii(chemin.stem().string());
        for (auto* n : {"cover", "folder", "front", "album", "albumart", "pochette"})
            if (tige == n && chemin.has_parent_path())
                return {2, chemin.parent_path()};
        return {};
    }
    std::error_code ec;
    auto st = fs::symlink_status(chemin, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st))
        return {0, chemin};
    return {};
}

void ranger_changement(DemandeRelecture& demande, const ChangementClasse& c)
{
    switch (c.sorte) {
    case 0: ajouter_chemin_unique(demande.parcourir, c.chemin); break;
    case 1: ajouter_chemin_unique(demande.lister, c.chemin); break;
    case 2: ajouter_chemin_unique(demande.relire, c.chemin); break;
    default: break;
    }
}

void boucle_veille_musique(std::shared_ptr<VeilleurMusique> veilleur, ActionsVeille actions, DelaisVeille delais)
{
    DemandeRelecture attente;
    std::optional<Horloge::time_point> premier, dernier;
    std::map<std::string, EnAttente> fichiers;
    auto reessai = Horloge::now() + delais.reessai;
    auto marquer = [&](Horloge::time_point t) {
        dernier = t;
        if (!premier)
            premier = t;
    };
    std::vector<EvenementVeille> evenements;
    for (;;) {
        evenements.clear();
        auto r = veilleur->attendre(delais.attente, evenements);
        if (r == VeilleurMusique::Attente::ferme)
            return;
        auto arrivee = Horloge::now();
        for (const auto& e : evenements) {
            if (e.erreur) {
                fmt::print(stderr, "musique : surveillance : {}\n", *e.erreur);
                attente.complete = true;
                marquer(arrivee);
                continue;
            }
            if (e.acces)
                continue;
            if (e.reprise) {
                for (const auto& p : e.chemins)
                    ajouter_chemin_unique(attente.parcourir, p);
                marquer(arrivee);
                continue;
            }
            if (e.relecture) {
                attente.complete = true;
                marquer(arrivee);
            }
            for (const auto& p : e.chemins) {
                auto c = classer_changement(p);
                if (c.sorte == 3)
                    continue;
                if (c.sorte == 1) {
                    if (auto m = coquille::date_modification_ms(p))
                        fichiers[p.native()] = {p, m, arrivee};
                }
                ranger_changement(attente, c);
                marquer(arrivee);
            }
        }

        auto maintenant = Horloge::now();
        if (maintenant >= reessai) {
            reessai = maintenant + delais.reessai;
            if (actions.reessayer)
                actions.reessayer();
        }
        if (vide(attente))
            continue;
        // Read only when set: GCC 12 at -O2 loses that through std::optional (false
        // -Wmaybe-uninitialized, GCC bug 80635).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        bool calme = dernier && maintenant - *dernier >= delais.calme;
        bool trop_long = premier && maintenant - *premier >= delais.plus_long;
#pragma GCC diagnostic pop
        if (!calme && !trop_long)
            continue;
        for (auto it = fichiers.begin(); it != fichiers.end();) {
            auto m = coquille::date_modification_ms(it->second.chemin);
            if (!m) {
                it = fichiers.erase(it);
            } else if (!it->second.meta || *m != *it->second.meta) {
                it->second.meta = m;
                it->second.change = maintenant;
                ++it;
            } else if (maintenant - it->second.change >= delais.stable) {
                it = fichiers.erase(it);
            } else {
                ++it;
            }
        }
        if (!fichiers.empty() && !trop_long)
            continue;
        if (!actions.remettre(attente))
            continue;
        attente = {};
        premier.reset();
        dernier.reset();
        for (const auto& [cle, f] : fichiers) {
            ajouter_chemin_unique(attente.lister, f.chemin.parent_path());
            marquer(maintenant);
        }
    }
}

std::optional<fs::path> dossiers_a_surveiller(std::span<const fs::path>& l, std::span<const fs::path> k, bool reprise)
{
    while (!l.empty()) {
        fs::path p = l.front();
        l = l.subspan(1);
        if (reprise || std::ranges::none_of(k, [&](const fs::path& q) { return chemins_egaux(p, q); }))
            return p;
    }
    return std::nullopt;
}

std::optional<fs::path> dossiers_a_oublier(std::span<const fs::path>& w, std::span<const fs::path> a,
                                           std::span<const fs::path> b, bool reprise)
{
    while (!w.empty()) {
        fs::path p = w.front();
        w = w.subspan(1);
        auto egal = [&](const fs::path& q) { return chemins_egaux(p, q); };
        if (reprise || !(std::ranges::any_of(a, egal) && std::ranges::none_of(b, egal)))
            return p;
    }
    return std::nullopt;
}

void surveiller_dossiers_musique_avec(std::shared_ptr<Musique> etat, bool forcer,
                                      std::function<void(std::shared_ptr<VeilleurMusique>)> demarrer_boucle)
{
    auto copie = avec_index(*etat, [](IndexMusique& index) { return index.dossiers; });
    if (!copie) {
        fmt::print(stderr, "musique : surveillance : bibliothèque illisible : {}\n", copie.error());
        return;
    }
    const auto& dossiers = *copie;
    auto g = etat->surveillance.verrouiller();
    if (g.empoisonne())
        return;
    if (dossiers.empty()) {
        g->reset();
        return;
    }
    if (!*g) {
        auto v = VeilleurMusique::creer();
        if (!v) {
            fmt::print(stderr, "musique : surveillance impossible : {}\n", v.error());
            return;
        }
        try {
            demarrer_boucle(*v);
        } catch (const std::exception& e) {
            fmt::print(stderr, "musique : fil de surveillance impossible : {}\n", e.what());
            return;
        }
        auto s = std::make_shared<SurveillanceMusique>();
        s->veilleur = *v;
        *g = std::move(s);
    }
    auto& s = **g;
    std::vector<fs::path> oublier, surveiller;
    // A folder watched but for some folder below it is watched again, like a failed one.
    const auto partiels = s.veilleur->racines_en_echec();
    {
        std::span<const fs::path> w(s.dossiers_surveilles);
        while (auto p = dossiers_a_oublier(w, dossiers, {}, forcer))
            oublier.push_back(std::move(*p));
        std::vector<fs::path> entiers;
        for (const auto& d : s.dossiers_surveilles)
            if (std::ranges::none_of(partiels, [&](const fs::path& p) { return chemins_egaux(p, d); }))
                entiers.push_back(d);
        std::span<const fs::path> l(dossiers);
        while (auto p = dossiers_a_surveiller(l, entiers, forcer))
            surveiller.push_back(std::move(*p));
    }
    // Failed until now: once watched, read again, as nothing told what arrived meanwhile.
    std::vector<fs::path> en_echec = s.dossiers_en_echec;
    for (const auto& p : partiels)
        ajouter_chemin_unique(en_echec, p);
    for (const auto& d : oublier) {
        if (auto r = s.veilleur->oublier(d); !r)
            fmt::print(stderr, "musique : surveillance non retirée ({}) : {}\n", coquille::chemin_lisible(d), r.error());
        std::erase_if(s.dossiers_surveilles, [&](const fs::path& p) { return chemins_egaux(p, d); });
    }
    std::erase_if(s.dossiers_en_echec, [&](const fs::path& p) {
        auto egal = [&](const fs::path& q) { return chemins_egaux(p, q); };
        return std::ranges::none_of(dossiers, egal) || std::ranges::any_of(surveiller, egal);
    });
    for (const auto& d : surveiller) {
        if (auto r = s.veilleur->surveiller(d); r) {
            ajouter_chemin_unique(s.dossiers_surveilles, d);
            if (std::ranges::any_of(en_echec, [&](const fs::path& p) { return chemins_egaux(p, d); }))
                s.veilleur->relire_apres_reprise(d);
        } else {
            fmt::print(stderr, "musique : dossier non surveillé ({}) : {}\n", coquille::chemin_lisible(d), r.error());
            s.dossiers_en_echec.push_back(d);
        }
    }
    for (const auto& d : s.veilleur->racines_en_echec())
        ajouter_chemin_unique(s.dossiers_en_echec, d);
}

bool surveillance_a_reprendre(const SurveillanceMusique& s)
{
    return !s.dossiers_en_echec.empty() || (s.veilleur && !s.veilleur->racines_en_echec().empty());
}

void surveiller_dossiers_musique(const cadre::Application& appli, bool forcer)
{
    auto etat = appli.etat<Musique>();
    if (!etat)
        return;
    surveiller_dossiers_musique_avec(etat, forcer, [appli, etat](std::shared_ptr<VeilleurMusique> v) {
        ActionsVeille actions;
        actions.remettre = [appli](const DemandeRelecture& d) { return lancer_relecture(appli, d); };
        actions.reessayer = [appli, etat] {
            bool echecs = false;
            {
                auto g = etat->surveillance.verrouiller();
                if (g.empoisonne())
                    return;
                echecs = *g && surveillance_a_reprendre(**g);
            }
            if (echecs)
                lancer_fil_musique(appli, false);
        };
        auto fil = plateforme::Fil::lancer("musique-surveillance", [v, actions, delais = delais_de_l_environnement()] {
            boucle_veille_musique(v, actions, delais);
        });
        if (!fil)
            throw std::runtime_error(fil.error());
        fil->detacher();
    });
}

} // namespace zizuze::musique
