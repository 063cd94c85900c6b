// Season numbering of a series' episode files: a table of whole series.
#include "mediatheque/saisons/saisons.hpp"

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;

namespace {

using Ep = EpisodeFichier;

// Files S<s>E<debut..fin>, in a folder giving season `dossier` when set.
void ajouter(std::vector<Ep>& v, std::uint16_t s, std::uint16_t debut, std::uint16_t fin,
             std::optional<std::uint16_t> dossier = std::nullopt)
{
    for (auto e = debut; e <= fin; ++e)
        v.push_back({dossier, s, e});
}

std::string resume(const DecoupageSaisons& d)
{
    std::string r = std::string(source_decoupage_texte(d.source)) + (d.absolue ? " absolue" : "") +
                    (d.confirme_tmdb ? " confirme" : "") + ":";
    for (const auto& n : d.episodes)
        r += " " + std::to_string(n.saison) + "." + std::to_string(n.episode) +
             (n.absolu ? "#" + std::to_string(*n.absolu) : "");
    for (const auto& [s, nom] : d.noms)
        r += " [" + std::to_string(s) + "=" + nom + "]";
    return r;
}

GroupeTmdb groupe_de(std::vector<SaisonGroupe> saisons) { return {"g", "Ordre", std::move(saisons)}; }

} // namespace

TEST(Saisons, TableDesCas)
{
    struct Cas {
        const char* nom;
        std::vector<Ep> episodes;
        std::vector<PaireNumeros> comptes;
        std::optional<GroupeTmdb> groupe;
        std::string attendu;
    };
    std::vector<Cas> cas;

    cas.push_back({"aucun episode", {}, {}, {}, "fichiers:"});

    {
        Cas c{"saison 1 continue sur deux dossiers", {}, {}, {}, ""};
        ajouter(c.episodes, 1, 1, 3, 1);
        ajouter(c.episodes, 1, 4, 6, 2);
        c.attendu = "dossiers absolue: 1.1#1 1.2#2 1.3#3 2.1#4 2.2#5 2.3#6";
        cas.push_back(std::move(c));
    }
    {
        Cas c{"dossiers 2 et 3 sans dossier 1", {}, {}, {}, ""};
        ajouter(c.episodes, 1, 1, 3, 2);
        ajouter(c.episodes, 1, 4, 6, 3);
        c.attendu = "dossiers absolue: 2.1#1 2.2#2 2.3#3 3.1#4 3.2#5 3.3#6";
        cas.push_back(std::move(c));
    }
    {
        // Nothing continuous; the counts do not fit season 2's episodes 11 to 20.
        Cas c{"comptes qui ne collent pas", {}, {{1, 10}, {2, 10}}, {}, ""};
        ajouter(c.episodes, 1, 1, 2);
        ajouter(c.episodes, 2, 11, 12);
        c.attendu = "fichiers: 1.1#1 1.2#2 2.11 2.12";
        cas.push_back(std::move(c));
    }
    {
        Cas c{"comptes qui collent", {}, {{1, 2}, {2, 10}}, {}, ""};
        ajouter(c.episodes, 1, 1, 2);
        ajouter(c.episodes, 2, 1, 3);
        c.attendu = "fichiers: 1.1#1 1.2#2 2.1#3 2.2#4 2.3#5";
        cas.push_back(std::move(c));
    }
    {
        // Season 1 holds 1 to 8 without gaps but the layout says 10: season 1 is not the last.
        Cas c{"saison complete plus courte que le compte", {}, {{1, 10}, {2, 10}}, {}, ""};
        ajouter(c.episodes, 1, 1, 8);
        ajouter(c.episodes, 2, 1, 1);
        c.attendu = "fichiers: 1.1#1 1.2#2 1.3#3 1.4#4 1.5#5 1.6#6 1.7#7 1.8#8 2.1";
        cas.push_back(std::move(c));
    }
    {
        Cas c{"trous tolérés", {{std::nullopt, 1, 1}, {std::nullopt, 1, 2}, {std::nullopt, 1, 5}, {std::nullopt, 2, 1}},
              {{1, 10}, {2, 10}}, {}, "fichiers: 1.1#1 1.2#2 1.5#5 2.1#11"};
        cas.push_back(std::move(c));
    }
    {
        // Episode 101 of a single season: continuous; every file listed by the group.
        Cas c{"groupe tmdb complet", {{std::nullopt, 1, 100}, {std::nullopt, 1, 101}}, {},
              groupe_de({{1, "Arc 1", {{1, 100}}}, {2, std::string(" "), {{1, 101}}}}), ""};
        c.attendu = "tmdb absolue: 1.1#100 2.1#101 [1=Arc 1]";
        cas.push_back(std::move(c));
        Cas manque = cas.back();
        manque.nom = "groupe tmdb incomplet";
        manque.episodes.push_back({std::nullopt, 1, 102});
        manque.attendu = "fichiers absolue: 1.100#100 1.101#101 1.102#102";
        cas.push_back(std::move(manque));
    }
    {
        Cas c{"dossiers confirmés par le groupe", {}, {},
              groupe_de({{1, "Un", {{1, 1}, {1, 2}}}, {2, "Deux", {{1, 3}, {1, 4}}}}), ""};
        ajouter(c.episodes, 1, 1, 2, 1);
        ajouter(c.episodes, 1, 3, 4, 2);
        c.attendu = "dossiers absolue confirme: 1.1#1 1.2#2 2.1#3 2.2#4 [1=Un] [2=Deux]";
        cas.push_back(std::move(c));
    }
    {
        Cas c{"dossiers égaux aux saisons des fichiers", {}, {}, {}, ""};
        ajouter(c.episodes, 1, 1, 2, 1);
        ajouter(c.episodes, 2, 1, 99, 2);
        c.episodes.resize(3);
        c.attendu = "fichiers: 1.1#1 1.2#2 2.1";
        cas.push_back(std::move(c));
    }
    {
        Cas c{"dossiers qui se chevauchent", {}, {}, {}, ""};
        ajouter(c.episodes, 1, 1, 3, 2);
        ajouter(c.episodes, 1, 2, 4, 3);
        c.attendu = "fichiers absolue: 1.1#1 1.2#2 1.3#3 1.2#2 1.3#3 1.4#4";
        cas.push_back(std::move(c));
    }
    cas.push_back({"special saison 0", {{std::nullopt, 0, 5}, {std::nullopt, 1, 1}}, {}, {}, "fichiers: 0.5 1.1#1"});

    for (const auto& c : cas)
        EXPECT_EQ(resume(saisons_decouper(c.episodes, c.comptes, c.groupe)), c.attendu) << c.nom;
}

TEST(Saisons, EssaiDeCompatibilite)
{
    std::vector<Ep> e = {{std::nullopt, 1, 1}, {std::nullopt, 1, 2}, {std::nullopt, 2, 3}};
    EXPECT_FALSE(saisons_compatibles(e, {}, {}));
    EXPECT_TRUE(saisons_compatibles(e, {}, {{1, 2}, {2, 5}}));
    EXPECT_FALSE(saisons_compatibles(e, {}, {{1, 3}, {2, 5}})); // season 1 complete at 2, not 3
    EXPECT_FALSE(saisons_compatibles(e, {}, {{1, 2}}));          // season 2 missing
    EXPECT_TRUE(saisons_compatibles(e, {1, 2}, {{7, 1}}));       // everything continuous
}
