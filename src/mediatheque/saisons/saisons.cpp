#include "mediatheque/saisons/saisons.hpp"

#include "coquille/texte.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace zizuze::mediatheque {

namespace {

struct StatSaison {
    std::uint16_t episode_min = 65535;
    std::uint16_t episode_max = 0;
    std::set<std::uint16_t> saisons_dossiers;
    bool toutes_en_dossier = true;
};

bool valide(const EpisodeFichier& e) { return e.saison != 0 && e.episode != 0; }

std::uint32_t cle_paire(std::uint16_t s, std::uint16_t e) { return (std::uint32_t{s} << 16) | e; }

std::vector<SaisonEpisode> paires(std::span<const EpisodeFichier> episodes)
{
    std::vector<SaisonEpisode> r;
    r.reserve(episodes.size());
    for (const auto& e : episodes)
        r.push_back({e.saison, e.episode});
    return r;
}

// Absolute numbers always come from the file names' own numbers.
void absolus(std::span<const EpisodeFichier> episodes, const ComptesSaisons& retenu, DecoupageSaisons& d)
{
    auto p = paires(episodes);
    auto n = numeros_absolus(p, retenu);
    for (std::size_t i = 0; i < n.size(); ++i)
        d.episodes[i].absolu = n[i].absolu;
}

std::set<std::uint16_t> saisons_continues_suivante(const std::map<std::uint16_t, StatSaison>& stats)
{
    std::set<std::uint16_t> r;
    for (const auto& [s, st] : stats)
        if (st.episode_max > 99 ||
            (st.toutes_en_dossier &&
             (st.saisons_dossiers.size() >= 2 || (!st.saisons_dossiers.contains(s) && st.episode_min > 1))))
            r.insert(s);
    return r;
}

struct Dossier {
    std::uint16_t saison_fichier;
    std::uint16_t bas;
    std::uint16_t haut;
};

// Folder seasons that can be trusted: each holds one file season, they follow each other,
// and at least one says something the file names do not.
std::optional<std::map<std::uint16_t, Dossier>> dossiers_fiables(std::span<const EpisodeFichier> episodes)
{
    std::map<std::uint16_t, Dossier> dossiers;
    bool un_valide = false;
    for (const auto& e : episodes) {
        if (!valide(e))
            continue;
        un_valide = true;
        if (!e.saison_dossier)
            return std::nullopt;
        auto [it, nouveau] = dossiers.try_emplace(*e.saison_dossier, Dossier{e.saison, e.episode, e.episode});
        if (!nouveau) {
            if (it->second.saison_fichier != e.saison)
                return std::nullopt;
            it->second.bas = std::min(it->second.bas, e.episode);
            it->second.haut = std::max(it->second.haut, e.episode);
        }
    }
    if (!un_valide)
        return std::nullopt;
    const Dossier* precedent = nullptr;
    bool difference = false;
    for (const auto& [f, d] : dossiers) {
        if (precedent && !(precedent->saison_fichier < d.saison_fichier ||
                           (precedent->saison_fichier == d.saison_fichier && precedent->haut < d.bas)))
            return std::nullopt;
        difference = difference || f != d.saison_fichier;
        precedent = &d;
    }
    if (!difference)
        return std::nullopt;
    return dossiers;
}

} // namespace

std::string_view source_decoupage_texte(SourceDecoupage s)
{
    switch (s) {
    case SourceDecoupage::dossiers: return "dossiers";
    case SourceDecoupage::tmdb: return "tmdb";
    case SourceDecoupage::fichiers: break;
    }
    return "fichiers";
}

bool comptes_tmdb_incomplets(std::span<const EpisodeFichier> episodes, const DecoupageSaisons& decoupage,
                             std::span<const PaireNumeros> comptes)
{
    const bool par_groupe = decoupage.source == SourceDecoupage::tmdb || decoupage.confirme_tmdb;
    for (std::size_t i = 0; i < episodes.size() && i < decoupage.episodes.size(); ++i) {
        const auto& montre = decoupage.episodes[i];
        if (montre.saison == 0 || montre.episode == 0)
            continue;
        const auto saison = par_groupe && valide(episodes[i]) ? episodes[i].saison : montre.saison;
        const auto episode = par_groupe && valide(episodes[i]) ? episodes[i].episode : montre.episode;
        auto compte = std::find_if(comptes.begin(), comptes.end(), [&](const auto& p) { return p.first == saison; });
        if (compte == comptes.end() || episode > compte->second)
            return true;
    }
    return false;
}

bool saisons_compatibles(std::span<const EpisodeFichier> episodes, const std::set<std::uint16_t>& continues,
                         const ComptesSaisons& decoupage)
{
    if (decoupage.empty())
        return false;
    std::map<std::uint16_t, std::set<std::uint16_t>> numeros;
    for (const auto& e : episodes)
        if (valide(e) && !continues.contains(e.saison))
            numeros[e.saison].insert(e.episode);
    if (numeros.empty())
        return true;
    const auto derniere = numeros.rbegin()->first;
    for (const auto& [s, eps] : numeros) {
        auto it = decoupage.find(s);
        if (it == decoupage.end())
            return false;
        const auto n = it->second;
        const auto m = *eps.rbegin();
        const auto c = eps.size();
        if (m > n)
            return false;
        // Every episode from 1 to m is there: the season is complete only when m is its count.
        if (m == c && m != n && s != derniere)
            return false;
    }
    return true;
}

DecoupageSaisons saisons_numeroter_fichiers(std::span<const EpisodeFichier> episodes,
                                            const std::set<std::uint16_t>& continues, const ComptesSaisons& retenu)
{
    DecoupageSaisons d;
    d.episodes = numeros_absolus(paires(episodes), retenu);
    d.absolue = !continues.empty();
    return d;
}

DecoupageSaisons saisons_decouper(std::span<const EpisodeFichier> episodes, std::span<const PaireNumeros> comptes,
                                  const std::optional<GroupeTmdb>& groupe)
{
    std::map<std::uint16_t, StatSaison> stats;
    for (const auto& e : episodes) {
        if (!valide(e))
            continue;
        auto& st = stats[e.saison];
        st.episode_min = std::min(st.episode_min, e.episode);
        st.episode_max = std::max(st.episode_max, e.episode);
        if (e.saison_dossier)
            st.saisons_dossiers.insert(*e.saison_dossier);
        else
            st.toutes_en_dossier = false;
    }
    const auto continues = saisons_continues_suivante(stats);

    ComptesSaisons decoupage_comptes, decoupage_groupe;
    for (auto [s, n] : comptes)
        if (n != 0)
            decoupage_comptes[s] = n;
    if (groupe)
        for (const auto& sg : groupe->saisons)
            if (sg.numero != 0)
                decoupage_groupe[sg.numero] = static_cast<std::uint16_t>(sg.episodes.size());

    const bool fit_c = saisons_compatibles(episodes, continues, decoupage_comptes);
    const bool fit_g = saisons_compatibles(episodes, continues, decoupage_groupe);
    ComptesSaisons retenu;
    if (fit_c && fit_g) {
        const auto p = paires(episodes);
        if (comptes_saisons_anterieures(p, decoupage_comptes) == comptes_saisons_anterieures(p, decoupage_groupe))
            retenu = decoupage_comptes;
    } else if (fit_c) {
        retenu = decoupage_comptes;
    } else if (fit_g) {
        retenu = decoupage_groupe;
    }

    if (continues.empty())
        return saisons_numeroter_fichiers(episodes, continues, retenu);

    std::unordered_map<std::uint32_t, std::pair<std::uint16_t, std::uint16_t>> table_groupe;
    std::map<std::uint16_t, std::string> noms;
    if (groupe)
        for (const auto& sg : groupe->saisons) {
            if (sg.numero != 0)
                for (std::size_t p = 0; p < sg.episodes.size(); ++p)
                    table_groupe[cle_paire(sg.episodes[p].first, sg.episodes[p].second)] = {
                        sg.numero, static_cast<std::uint16_t>(p + 1)};
            if (sg.nom && !coquille::rogner(*sg.nom).empty())
                noms[sg.numero] = *sg.nom;
        }

    DecoupageSaisons d;
    d.absolue = true;
    for (const auto& e : episodes)
        d.episodes.push_back({e.saison, e.episode, std::nullopt});

    if (auto dossiers = dossiers_fiables(episodes)) {
        bool confirme = !table_groupe.empty();
        for (std::size_t i = 0; i < episodes.size(); ++i) {
            const auto& e = episodes[i];
            if (!valide(e))
                continue;
            const auto f = *e.saison_dossier;
            auto& n = d.episodes[i];
            n.saison = f;
            if (continues.contains(e.saison)) {
                const std::uint16_t base = f == 1 ? 1 : dossiers->at(f).bas;
                n.episode = e.episode < base ? 1 : static_cast<std::uint16_t>(e.episode - base + 1);
            }
            auto it = table_groupe.find(cle_paire(e.saison, e.episode));
            confirme = confirme && it != table_groupe.end() && it->second.first == f;
        }
        if (confirme) {
            for (std::size_t i = 0; i < episodes.size(); ++i)
                if (valide(episodes[i]))
                    d.episodes[i].episode = table_groupe.at(cle_paire(episodes[i].saison, episodes[i].episode)).second;
            d.noms = std::move(noms);
        }
        d.confirme_tmdb = confirme;
        d.source = SourceDecoupage::dossiers;
        absolus(episodes, retenu, d);
        return d;
    }

    const bool tout_liste =
        !table_groupe.empty() && std::all_of(episodes.begin(), episodes.end(), [&](const EpisodeFichier& e) {
            return !valide(e) || table_groupe.contains(cle_paire(e.saison, e.episode));
        });
    if (tout_liste) {
        for (std::size_t i = 0; i < episodes.size(); ++i)
            if (valide(episodes[i])) {
                auto [s, p] = table_groupe.at(cle_paire(episodes[i].saison, episodes[i].episode));
                d.episodes[i].saison = s;
                d.episodes[i].episode = p;
            }
        d.source = SourceDecoupage::tmdb;
        d.noms = std::move(noms);
        absolus(episodes, retenu, d);
        return d;
    }
    return saisons_numeroter_fichiers(episodes, continues, retenu);
}

} // namespace zizuze::mediatheque
