#include "musique/bibliotheque/relecture.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/systeme.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

struct Trouves {
    std::vector<fs::path> fichiers;
    std::set<std::string> vus;

    bool ajouter(const fs::path& p)
    {
        if (!vus.insert(musique_id_chemin(p)).second)
            return false;
        fichiers.push_back(p);
        return true;
    }
};

void publier(Musique& etat, std::uint64_t fait, std::uint64_t total)
{
    auto g = etat.indexation.verrouiller();
    if (!g.empoisonne())
        *g = std::pair{fait, total};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> taille_et_date(const fs::path& p)
{
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(st.st_size),
                     coquille::date_en_ms({static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                           static_cast<std::int64_t>(st.st_mtim.tv_nsec)})};
}

} // namespace

std::expected<bool, std::string> musique_relire_bibliotheque(Musique& etat, const DemandeRelecture& demande,
                                                             const LecteurMorceau& lecteur)
{
    auto pochettes = dossier_pochettes();
    if (!pochettes)
        return std::unexpected(pochettes.error());

    auto copie = musique_copie_index(etat);
    if (!copie)
        return std::unexpected(copie.error());
    const auto& dossiers = copie->dossiers;
    const auto& anciens = copie->titres;
    std::map<std::string, const MorceauMusique*> par_id;
    for (const auto& m : anciens)
        par_id.emplace(m.id, &m);

    Trouves trouves;
    std::vector<MorceauMusique> gardes;
    std::vector<fs::path> relire;

    if (demande.complete) {
        for (const auto& d : dossiers) {
            if (!dossier_ouvrable(d)) {
                fmt::print(stderr, "musique : dossier illisible, ses titres sont gardés ({})\n",
                           coquille::chemin_lisible(d));
                for (const auto& m : anciens)
                    if (dans_dossier(m.chemin, d) && trouves.vus.insert(m.id).second)
                        gardes.push_back(m);
                continue;
            }
            std::size_t reste = BUDGET_RELECTURE > trouves.fichiers.size() ? BUDGET_RELECTURE - trouves.fichiers.size() : 0;
            for (const auto& p : parcourir_dossier_musique(d, reste))
                trouves.ajouter(p);
        }
    } else {
        std::vector<fs::path> accessibles;
        for (const auto& d : dossiers)
            if (dossier_ouvrable(d))
                accessibles.push_back(d);
        auto filtrer = [&](const std::vector<fs::path>& liste) {
            std::vector<fs::path> r;
            for (const auto& p : liste)
                if (dans_un_dossier(p, accessibles))
                    r.push_back(p);
            return r;
        };
        DemandeRelecture d;
        d.parcourir = filtrer(demande.parcourir);
        d.relire = filtrer(demande.relire);
        for (const auto& p : filtrer(demande.lister))
            if (!dans_un_dossier(p, d.parcourir))
                d.lister.push_back(p);
        relire = d.relire;

        std::span<const MorceauMusique> reste(anciens);
        while (auto m = garder_ancien_morceau(reste, d)) {
            trouves.vus.insert(m->id);
            gardes.push_back(std::move(*m));
        }
        std::size_t limite = BUDGET_RELECTURE > gardes.size() ? BUDGET_RELECTURE - gardes.size() : 0;
        for (const auto& p : d.parcourir) {
            std::size_t r = limite > trouves.fichiers.size() ? limite - trouves.fichiers.size() : 0;
            for (const auto& f : parcourir_dossier_musique(p, r))
                trouves.ajouter(f);
        }
        std::vector<fs::path> a_lister = d.lister;
        a_lister.insert(a_lister.end(), d.relire.begin(), d.relire.end());
        for (const auto& dossier : a_lister) {
            std::error_code ec;
            fs::directory_iterator it(dossier, ec);
            if (ec)
                continue;
            std::vector<fs::path> fichiers;
            while (auto f = fichiers_audio_du_dossier(it))
                fichiers.push_back(std::move(*f));
            std::ranges::sort(fichiers);
            for (const auto& f : fichiers)
                if (trouves.fichiers.size() < limite)
                    trouves.ajouter(f);
        }
    }

    // Handling the found files.
    CachePochettes cache;
    std::vector<MorceauMusique> traites;
    const auto total = trouves.fichiers.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (i % 16 == 0)
            publier(etat, i, total);
        const auto& p = trouves.fichiers[i];
        auto id = musique_id_chemin(p);
        auto ancien = par_id.find(id);
        bool force = !demande.complete && p.has_parent_path() &&
                     std::ranges::any_of(relire, [&](const fs::path& r) { return chemins_egaux(r, p.parent_path()); });
        if (ancien != par_id.end() && !force) {
            auto meta = taille_et_date(p);
            const auto& a = *ancien->second;
            if (meta && a.taille == meta->first && a.modif == meta->second &&
                (!a.pochette || fichier_pochette(*pochettes, *a.pochette))) {
                traites.push_back(a);
                continue;
            }
        }
        auto lu = lecteur(p, *pochettes, cache);
        if (!lu) {
            fmt::print(stderr, "musique : fichier ignoré ({}) : {}\n", coquille::chemin_lisible(p), lu.error());
            continue;
        }
        if (ancien != par_id.end() && ancien->second->taille == lu->taille)
            lu->gainMesure = ancien->second->gainMesure;
        traites.push_back(std::move(*lu));
    }
    publier(etat, total, total);

    std::vector<MorceauMusique> nouveaux;
    if (demande.complete) {
        nouveaux = std::move(traites);
        nouveaux.insert(nouveaux.end(), gardes.begin(), gardes.end());
    } else {
        nouveaux = std::move(gardes);
        nouveaux.insert(nouveaux.end(), traites.begin(), traites.end());
    }

    auto change = avec_index(etat, [&](IndexMusique& index) {
        std::vector<MorceauMusique> garde;
        std::map<std::string, const MorceauMusique*> actuels;
        for (const auto& m : index.titres)
            actuels.emplace(m.id, &m);
        for (auto& m : nouveaux) {
            if (!dans_un_dossier(m.chemin, index.dossiers))
                continue;
            // A gain the window retained while we worked stays with the same file.
            if (auto a = actuels.find(m.id); a != actuels.end() && a->second->taille == m.taille)
                m.gainMesure = a->second->gainMesure;
            garde.push_back(std::move(m));
        }
        if (garde == index.titres)
            return false;
        index.titres = std::move(garde);
        std::set<std::string> ids;
        for (const auto& m : index.titres)
            ids.insert(m.id);
        std::erase_if(index.ouverts, [&](const MorceauMusique& m) { return ids.contains(m.id); });
        retirer_pochettes_inutiles(*pochettes, index);
        return true;
    });
    if (!change)
        return std::unexpected(change.error());
    if (*change)
        if (auto s = enregistrer_index_musique(etat); !s)
            return std::unexpected(s.error());
    return *change;
}

} // namespace zizuze::musique
