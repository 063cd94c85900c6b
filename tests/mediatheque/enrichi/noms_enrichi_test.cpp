// Texts of the enrichment and its small services.
#include "mediatheque/enrichi/enrichi_textes.hpp"

#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace zizuze::mediatheque;

namespace {

using Phrases = std::vector<std::string>;

std::size_t caracteres(std::string_view t)
{
    std::size_t n = 0;
    for (unsigned char c : t)
        n += (c & 0xC0) != 0x80;
    return n;
}

// A sentence of exactly n characters: "Abc abc … abc." padded.
std::string phrase(std::size_t n)
{
    std::string p = "A";
    while (p.size() + 1 < n)
        p += p.size() % 6 == 5 ? ' ' : 'b';
    if (p.back() == ' ')
        p.back() = 'b';
    p += '.';
    return p;
}

TEST(EnrichiTextes, Phrases)
{
    const std::vector<std::pair<std::string, Phrases>> cas{
        {"Il arrive. Elle part.", {"Il arrive.", "Elle part."}},
        {"M. Dupont arrive.", {"M. Dupont arrive."}},
        {"Le Dr. Who part. Fin.", {"Le Dr. Who part.", "Fin."}},
        {"J. K. Rowling écrit.", {"J. K. Rowling écrit."}},
        {"Il a 3 ans. 4 ans après.", {"Il a 3 ans.", "4 ans après."}},
        {"Quoi ?! Non.", {"Quoi ?!", "Non."}},
        {"Il part (enfin.) Puis il revient.", {"Il part (enfin.)", "Puis il revient."}},
        {"Il part. et revient.", {"Il part. et revient."}},
        {"Une ligne\ncoupée. Puis\r\n  une autre", {"Une ligne coupée.", "Puis une autre"}},
        {"Viens.\u00A0\u00BB Dit-il.", {"Viens. \u00BB Dit-il."}},
        {"En 52 av. J.-C. César gagne. Élan final…", {"En 52 av. J.-C. César gagne.", "Élan final…"}},
        {"Il dit « Non. » Puis part.", {"Il dit « Non. » Puis part."}},
        {"(.) Fin. Là.", {"(.)", "Fin.", "Là."}},
        {"Fin . Là.", {"Fin .", "Là."}},
        {"Chez Mme. Michu. Vraiment.", {"Chez Mme. Michu.", "Vraiment."}},
        {"Ça. Ébloui.", {"Ça.", "Ébloui."}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& [texte, attendu] : cas)
        EXPECT_EQ(texte_phrases(texte), attendu) << texte;
}

TEST(EnrichiTextes, ResumeCourt)
{
    const auto longue = phrase(600);
    auto r = resume_court(longue + " Autre.");
    EXPECT_LE(caracteres(r), 460u);
    EXPECT_TRUE(r.ends_with("…"));

    auto joindre = [](std::initializer_list<std::size_t> tailles) {
        std::string t;
        for (auto n : tailles)
            t += (t.empty() ? "" : " ") + phrase(n);
        return t;
    };
    EXPECT_EQ(resume_court(joindre({150, 100, 50, 30})), joindre({150, 100}));
    EXPECT_EQ(resume_court(joindre({80, 60, 40, 30})), joindre({80, 60, 40, 30}));
    EXPECT_EQ(resume_court(joindre({20, 20, 20, 20, 20})), joindre({20, 20, 20, 20}));
    EXPECT_EQ(resume_court(joindre({300, 160})), joindre({300}));
    EXPECT_EQ(resume_court(joindre({300, 159})), joindre({300, 159}));
    EXPECT_EQ(resume_court(""), "");
}

TEST(EnrichiTextes, CouperAuxMots)
{
    EXPECT_EQ(texte_couper_mots("Un film d'aventure, réalisé", 21), "Un film d'aventure…");
    EXPECT_EQ(texte_couper_mots("Un film d'aventure, réalisé", 20), "Un film…");
    EXPECT_EQ(texte_couper_mots("Court", 80), "Court");
    const std::string mot(100, 'x');
    EXPECT_EQ(texte_couper_mots(mot + " suite", 80), mot + "…");
    EXPECT_EQ(texte_couper_mots(mot, 80), mot + "…");
    EXPECT_EQ(texte_couper_mots("Été — été — été", 8), "Été…");
    EXPECT_EQ(texte_couper_mots("àààà àààà", 6), "àààà…");
}

TEST(EnrichiTextes, TronquerALaPhrase)
{
    std::string texte;
    while (caracteres(texte) < 7000)
        texte += phrase(97) + (texte.size() % 7 == 0 ? "\n" : " ");
    auto r = texte_tronquer_phrase(texte, 6000);
    EXPECT_TRUE(r.ends_with(". […]"));
    EXPECT_LE(caracteres(r), 6000u + 4);
    EXPECT_NE(r.find('\n'), std::string::npos);

    std::string exact = phrase(3000) + "\n\n" + phrase(2998);
    ASSERT_EQ(caracteres(exact), 6000u);
    EXPECT_EQ(texte_tronquer_phrase(exact, 6000), exact);

    EXPECT_EQ(texte_tronquer_phrase("Une. Deux.\nTrois.\n\nQuatre cinq six.", 20), "Une. Deux.\nTrois. […]");
    EXPECT_EQ(texte_tronquer_phrase("Une. Deux.\n\nTrois.  \n", 20), "Une. Deux.\n\nTrois.");

    // A first sentence longer than the limit is cut at a word instead of vanishing.
    auto seule = texte_tronquer_phrase("Une très longue phrase unique sans fin visible.", 20);
    EXPECT_EQ(seule, "Une très longue…");
    EXPECT_EQ(texte_tronquer_phrase("\n\nUne très longue phrase unique.", 20), "Une très longue…");
}

TEST(EnrichiTextes, Nettoyer)
{
    EXPECT_EQ(texte_nettoyer("<b>Jean</b> &amp; <i>Paul</i>"), "Jean & Paul");
    EXPECT_EQ(texte_nettoyer("a > b"), "a > b");
    EXPECT_EQ(texte_nettoyer("garde <non fermé"), "garde");
    EXPECT_EQ(texte_nettoyer("\n\n   mot  \n \n"), "mot");
    EXPECT_EQ(texte_nettoyer("un<br>deux\n\n trois\tquatre "), "un deux\ntrois quatre");
    EXPECT_EQ(texte_nettoyer("&lt;i&gt; &#233;t&#xE9; &#X41;&#+66; &nbsp;&bogus; &#xD800; &amp"), "<i> été AB &bogus; &#xD800; &amp");
    EXPECT_EQ(texte_filtrer(" a \n\n b  c \n"), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(references_decoder("&#1234567890;&quot;x&apos;"), "&#1234567890;\"x'");
}

TEST(EnrichiTextes, ServicesDeLEnrichissement)
{
    EXPECT_EQ(langues_libelles("de"), (std::vector<std::string>{"de", "en"}));
    EXPECT_EQ(langues_libelles("fr"), (std::vector<std::string>{"fr", "en"}));
    EXPECT_EQ(langues_libelles("pt"), (std::vector<std::string>{"en"}));
    EXPECT_EQ(langues_libelles("en"), (std::vector<std::string>{"en"}));
    {
        zizuze::test::EnvironnementIsole env;
        env.definir("LANGUAGE", std::nullopt);
        env.definir("LC_MESSAGES", std::nullopt);
        env.definir("LANG", std::nullopt);
        env.definir("LC_ALL", "it_IT.UTF-8");
        EXPECT_EQ(langues_libelles(), (std::vector<std::string>{"it", "en"}));
        env.definir("LC_ALL", "pt_BR.UTF-8");
        EXPECT_EQ(langues_libelles(), (std::vector<std::string>{"en"}));
    }

    EXPECT_EQ(tmdb_cle_recherche(true, "Q42", "Peu importe", 1999), "film:Q42");
    EXPECT_EQ(tmdb_cle_recherche(false, std::nullopt, "  Le Bureau des Légendes ", std::nullopt),
              "serie:n:le bureau des legendes|0");
    EXPECT_EQ(tmdb_cle_recherche(true, "", "Amélie", 2001), "film:n:amelie|2001");

    EXPECT_EQ(chemin_cle_texte("\\\\?\\C:\\Films\\Alien\\"), "c:/films/alien");
    EXPECT_EQ(chemin_cle_texte("/Vidéos/ÉTÉ//"), "/vidéos/été");
    EXPECT_EQ(chemin_cle_texte(std::string("/a\xff") + "b"), "/a\uFFFDb");
}

struct Importe {
    std::optional<std::string> titre;
    std::uint64_t le = 0;
};
struct Infos {
    std::optional<std::string> imdb;
};
struct Identification {
    std::optional<Infos> infos;
};
struct Entree {
    std::optional<Identification> identification;
};

TEST(EnrichiTextes, RecherchesDansLesCaches)
{
    std::map<std::string, Importe> importes{{"/films/alien.mkv", {"Alien", 1234}}};
    auto trouve = chemin_cle(importes, "/Films/Alien.mkv/");
    ASSERT_TRUE(trouve);
    EXPECT_EQ(trouve->titre, "Alien");
    EXPECT_EQ(trouve->le, 0u);
    EXPECT_FALSE(chemin_cle(importes, "/films/autre.mkv"));

    std::map<std::string, Entree> videos{
        {"a", {Identification{Infos{"tt0078748"}}}},
        {"b", {Identification{Infos{}}}},
        {"c", {Identification{}}},
        {"d", {}},
    };
    EXPECT_EQ(cache_texte_chercher(videos, "a"), "tt0078748");
    for (const char* cle : {"b", "c", "d", "inconnue"})
        EXPECT_FALSE(cache_texte_chercher(videos, cle)) << cle;
}

TEST(EnrichiTextes, Cadence)
{
    using namespace std::chrono;
    // The first request leaves at once: a minute's spacing would show, a busy machine's stall not.
    Cadence longue(seconds(60));
    auto t0 = steady_clock::now();
    longue.attendre();
    EXPECT_LT(steady_clock::now() - t0, seconds(30));
    Cadence cadence(milliseconds(500));
    t0 = steady_clock::now();
    cadence.attendre();
    std::this_thread::sleep_for(milliseconds(200));
    cadence.attendre();
    auto ecart = steady_clock::now() - t0;
    EXPECT_GE(ecart, milliseconds(500));

    // Concurrent callers queue behind the held lock, each 0.5 s after the previous one.
    Cadence partagee(milliseconds(300));
    std::vector<steady_clock::time_point> departs(3);
    std::vector<std::thread> fils;
    for (auto& d : departs)
        fils.emplace_back([&partagee, &d] {
            partagee.attendre();
            d = steady_clock::now();
        });
    for (auto& f : fils)
        f.join();
    std::sort(departs.begin(), departs.end());
    EXPECT_GE(departs[1] - departs[0], milliseconds(290));
    EXPECT_GE(departs[2] - departs[1], milliseconds(290));

    // Already a spacing apart: no wait (a wait would be 3 s; a busy machine's stall is less).
    Cadence lente(seconds(3));
    lente.attendre();
    std::this_thread::sleep_for(milliseconds(3100));
    auto t1 = steady_clock::now();
    lente.attendre();
    EXPECT_LT(steady_clock::now() - t1, seconds(2));
}

} // namespace
