#include "mediatheque/sagas/sagas_cles.hpp"

#include "plateforme/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace zizuze::mediatheque {

namespace {

using namespace std::string_view_literals;

constexpr DateUnivers an(std::int32_t annee) { return {0, annee}; }
constexpr DateUnivers avant_by(std::int32_t n) { return {1, n}; }
constexpr DateUnivers apres_by(std::int32_t n) { return {2, n}; }
constexpr DateUnivers sans_date{-1, 0};

constexpr std::array<MembreTable, 37> membres_mcu{{
    {"Q275120", an(1943)}, {"Q23781129", an(1995)}, {"Q192724", an(2008)}, {"Q205028", an(2010)},
    {"Q466611", an(2010)}, {"Q217020", an(2010)}, {"Q182218", an(2012)}, {"Q209538", an(2012)},
    {"Q1201853", an(2013)}, {"Q1765358", an(2014)}, {"Q5887360", an(2014)}, {"Q20001199", an(2014)},
    {"Q14171368", an(2015)}, {"Q5901134", an(2015)}, {"Q18407657", an(2016)}, {"Q23894626", an(2016)},
    {"Q23780734", an(2016)}, {"Q23010088", an(2016)}, {"Q18406872", an(2016)}, {"Q22665878", an(2017)},
    {"Q22957393", an(2018)}, {"Q23780914", an(2018)}, {"Q23781155", an(2023)}, {"Q27985819", an(2024)},
    {"Q65768589", an(2024)}, {"Q23894629", an(2024)}, {"Q68934496", an(2024)}, {"Q64211112", an(2024)},
    {"Q65768604", an(2025)}, {"Q54860489", an(2025)}, {"Q105359456", an(2025)}, {"Q29226331", an(2026)},
    {"Q89474225", an(2026)}, {"Q102180106", sans_date}, {"Q112322116", an(2027)}, {"Q112322474", an(2027)},
    {"Q105105219", sans_date},
}};

constexpr std::array<MembreTable, 11> membres_starwars{{
    {"Q165713", avant_by(32)}, {"Q181069", avant_by(22)}, {"Q42051", avant_by(19)},
    {"Q27038847", avant_by(10)}, {"Q19590955", avant_by(0)}, {"Q17738", avant_by(0)},
    {"Q181795", apres_by(3)}, {"Q181803", apres_by(4)}, {"Q6074", apres_by(34)},
    {"Q18486021", apres_by(34)}, {"Q20977110", apres_by(35)},
}};

constexpr std::array<MembreTable, 13> membres_startrek{{
    {"Q213081", an(2258)}, {"Q171711", an(2259)}, {"Q15929448", an(2263)}, {"Q107940", an(2273)},
    {"Q465478", an(2285)}, {"Q221305", an(2285)}, {"Q471842", an(2286)}, {"Q241218", an(2287)},
    {"Q579757", an(2293)}, {"Q723679", an(2371)}, {"Q221236", an(2373)}, {"Q673198", an(2375)},
    {"Q388319", an(2379)},
}};

constexpr std::array alias_mcu{
    "Marvel"sv, "Marvel Studios"sv, "MCU"sv, "Marvel Cinematic Universe Saga"sv, "Univers Marvel"sv, "Marvel Universe"sv,
};
constexpr std::array alias_starwars{"La Guerre des étoiles"sv, "Guerre des étoiles"sv};

const std::array<SagaTable, 3> tables{{
    {"mcu",
     {"Univers cinématographique Marvel", "Marvel Cinematic Universe", "Universo cinematográfico de Marvel",
      "Marvel Cinematic Universe", "Marvel Cinematic Universe"},
     alias_mcu, membres_mcu},
    {"starwars", {"Star Wars", "Star Wars", "Star Wars", "Star Wars", "Star Wars"}, alias_starwars, membres_starwars},
    {"startrek", {"Star Trek", "Star Trek", "Star Trek", "Star Trek", "Star Trek"}, {}, membres_startrek},
}};

using plateforme::est_chiffre;

} // namespace

std::span<const SagaTable> saga_tables() { return tables; }

bool saga_cle_valide(std::string_view cle)
{
    auto deux_points = cle.find(':');
    if (deux_points == std::string_view::npos)
        return false;
    auto prefixe = cle.substr(0, deux_points);
    auto reste = cle.substr(deux_points + 1);
    if (prefixe == "m")
        return !reste.empty() && reste.size() <= 40 && std::all_of(reste.begin(), reste.end(), [](char c) {
                   return est_chiffre(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
               });
    if (prefixe == "table")
        return std::any_of(tables.begin(), tables.end(), [&](const SagaTable& t) { return t.id == reste; });
    if (prefixe == "wd")
        return reste.size() >= 2 && reste.size() <= 16 && reste[0] == 'Q' &&
               std::all_of(reste.begin() + 1, reste.end(), est_chiffre);
    return false;
}

const SagaTable* saga_table_trouver(std::string_view cle)
{
    if (!cle.starts_with("table:"))
        return nullptr;
    cle.remove_prefix(6);
    for (const auto& t : tables)
        if (t.id == cle)
            return &t;
    return nullptr;
}

const SagaTable* saga_table_du_film(std::string_view wikidata)
{
    for (const auto& t : tables)
        for (const auto& m : t.membres)
            if (m.wikidata == wikidata)
                return &t;
    return nullptr;
}

std::size_t saga_langue_index(std::string_view langue)
{
    static constexpr std::array<std::string_view, 5> langues{"fr", "en", "es", "de", "it"};
    auto it = std::find(langues.begin(), langues.end(), langue);
    return it == langues.end() ? 1 : static_cast<std::size_t>(it - langues.begin());
}

std::vector<std::pair<std::string, std::string>> saga_dates_textes(std::span<const PlacementTable> placements,
                                                                   std::span<const MembreTable> membres,
                                                                   std::string_view langue)
{
    const bool fr = langue == "fr";
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& p : placements) {
        if (!p.index || *p.index >= membres.size())
            continue;
        const auto& date = membres[*p.index].date;
        std::string texte;
        switch (date.sorte) {
        case 0:
            texte = fmt::format("{}", date.valeur);
            break;
        case 1:
            texte = fr ? fmt::format("{} av. BY", date.valeur) : fmt::format("{} BBY", date.valeur);
            break;
        case 2:
            texte = fr ? fmt::format("{} ap. BY", date.valeur) : fmt::format("{} ABY", date.valeur);
            break;
        default:
            continue;
        }
        r.emplace_back(std::string(p.film), std::move(texte));
    }
    return r;
}

} // namespace zizuze::mediatheque
