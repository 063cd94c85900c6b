// The index held by the Musique state: loaded from "index.json" on first use, saved whole,
// and the lookups by track id that other parts build on.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "musique/etat.hpp"
#include "musique/magasin/morceau.hpp"

namespace zizuze::musique {

inline constexpr const char* VERROU_EMPOISONNE = "poisoned lock: another task failed inside";

// Process-wide, 1 at start, one more after each successful save.
std::uint64_t generation_musique();

// Makes sure the index behind a held lock is loaded (the caller holds the index lock).
std::expected<void, std::string> charger_index_musique(std::shared_ptr<IndexMusique>& index);

// Takes the index lock, loads the index and runs f on it; poisoned lock and load errors
// come back as texts.
template <class F>
auto avec_index(Musique& etat, F&& f) -> std::expected<decltype(f(std::declval<IndexMusique&>())), std::string>
{
    auto g = etat.index.verrouiller();
    if (g.empoisonne())
        return std::unexpected(std::string(VERROU_EMPOISONNE));
    if (auto c = charger_index_musique(*g); !c)
        return std::unexpected(c.error());
    if constexpr (std::is_void_v<decltype(f(std::declval<IndexMusique&>()))>) {
        f(**g);
        return {};
    } else {
        return f(**g);
    }
}

// Writes the whole index (one compact line) over "index.json"; saves never interleave.
std::expected<void, std::string> enregistrer_index_musique(Musique& etat);

// Sets dureeMs of the track (an unknown id changes nothing); nothing is saved.
std::expected<void, std::string> retenir_duree_morceau(Musique& etat, std::string_view id, std::uint64_t duree_ms);

std::optional<std::filesystem::path> chemin_morceau(Musique& etat, std::string_view id);

// "separations/{id}-{taille}.wav" of the store.
std::optional<std::filesystem::path> musique_fichier_separation(Musique& etat, std::string_view id);

// The separation file's name with "studio.wav" as its extension.
std::optional<std::filesystem::path> musique_chemin_studio(Musique& etat, std::string_view id);

struct CopieIndex {
    std::vector<std::filesystem::path> dossiers;
    std::vector<MorceauMusique> titres;
};
std::expected<CopieIndex, std::string> musique_copie_index(Musique& etat);

} // namespace zizuze::musique
