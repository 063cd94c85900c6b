#include "musique/fichiers/cache_wav.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "coquille/erreurs.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

void alleger_cache_wav(const fs::path& dossier, std::uint64_t plafond)
{
    struct Entree {
        std::optional<std::pair<std::int64_t, std::int64_t>> date; // none counts as oldest
        std::uint64_t taille;
        fs::path chemin;
    };
    std::vector<Entree> fichiers;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path& p = it->path();
        if (p.extension() != ".wav")
            continue;
        // A link is never followed: only the cache's own files count and go.
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        fichiers.push_back({std::pair{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)},
                            static_cast<std::uint64_t>(st.st_size), p});
    }
    std::sort(fichiers.begin(), fichiers.end(), [](const Entree& a, const Entree& b) {
        return std::tie(a.date, a.taille, a.chemin) < std::tie(b.date, b.taille, b.chemin);
    });
    std::uint64_t total = 0;
    for (const auto& f : fichiers)
        total += f.taille;
    for (const auto& f : fichiers) {
        if (total <= plafond)
            break;
        std::error_code e;
        if (fs::remove(f.chemin, e) || !e) {
            total -= f.taille;
        } else {
            std::fprintf(stderr, "séparation : cache non allégé (%s) : %s\n", f.chemin.c_str(),
                         coquille::texte_erreur(e).c_str());
        }
    }
}

} // namespace zizuze::musique
