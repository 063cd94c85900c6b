#include "demarrage/fichier_entier.hpp"

#include <atomic>
#include <unistd.h>

#include <fmt/format.h>

#include "plateforme/fichier_atomique.hpp"

namespace zizuze::demarrage {

std::expected<void, int> remplacer_fichier_entier(const std::filesystem::path& chemin, std::string_view contenu)
{
    // Calls from several threads at once each write their own temporary file; the last
    // rename wins.
    static std::atomic<unsigned> compteur{0};
    auto temporaire = chemin;
    temporaire.replace_filename(
        fmt::format(".{}.{}-{}.tmp", chemin.filename().string(), ::getpid(), compteur.fetch_add(1)));
    auto r = plateforme::remplacer_fichier(chemin, temporaire, contenu);
    if (!r)
        ::unlink(temporaire.c_str());
    return r;
}

} // namespace zizuze::demarrage
