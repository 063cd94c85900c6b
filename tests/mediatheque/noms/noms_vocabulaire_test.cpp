// Word tables: age ratings, genres, subtitle names, shows folders.
#include "mediatheque/noms/genres.hpp"
#include "mediatheque/noms/noms.hpp"
#include "mediatheque/noms/noms_classification.hpp"
#include "mediatheque/noms/noms_langues.hpp"
#include "mediatheque/noms/spectacles.hpp"

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;

namespace {

TEST(Classification, TextesDeClassification)
{
    const std::vector<std::pair<const char*, std::optional<int>>> cas{
        {"Tous publics", 0}, {"tous public", 0}, {"TP", 0}, {"U", 0}, {"G", 0}, {"ALL", 0}, {"TV-G", 0},
        {"Rated G", 0}, {"RatedRated PG", 10}, {"  tv-ma ", 18}, {"NC-17", 18}, {"TV-14", 16},
        {"FSK 12", 12}, {"12", 12}, {"12+", 12}, {"-12", 12}, {"Déconseillé aux moins de 12 ans", 12},
        {"16 ans", 16}, {"PG", 10}, {"R", 16}, {"PG-13", 12}, {"pg13", 12}, {"X", 18},
        {"US:PG-13/FR:16", 16}, {"US:R|DE:12", 16}, {"FR:|US:R", std::nullopt}, {"FR:12", 12},
        {"US: PG-13", 12}, {"F|US:R", 16}, {"/", std::nullopt},
        {"NR", std::nullopt}, {"Unrated", std::nullopt}, {"Not Rated", std::nullopt}, {"", std::nullopt},
        {"   ", std::nullopt}, {"M", std::nullopt}, {"18", 18}, {"21", 18}, {"22", std::nullopt},
        {"99999999999", std::nullopt}, {"4294967295", std::nullopt}, {"7", 10}, {"6", 0},
        {"Freigegeben ohne Altersbeschränkung", std::nullopt}, {"FSK ab 0 freigegeben", 0}, {"Für alle", 0},
        {"Pour tous", 0}, {"All audiences", 0},
    };
    for (auto [texte, age] : cas) {
        auto lu = classification_lire(texte);
        EXPECT_EQ(lu ? std::optional<int>(*lu) : std::nullopt, age) << texte;
    }
}

TEST(Genres, Libelles)
{
    EXPECT_EQ(genre_libelle("sf", "de"), "Science-Fiction");
    EXPECT_EQ(genre_libelle("sf", "pt"), "Science fiction");
    EXPECT_EQ(genre_libelle("sf", ""), "Science fiction");
    EXPECT_EQ(genre_libelle("sf", "FR"), "Science fiction");
    EXPECT_EQ(genre_libelle("comedie", "fr"), "Comédie");
    EXPECT_EQ(genre_libelle("guerre", "es"), "Bélica");
    EXPECT_EQ(genre_libelle("romance", "de"), "Liebesfilm");
    EXPECT_EQ(genre_libelle("drame", "it"), "Drammatico");
    EXPECT_FALSE(genre_libelle("musique", "fr"));
}

TEST(Genres, MotsDansCinqLangues)
{
    using V = std::vector<std::string_view>;
    const std::vector<std::pair<const char*, V>> cas{
        {"science-fiction", {"sf"}},
        {"sf", {"sf"}},
        {"sfx", {}},
        {"film noir", {"policier"}},
        {"noirs", {}},
        {"dramatic comedy", {"comedie", "drame"}},
        {"warrior", {}},
        {"war movie", {"guerre"}},
        {"documentaire historique", {"drame", "documentaire"}},
        {"xaction", {}},
        {"komodie", {"comedie"}},
        {"pelicula de terror", {"horreur"}},
        {"dessin anime", {"animation"}},
        {"film d'animation", {}},
        {"commedia romantica", {"comedie", "romance"}},
        {"kriegsfilm", {"guerre"}},
        {"familienfilm", {"famille"}},
        {"ciencia ficcion", {"sf"}},
        {"fantascienza", {"fantastique", "sf"}},
        {"", {}},
    };
    for (const auto& [texte, cles] : cas)
        EXPECT_EQ(genres_reperer(texte), cles) << texte;
}

TEST(Langues, SousTitresVoisins)
{
    const std::vector<std::string> fichiers{
        "Film.srt", "film.FR.SRT", "Film.en.forced.srt", "Film.VOSTFR.sdh.ass", "Film.fr-zizuze-recale.srt",
        "Film.fr.en.srt", "Film2.fr.srt", "Filmfr.srt", "Film.fr.sub", "Film.fr.srt.bak", "Film.mkv", "Film",
        "Film.Forcés_Deutsch.vtt",
    };
    auto st = noms_suffixe_sous_titre(fichiers, "Film");
    ASSERT_EQ(st.size(), 7u);
    auto voisin = [](std::string_view f, std::optional<std::string> l, bool force, bool mal, bool prod, bool rec) {
        SousTitreVoisin s;
        s.fichier = f;
        s.langue = std::move(l);
        s.force = force;
        s.malentendants = mal;
        s.produit = prod;
        s.recale = rec;
        return s;
    };
    EXPECT_EQ(st[0], voisin("Film.srt", std::nullopt, false, false, false, false));
    EXPECT_EQ(st[1], voisin("film.FR.SRT", "fr", false, false, false, false));
    EXPECT_EQ(st[2], voisin("Film.en.forced.srt", "en", true, false, false, false));
    EXPECT_EQ(st[3], voisin("Film.VOSTFR.sdh.ass", std::nullopt, false, true, false, false));
    EXPECT_EQ(st[4], voisin("Film.fr-zizuze-recale.srt", "fr", false, false, true, true));
    EXPECT_EQ(st[5], voisin("Film.fr.en.srt", "fr", false, false, false, false));
    EXPECT_EQ(st[6], voisin("Film.Forcés_Deutsch.vtt", "de", true, false, false, false));
    // The entries refer to the caller's list.
    EXPECT_EQ(st[0].fichier.data(), fichiers[0].data());
}

TEST(Spectacles, DossiersDeSpectacles)
{
    const std::vector<std::pair<const char*, SpectacleDossier>> cas{
        {"Spectacles", SpectacleDossier::spectacles},
        {"Stand-Up", SpectacleDossier::spectacles},
        {"Spectacles enfants", SpectacleDossier::spectacles_enfants},
        {"Spectacle pour les petits", SpectacleDossier::spectacles_enfants},
        {"Bühnenshows Kinder", SpectacleDossier::spectacles_enfants},
        {"One-Man-Show (2019)", SpectacleDossier::spectacles},
        {"Espectáculos", SpectacleDossier::spectacles},
        {"Spectaculaire", SpectacleDossier::aucun},
        {"Mes spectacles", SpectacleDossier::aucun},
        {"Spectacles enfantins", SpectacleDossier::spectacles},
        {"", SpectacleDossier::aucun},
    };
    for (auto [nom, attendu] : cas)
        EXPECT_EQ(spectacle_dossier(nom), attendu) << nom;

    EXPECT_EQ(spectacle_normaliser("  L'Été — «Ça» x²!"), "l ete ca x²");
    EXPECT_TRUE(spectacle_contient_mot("la grande enfant", {"enfant"}));
    EXPECT_FALSE(spectacle_contient_mot("la grande enfant", {"grand"}));
    EXPECT_TRUE(spectacle_contient_mot("spectacle pour les petits", spectacle_mots_enfants()));
}

} // namespace
