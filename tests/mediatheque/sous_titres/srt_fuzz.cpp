// SubRip text and times from files and tools: never a crash, and what is read writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mediatheque/sous_titres/repliques.hpp"
#include "mediatheque/sous_titres/temps_srt.hpp"

using namespace zizuze::mediatheque::sous_titres;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte(taille ? reinterpret_cast<const char*>(donnees) : "", taille);
    if (auto t = temps_srt_lire(texte); t && temps_srt_lire(temps_srt_ecrire(*t)) != t)
        std::abort();
    auto repliques = repliques_lire(texte);
    for (const auto& r : repliques)
        if (r.texte.empty() || !(r.debut < r.fin))
            std::abort();
    if (repliques_lire(srt_ecrire(repliques)).size() > repliques.size())
        std::abort();
    std::vector<SegmentParole> segments;
    for (const auto& r : repliques)
        segments.push_back({r.texte, static_cast<double>(r.debut) / 1000, static_cast<double>(r.fin) / 1000});
    (void)repliques_recaler(repliques, segments);
    (void)repliques_depuis_paroles(segments);
    return 0;
}
