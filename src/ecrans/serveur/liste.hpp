// Folder listings for screens ("/zizuze/v1/liste"): every folder and file is named by an
// opaque identifier, never by a real path.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <optional>
#include <string>
#include <string_view>

#include "ecrans/contexte.hpp"

namespace zizuze::ecrans {

inline constexpr std::size_t LISTE_ELEMENTS_MAX = 10000;
inline constexpr std::uint32_t COMPTE_MAX = 9999;
inline constexpr std::uint32_t COMPTE_ENTREES_MAX = 39996;

struct ElementDossier {
    std::string nom;       // valid UTF-8: coquille::texte_de_nom of the bytes
    std::string octets;    // the name as the folder holds it
    std::string type;      // "dossier", "video", "image" or "musique"
    std::uint64_t taille = 0;
    std::uint64_t modifie_ms = 0;
    bool dossier() const { return type == "dossier"; }
};

// The visibility filter: one entry of the open folder `dossier`, read without following a
// link. None for links, dot names, files of no media kind, and other kinds of entries.
std::optional<ElementDossier> element_de_dossier(int dossier, const char* nom);

// The visible entries of an open folder, one at a time; unreadable entries are skipped.
class ParcoursDossier {
public:
    // Takes a descriptor of its own on the folder; none when it cannot be read.
    static std::optional<ParcoursDossier> ouvrir(int dossier);
    ParcoursDossier(ParcoursDossier&& autre) noexcept : flux_(std::exchange(autre.flux_, nullptr)) {}
    ParcoursDossier(const ParcoursDossier&) = delete;
    ~ParcoursDossier();
    std::optional<ElementDossier> suivant();

private:
    explicit ParcoursDossier(DIR* flux) : flux_(flux) {}
    DIR* flux_;
};

// The visible items of the sub-folder `nom` of an open folder (not through a link),
// stopping at 9999 counted or 39996 examined; none when it cannot be read.
std::optional<std::uint32_t> compter_elements(int parent, const char* nom);

// Display name of a virtual path: the PC's name for the root, the share name for the only
// served folder, else the last component.
std::string nom_affiche(std::string_view virtuel, const ContexteServeur& contexte);

// The listing of folder "d" (absent or empty: the only folder, or the served folders).
ReponseEcrans liste_dossier(const ContexteServeur& contexte, std::optional<std::string_view> d);
// The served folders.
ReponseEcrans liste_racines(const ContexteServeur& contexte);

} // namespace zizuze::ecrans
