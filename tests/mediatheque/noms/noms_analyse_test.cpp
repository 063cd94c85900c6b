// File-name parsing: title, other titles, year, season and episode, resolution, language.
#include "mediatheque/noms/noms.hpp"
#include "noms_horloge.hpp"

#include <gtest/gtest.h>

// The cases name only the fields they expect; the others stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zizuze::mediatheque {
// Readable failures.
void PrintTo(const NomAnalyse& a, std::ostream* os)
{
    *os << "{titre=\"" << a.titre << "\" annee=" << (a.annee ? std::to_string(*a.annee) : "-")
        << " saison=" << (a.saison ? std::to_string(*a.saison) : "-")
        << " episode=" << (a.episode ? std::to_string(*a.episode) : "-")
        << " resolution=" << a.resolution.value_or("-") << " langue=" << a.langue.value_or("-") << " alternatifs=[";
    for (const auto& alt : a.alternatifs)
        *os << '"' << alt << "\" ";
    *os << "]}";
}
} // namespace zizuze::mediatheque

using namespace zizuze::mediatheque;
using zizuze::test::horloge_2026;

namespace {

struct CasAnalyse {
    const char* nom;
    NomAnalyse attendu;
};

NomAnalyse na(std::string titre) { return NomAnalyse{.titre = std::move(titre)}; }

TEST(NomsAnalyser, NomsDeSortiesTypiques)
{
    const std::vector<CasAnalyse> cas{
        {"Le.Fabuleux.Destin.d'Amélie.Poulain.2001.FRENCH.1080p.BluRay.x264-GRP.mkv",
         {.titre = "Le Fabuleux Destin d'Amélie Poulain", .langue = "FRENCH", .resolution = "1080p", .annee = 2001}},
        {"The Office (US) - S02E03 - Office Olympics [720p].mkv", {.titre = "The Office", .saison = 2, .episode = 3}},
        {"Amélie (Le Fabuleux Destin d'Amélie Poulain) 2001.avi",
         {.titre = "Amélie", .alternatifs = {"Le Fabuleux Destin d'Amélie Poulain"}, .annee = 2001}},
        {"Inception (2010).mkv", {.titre = "Inception", .annee = 2010}},
        {"Movie [2010].mkv", na("Movie")},
        {"Title (VFF) 2010.mkv", {.titre = "Title", .langue = "VFF", .annee = 2010}},
        {"Blade Runner 2049 (2017).mkv", {.titre = "Blade Runner 2049", .annee = 2017}},
        {"1917.mkv", na("1917")},
        {"Show S01E02 2019.mkv", {.titre = "Show", .saison = 1, .episode = 2}},
        {"Show 2019 S01E02.mkv", {.titre = "Show", .annee = 2019, .saison = 1, .episode = 2}},
        {"Movie.Version.Longue.2004.mkv", {.titre = "Movie", .annee = 2004}},
        {"Film.Director's.Cut.1999.mkv", {.titre = "Film Director's Cut", .annee = 1999}},
        {"Film.Directors.Cut.1999.mkv", {.titre = "Film", .annee = 1999}},
        {"S01E05.mkv", {.titre = "S01E05", .saison = 1, .episode = 5}},
        {"S01E05.1080p.mkv", {.titre = "S01E05.1080p", .resolution = "1080p", .saison = 1, .episode = 5}},
        {"Movie.2010.h.264.mkv", {.titre = "Movie", .annee = 2010}},
        {"Spider-Man.2002.mkv", {.titre = "Spider-Man", .annee = 2002}},
        {"Film-2019.mkv", {.titre = "Film", .annee = 2019}},
        {"", na("")},
        {".mkv", na("")},
        {"Serie.1x02.Titre.HDTV.avi", {.titre = "Serie", .saison = 1, .episode = 2}},
        {"Anime - E12 [VOSTFR].mkv", {.titre = "Anime", .episode = 12}},
        {"Film.MULTi.VFF.2160p.WEB-DL.mkv", {.titre = "Film", .langue = "MULTi", .resolution = "2160p"}},
        {"Titre_du_film_(Autre titre long)_2003.mp4",
         {.titre = "Titre du film", .alternatifs = {"Autre titre long"}, .annee = 2003}},
        {"Film (1080p BluRay).mkv", na("Film")},
        {"Un film ~ Sous-titre.avi", na("Un film : Sous-titre")},
        {"Film.E-AC-3.x.265.2012.mkv", {.titre = "Film", .annee = 2012}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(noms_analyser(c.nom, horloge_2026()), c.attendu) << c.nom;
}

TEST(NomsAnalyser, LaBorneDesAnneesSuitLHorloge)
{
    using namespace std::chrono;
    EXPECT_EQ(noms_est_annee("2028", horloge_2026()), 2028);
    EXPECT_EQ(noms_est_annee("1900", horloge_2026()), 1900);
    EXPECT_FALSE(noms_est_annee("2029", horloge_2026()));
    EXPECT_FALSE(noms_est_annee("1899", horloge_2026()));
    EXPECT_FALSE(noms_est_annee("201", horloge_2026()));
    EXPECT_FALSE(noms_est_annee("20a0", horloge_2026()));

    // A year later, 2029 is plausible; the name parser sees it too.
    auto h2027 = zizuze::test::horloge_au(2027y / June / 1);
    EXPECT_EQ(noms_est_annee("2029", h2027), 2029);
    EXPECT_EQ(noms_analyser("Film.2029.mkv", h2027).annee, 2029);
    EXPECT_FALSE(noms_analyser("Film.2029.mkv", horloge_2026()).annee);

    // Capped at 2099, also for a clock before 1970.
    EXPECT_EQ(annee_plafond(zizuze::test::horloge_au(2200y / January / 1)), 2099);
    EXPECT_EQ(annee_plafond(zizuze::test::horloge_au(1960y / January / 1)), 2099);
    EXPECT_EQ(annee_plafond(zizuze::test::horloge_au(2026y / January / 1)), 2028);
}

TEST(NomsAnalyser, ResolutionsEtCodes)
{
    for (const char* t : {"4K", "UHD", "2160p", "2160i"})
        EXPECT_EQ(noms_resolution(t), "2160p") << t;
    EXPECT_EQ(noms_resolution("1080i"), "1080p");
    EXPECT_EQ(noms_resolution("576P"), "576p");
    for (const char* t : {"8k", "480", "10800p", "p", "12p"})
        EXPECT_FALSE(noms_resolution(t)) << t;

    struct Cas {
        const char* jeton;
        std::optional<CodeSaisonEpisode> code;
    };
    const std::vector<Cas> cas{
        {"S01E02", CodeSaisonEpisode{1, 2}}, {"s01e02e03", CodeSaisonEpisode{1, 2}},
        {"S2", CodeSaisonEpisode{2, std::nullopt}}, {"S01", CodeSaisonEpisode{1, std::nullopt}},
        {"e12", CodeSaisonEpisode{std::nullopt, 12}}, {"EP05", CodeSaisonEpisode{std::nullopt, 5}},
        {"1x02", CodeSaisonEpisode{1, 2}}, {"12x345", CodeSaisonEpisode{12, 345}},
        {"S01E", std::nullopt}, {"S01x02", std::nullopt}, {"e", std::nullopt}, {"ep", std::nullopt},
        {"episode", std::nullopt}, {"x264", std::nullopt}, {"1920x1080", std::nullopt}, {"1x2", std::nullopt},
        {"e12345", std::nullopt}, {"", std::nullopt}, {"Saison", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(noms_saison_episode(c.jeton), c.code) << c.jeton;
}

TEST(NomsAnalyser, Etiquettes)
{
    for (const char* t : {"BluRay", "WEB-DL", "x264-GRP", "H265", "hdlight1080", "AC3.5", "eac3d", "INTÉGRALE", "S01E01", "720p"})
        EXPECT_TRUE(noms_est_etiquette(t)) << t;
    for (const char* t : {"Spider", "Man", "x2", "hdlite2", "Amélie", "2010"})
        EXPECT_FALSE(noms_est_etiquette(t)) << t;
}

TEST(NomsAnalyser, ExtensionsEtParentheses)
{
    EXPECT_EQ(noms_sans_extension("movie.en.srt"), "movie.en");
    EXPECT_EQ(noms_sans_extension("Film.MKV"), "Film");
    EXPECT_EQ(noms_sans_extension("archive.tar.gz"), "archive.tar.gz");
    EXPECT_EQ(noms_sans_extension("sans point"), "sans point");

    // A new "(" restarts the capture; brackets drop their content; an unfinished capture is lost.
    auto p = noms_parentheses("A (un (deux) trois) [x (y z w v)] {b} (non fermée", horloge_2026());
    EXPECT_EQ(p.texte, "A  trois)   ");
    EXPECT_TRUE(p.autres.empty());
    // Inside brackets an open capture goes on, "(" included.
    auto r = noms_parentheses("Z (abc [def (ghi] jkl)", horloge_2026());
    EXPECT_EQ(r.texte, "Z ");
    EXPECT_EQ(r.autres, std::vector<std::string>{"abc def (ghi jkl"});
    auto q = noms_parentheses("Film (US) (Le grand titre) (The Movie 1080p) x) y", horloge_2026());
    EXPECT_EQ(q.texte, "Film    x) y");
    EXPECT_EQ(q.autres, std::vector<std::string>{"Le grand titre"});
}

TEST(NomsAnalyser, LectureDeChiffres)
{
    auto n = nombre_lire("a123456", 1);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->valeur, 1234);
    EXPECT_EQ(n->fin, 5u);
    EXPECT_FALSE(nombre_lire("abc", 1));
    EXPECT_FALSE(nombre_lire("12", 2));
    EXPECT_FALSE(nombre_lire("12", 7));
    EXPECT_EQ(chiffres_extraire("TV-14"), "14");
    EXPECT_EQ(chiffres_extraire("a1b22"), "1");
    EXPECT_EQ(chiffres_extraire("aucun"), "");
}

} // namespace
