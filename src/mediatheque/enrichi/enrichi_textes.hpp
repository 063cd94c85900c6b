// Texts of the enrichment (synopses, credits) cleaned and shortened, and its small shared
// services: the request pacing clock, the label languages, the cache key of a title and the
// lookups of a video's imported record and IMDb id.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// Lengths are counted in Unicode characters.
std::vector<std::string> texte_phrases(std::string_view texte);
std::string resume_court(std::string_view texte);
std::string texte_couper_mots(std::string_view texte, std::size_t limite);
std::string texte_tronquer_phrase(std::string_view texte, std::size_t limite);
std::string texte_nettoyer(std::string_view texte);
// The non-empty lines of the text, each with its white space collapsed.
std::vector<std::string> texte_filtrer(std::string_view texte);
// XML entity and character references decoded (&amp; &lt; &gt; &quot; &apos; &nbsp; &#…; &#x…;).
std::string references_decoder(std::string_view texte);

// The system language when it is "fr", "es", "de" or "it", then "en"; "en" alone otherwise.
std::vector<std::string> langues_libelles(std::string_view langue_systeme);
std::vector<std::string> langues_libelles(); // with the system language

// "film:Q42", or "serie:n:le bureau des legendes|0" when no Wikidata id is known.
std::string tmdb_cle_recherche(bool film, const std::optional<std::string>& wikidata, std::string_view titre,
                               std::optional<std::uint32_t> annee);

// The key of a path in the imported records: "/" separators, no extended-length prefix,
// no trailing "/", lower case.
std::string chemin_cle_texte(const std::filesystem::path& chemin);

// A copy of the imported record of the path, without its reading time.
template <class Importes>
auto chemin_cle(const Importes& importes, const std::filesystem::path& chemin)
    -> std::optional<typename Importes::mapped_type>
{
    auto it = importes.find(chemin_cle_texte(chemin));
    if (it == importes.end())
        return std::nullopt;
    auto copie = it->second;
    if constexpr (requires { copie.le = 0; })
        copie.le = 0;
    else if constexpr (requires { copie.lu_le = 0; })
        copie.lu_le = 0;
    return copie;
}

// The IMDb id of the identified facts of the video under that key, when there is one.
template <class Videos>
std::optional<std::string> cache_texte_chercher(const Videos& videos, std::string_view cle)
{
    auto it = videos.find(typename Videos::key_type(cle));
    if (it == videos.end() || !it->second.identification || !it->second.identification->infos ||
        !it->second.identification->infos->imdb)
        return std::nullopt;
    return *it->second.identification->infos->imdb;
}

// Requests leave at least `ecart` apart; the lock is held while waiting, so callers queue.
class Cadence {
public:
    explicit Cadence(std::chrono::nanoseconds ecart) : ecart_(ecart) {}
    void attendre();
    void regler(std::chrono::nanoseconds ecart);

private:
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> precedent_;
    std::chrono::nanoseconds ecart_;
};

// The process-wide clock of the enrichment pass and the TMDB lookup: 0.5 s apart.
void enrichi_attendre();
// Tests shorten the spacing (0.5 s by default).
void enrichi_essai_intervalle(std::chrono::nanoseconds intervalle);

} // namespace zizuze::mediatheque
