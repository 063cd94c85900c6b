#include "mediatheque/enregistrements/fillers.hpp"

#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

#include <fmt/format.h>

namespace zizuze::mediatheque {

namespace detail {
extern const std::string_view document_fillers;
}

namespace {

struct SerieBrute {
    std::optional<std::string> wikidata;
    std::uint64_t tmdb = 0;
    std::string hors_serie;
    std::string mixtes;
    bool suite_canon = false;
    std::uint32_t total = 0;
};

bool serie_brute_lire(json::Lecteur& l, SerieBrute& s)
{
    static constexpr std::array<std::string_view, 6> cles{"wikidata", "tmdb", "horsSerie", "mixtes", "suiteCanon", "total"};
    return json::lire_record(l, cles, 0b100010, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_texte_opt(l, s.wikidata);
        case 1: return json::lire_entier(l, s.tmdb);
        case 2: return l.texte(s.hors_serie);
        case 3: return l.texte(s.mixtes);
        case 4: return l.booleen(s.suite_canon);
        default: return json::lire_entier(l, s.total);
        }
    });
}

} // namespace

std::expected<std::vector<SerieFillers>, std::string> fillers_lire(std::string_view document)
{
    static constexpr std::array<std::string_view, 1> cles{"series"};
    std::vector<SerieBrute> brutes;
    json::Lecteur l(document);
    const bool ok = json::lire_document(l, [&](json::Lecteur& ll) {
        if (ll.sorte() != json::Lecteur::Sorte::objet)
            return ll.echec("objet attendu");
        return json::lire_record(ll, cles, 0b1, [&](std::size_t) { return json::lire_liste(ll, brutes, serie_brute_lire); });
    });
    if (!ok)
        return std::unexpected(fmt::format("fillers.json illisible : {}", l.erreur()));

    std::vector<SerieFillers> liste;
    liste.reserve(brutes.size());
    for (SerieBrute& b : brutes) {
        auto hors_serie = plages_lire(b.hors_serie, b.total);
        if (!hors_serie)
            return std::unexpected(hors_serie.error());
        auto mixtes = plages_lire(b.mixtes, b.total);
        if (!mixtes)
            return std::unexpected(mixtes.error());
        for (const Plage& h : *hors_serie)
            for (const Plage& m : *mixtes)
                if (h.first <= m.second && m.first <= h.second)
                    return std::unexpected(fmt::format("série {} : un épisode à la fois hors-série et mixte", b.tmdb));
        liste.push_back({std::move(b.wikidata), b.tmdb, b.total, b.suite_canon, std::move(*hors_serie), std::move(*mixtes)});
    }
    return liste;
}

std::string_view document_fillers() { return detail::document_fillers; }

const std::vector<SerieFillers>& liste_fillers()
{
    // A function-local static is built once; concurrent first callers wait for it.
    static const std::vector<SerieFillers> liste = [] {
        auto lu = fillers_lire(detail::document_fillers);
        if (!lu) {
            journaliser(fmt::format("médiathèque : {}", lu.error()));
            return std::vector<SerieFillers>{};
        }
        return std::move(*lu);
    }();
    return liste;
}

} // namespace zizuze::mediatheque
