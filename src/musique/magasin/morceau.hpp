// One track of the music index and the in-memory index itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::musique {

struct ChapitreMusique {
    std::uint64_t debutMs = 0;
    std::string titre;
    bool operator==(const ChapitreMusique&) const = default;
};

struct MorceauMusique {
    std::string id; // always musique_id_chemin(chemin)
    std::filesystem::path chemin;
    std::uint64_t taille = 0;
    std::uint64_t modif = 0;
    std::string format;
    std::string titre;
    std::string artiste;
    std::string album;
    std::string artisteAlbum;
    std::string genre;
    std::uint32_t piste = 0;
    std::uint32_t pistes = 0;
    std::uint32_t disque = 0;
    std::uint32_t annee = 0;
    std::uint64_t dureeMs = 0;
    std::uint32_t debitKbps = 0;
    std::uint32_t frequence = 0;
    std::uint32_t canaux = 0;
    std::uint32_t bits = 0;
    std::optional<float> gainPiste;
    std::optional<float> gainAlbum;
    std::optional<float> cretePiste;
    std::optional<float> creteAlbum;
    std::optional<float> gainMesure;
    std::optional<std::string> pochette; // cover id
    bool parolesIntegrees = false;
    std::vector<ChapitreMusique> chapitres;

    // Paths compared component by component, everything else exactly.
    bool operator==(const MorceauMusique& autre) const;
};

struct IndexMusique {
    std::vector<std::filesystem::path> dossiers;
    std::vector<MorceauMusique> titres;
    std::vector<MorceauMusique> ouverts; // oldest first, at most OUVERTS_MAX
};

inline constexpr std::size_t OUVERTS_MAX = 500;

// First track with that exact id in titres, then in ouverts.
MorceauMusique* index_morceau_par_id(IndexMusique& index, std::string_view id);
const MorceauMusique* index_morceau_par_id(const IndexMusique& index, std::string_view id);
std::optional<std::filesystem::path> index_chemin_par_id(const IndexMusique& index, std::string_view id);

// Records a track found outside the library folders (nothing when it is in titres).
void index_ajouter_ouvert(IndexMusique& index, MorceauMusique morceau);

// One entry of an exported playlist.
struct EntreeListe {
    std::filesystem::path chemin;
    std::string libelle;
    std::uint64_t dureeMs = 0;
};

// Iterator step over requested ids: the next id found (titres, then ouverts) gives its
// entry; ids found nowhere are passed over. `reste` moves past what was consumed.
std::optional<EntreeListe> entree_liste_suivante(std::span<const std::string>& reste,
                                                 const std::vector<MorceauMusique>& titres,
                                                 const std::vector<MorceauMusique>& ouverts);

} // namespace zizuze::musique
