#include "archives_coeur/base/temporaire.hpp"
#include "archives_coeur/base/texte.hpp"

#include <cerrno>
#include <fcntl.h>

namespace zizuze::archives {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t octets_nom_max = 255 - 1 - 12;  // "." + name + ".zizuze-part"
constexpr unsigned essais_max = 1000;

} // namespace

fs::path nom_temporaire_sortie(const fs::path& final_, unsigned numero) {
    // Taken from the path's text: one path built per file, not three (this runs for each
    // extracted file).
    const std::string& texte = final_.native();
    const std::size_t barre = texte.rfind('/');
    const std::size_t debut_nom = barre == std::string::npos ? 0 : barre + 1;
    const std::string nom = utf8_remplacer(std::string_view(texte).substr(debut_nom));
    const std::string suffixe = numero >= 2 ? "." + std::to_string(numero) : std::string();
    const std::size_t place = octets_nom_max - suffixe.size();
    // Whole characters only: a sequence is taken with its continuation bytes or not at all.
    std::size_t octets = 0, caracteres = 0;
    while (octets < nom.size() && caracteres < 120) {
        std::size_t fin = octets + 1;
        while (fin < nom.size() && (static_cast<unsigned char>(nom[fin]) & 0xC0) == 0x80) ++fin;
        if (fin > place) break;
        octets = fin;
        ++caracteres;
    }
    std::string temporaire;
    temporaire.reserve(debut_nom + octets + suffixe.size() + 13);
    temporaire.append(texte, 0, debut_nom);
    temporaire.push_back('.');
    temporaire.append(nom, 0, octets);
    temporaire.append(suffixe);
    temporaire.append(".zizuze-part");
    return fs::path(std::move(temporaire));
}

ResultatEs<TemporaireOuvert> creer_temporaire_sortie(const fs::path& final_, int acces,
                                                     const SuiviNomsTemporaires& suivi, int dossier) {
    const int drapeaux = acces | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (unsigned n = 0; n < essais_max; n = n == 0 ? 2 : n + 1) {
        fs::path chemin = nom_temporaire_sortie(final_, n);
        if (suivi.reserve && suivi.reserve(chemin)) continue;
        if (suivi.avant) suivi.avant(chemin);
        // Relative to the open folder: the last name, read in place.
        const std::size_t barre = chemin.native().rfind('/');
        const char* nom = chemin.c_str() + (barre == std::string::npos ? 0 : barre + 1);
        int fd = dossier >= 0 ? ::openat(dossier, nom, drapeaux, 0666) : ::open(chemin.c_str(), drapeaux, 0666);
        if (fd >= 0) return TemporaireOuvert{fd, std::move(chemin)};
        const int e = errno;
        if (suivi.manque) suivi.manque(chemin);
        if (e != EEXIST && e != ELOOP) return std::unexpected(ErreurEs::systeme(e));
    }
    return std::unexpected(ErreurEs::systeme(EEXIST));
}

} // namespace zizuze::archives
