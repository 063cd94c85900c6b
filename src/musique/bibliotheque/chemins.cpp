#include "musique/bibliotheque/chemins.hpp"
#include "plateforme/ascii.hpp"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "coquille/systeme.hpp"
#include "musique/fichiers/verification.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

// Components without the empty one a trailing "/" leaves.
std::vector<fs::path> composants(const fs::path& p)
{
    std::vector<fs::path> r;
    for (const auto& c : p)
        if (!c.empty())
            r.push_back(c);
    return r;
}

bool dossier_a_sauter(const std::string& nom)
{
    auto n = plateforme::minuscules_ascii(nom);
    return n.starts_with('.') || n.starts_with('$') || n == "system volume information";
}

} // namespace

std::string cle_chemin(const fs::path& chemin)
{
    std::string t = coquille::chemin_lisible(chemin);
    std::ranges::replace(t, '/', '\\');
    while (!t.empty() && t.back() == '\\')
        t.pop_back();
    return t;
}

bool chemins_egaux(const fs::path& a, const fs::path& b)
{
    return cle_chemin(a) == cle_chemin(b);
}

bool dans_dossier(const fs::path& chemin, const fs::path& dossier)
{
    auto c = composants(chemin);
    auto d = composants(dossier);
    if (d.empty() || d.size() > c.size())
        return false;
    return std::equal(d.begin(), d.end(), c.begin());
}

bool dans_un_dossier(const fs::path& chemin, std::span<const fs::path> dossiers)
{
    return std::ranges::any_of(dossiers, [&](const fs::path& d) { return dans_dossier(chemin, d); });
}

void ajouter_chemin_unique(std::vector<fs::path>& liste, const fs::path& chemin)
{
    if (std::ranges::none_of(liste, [&](const fs::path& p) { return chemins_egaux(p, chemin); }))
        liste.push_back(chemin);
}

bool dossier_ouvrable(const fs::path& dossier)
{
    DIR* d = ::opendir(dossier.c_str());
    if (!d)
        return false;
    ::closedir(d);
    return true;
}

std::vector<fs::path> parcourir_dossier_musique(const fs::path& dossier, std::size_t limite)
{
    std::vector<fs::path> r;
    std::vector<std::pair<fs::path, int>> pile{{dossier, 0}};
    while (!pile.empty()) {
        auto [courant, profondeur] = std::move(pile.back());
        pile.pop_back();
        std::error_code ec;
        fs::directory_iterator it(courant, ec);
        if (ec)
            continue;
        std::vector<fs::path> sous;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            std::error_code et;
            auto st = it->symlink_status(et);
            if (et || fs::is_symlink(st))
                continue;
            const auto& p = it->path();
            if (fs::is_directory(st)) {
                if (profondeur < PROFONDEUR_MAX && !dossier_a_sauter(p.filename().string()))
                    sous.push_back(p);
            } else if (fs::is_regular_file(st) && musique_extension_audio(p)) {
                r.push_back(p);
                if (r.size() >= limite)
                    return r;
            }
        }
        std::ranges::sort(sous);
        for (auto s = sous.rbegin(); s != sous.rend(); ++s)
            pile.emplace_back(*s, profondeur + 1);
    }
    return r;
}

std::optional<fs::path> fichiers_audio_du_dossier(fs::directory_iterator& it)
{
    std::error_code ec;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        std::error_code et;
        auto st = it->symlink_status(et);
        if (et || !fs::is_regular_file(st) || !musique_extension_audio(it->path()))
            continue;
        fs::path p = it->path();
        it.increment(ec);
        if (ec)
            it = fs::directory_iterator();
        return p;
    }
    return std::nullopt;
}

std::optional<MorceauMusique> garder_ancien_morceau(std::span<const MorceauMusique>& reste,
                                                   const DemandeRelecture& demande)
{
    if (demande.complete) {
        reste = {};
        return std::nullopt;
    }
    while (!reste.empty()) {
        const auto& m = reste.front();
        reste = reste.subspan(1);
        if (dans_un_dossier(m.chemin, demande.parcourir))
            continue;
        if (m.chemin.has_parent_path() && !m.chemin.parent_path().empty()) {
            auto parent = m.chemin.parent_path();
            auto egal = [&](const fs::path& p) { return chemins_egaux(p, parent); };
            if (std::ranges::any_of(demande.lister, egal) || std::ranges::any_of(demande.relire, egal))
                continue;
        }
        return m;
    }
    return std::nullopt;
}

} // namespace zizuze::musique
