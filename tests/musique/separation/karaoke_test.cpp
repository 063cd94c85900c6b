// Studio versions received in chunks, and karaoke finish and save, through the real command
// table on the headless backend.
#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../../cadre/essai.hpp"
#include "musique/etat.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
using nlohmann::json;
using Entetes = std::vector<std::pair<std::string, std::string>>;
using Octets = std::vector<std::uint8_t>;

namespace {

struct BancKaraoke {
    test::AppliEssai essai{[] {
        test::ReglagesEssai r;
        r.constructeur = [](cadre::Constructeur& c) { c.gerer<Musique>(); };
        return r;
    }()};
    std::shared_ptr<Musique> etat;
    MorceauMusique morceau;
    fs::path karaoke, separations;

    BancKaraoke()
    {
        essai.fenetre("musique");
        etat = essai.appli().etat<Musique>();
        morceau.chemin = "/musique/Titre.mp3";
        morceau.id = musique_id_chemin(morceau.chemin);
        morceau.taille = 1234;
        morceau.titre = "Titre";
        morceau.artiste = "Artiste";
        morceau.album = "Album";
        EXPECT_TRUE(avec_index(*etat, [&](IndexMusique& i) { i.titres.push_back(morceau); }));
        karaoke = *dossier_karaoke();
        separations = *dossier_musique() / "separations";
    }

    cadre::ReponseIpc studio(const std::string& id, std::uint64_t debut, std::uint64_t total, Octets corps)
    {
        cadre::RequeteIpc r;
        r.commande = "musique_ia_studio";
        r.fenetre = r.webview = "musique";
        r.origine = test::AppliEssai::site();
        r.entetes = {{"x-id", id}, {"x-debut", std::to_string(debut)}, {"x-total", std::to_string(total)}};
        r.corps = std::move(corps);
        return essai.moteur().invoquer(std::move(r)).get();
    }

    cadre::ReponseIpc appeler(const char* commande, json corps) { return essai.appeler("musique", commande, corps); }
    fs::path k(const std::string& suffixe) const { return karaoke / (morceau.id + suffixe); }
    fs::path studio_final() const { return separations / fmt::format("{}-1234.studio.wav", morceau.id); }
    fs::path separation() const { return separations / fmt::format("{}-1234.wav", morceau.id); }
};

// A 4-channel 16-bit 44.1 kHz header (format tag and channels adjustable) and some samples.
Octets wav(std::size_t taille, std::uint16_t format = 0xFFFE, std::uint16_t canaux = 4)
{
    Octets o(taille, 0);
    auto u16 = [&](std::size_t p, std::uint16_t v) { o[p] = v & 0xFF; o[p + 1] = v >> 8; };
    auto u32 = [&](std::size_t p, std::uint32_t v) { for (int i = 0; i < 4; ++i) o[p + i] = (v >> (8 * i)) & 0xFF; };
    std::memcpy(o.data(), "RIFF", 4);
    std::memcpy(o.data() + 8, "WAVEfmt ", 8);
    u16(20, format);
    u16(22, canaux);
    u32(24, 44100);
    u16(34, 16);
    for (std::size_t i = 68; i < taille; ++i)
        o[i] = static_cast<std::uint8_t>(i);
    return o;
}

bool reussie(const cadre::ReponseIpc& r) { return r.sorte != cadre::ReponseIpc::Sorte::erreur; }

} // namespace

TEST(StudioSeparation, EnvoiEnTranches)
{
    BancKaraoke b;
    const auto& id = b.morceau.id;
    const auto bon = wav(1000);
    struct Cas {
        std::string id;
        std::uint64_t debut, total;
        Octets corps;
        std::string erreur;
    } cas[] = {
        {"xyz", 0, 1000, bon, "identifiant refusé"},
        {id, 0, 43, bon, "titre séparé refusé (43 octets : 10 minutes au plus)"},
        {id, 0, 211681025, bon, "titre séparé refusé (211681025 octets : 10 minutes au plus)"},
        {id, 0, 1000, Octets(bon.begin(), bon.begin() + 35), "titre séparé refusé : WAV 4 canaux 16 bits 44,1 kHz attendu"},
        {id, 0, 1000, wav(100, 3), "titre séparé refusé : WAV 4 canaux 16 bits 44,1 kHz attendu"},
        {id, 0, 1000, wav(100, 1, 2), "titre séparé refusé : WAV 4 canaux 16 bits 44,1 kHz attendu"},
        {id, 0, 500, bon, "tranche hors d'ordre"}, // longer than the total, after the header check
        {id, 18446744073709551615ULL, 1000, {1}, "tranche hors d'ordre"}, // offset + length wraps
        {"0123456789ABCDEF", 0, 1000, bon, "morceau inconnu"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(b.studio(c.id, c.debut, c.total, c.corps).erreur, c.erreur) << c.erreur;
    EXPECT_FALSE(fs::exists(b.separations));

    // A chunk at another offset than the partial file's end deletes it.
    ASSERT_TRUE(reussie(b.studio(id, 0, 1000, Octets(bon.begin(), bon.begin() + 400))));
    EXPECT_EQ(b.studio(id, 300, 1000, Octets(bon.begin() + 300, bon.begin() + 500)).erreur, "tranche hors d'ordre");
    EXPECT_TRUE(b.studio(id, 400, 1000, Octets(bon.begin() + 400, bon.end())).erreur.starts_with("tranche sans début : "));

    // A separated title already there; the complete upload lands beside it.
    fs::create_directories(b.separations);
    test::ecrire_fichier(b.separation(), "séparé");
    ASSERT_TRUE(reussie(b.studio(id, 0, 1000, Octets(bon.begin(), bon.begin() + 400))));
    ASSERT_TRUE(reussie(b.studio(id, 400, 1000, Octets(bon.begin() + 400, bon.end()))));
    EXPECT_EQ(test::lire_fichier(b.studio_final()), std::string(bon.begin(), bon.end()));
    EXPECT_FALSE(fs::exists(fs::path(b.studio_final()).replace_extension("part")));
    auto e = b.appeler("musique_ia_etat", json{{"id", id}}).valeur;
    EXPECT_EQ(e["studio"], true);
    EXPECT_EQ(e["pret"], true);
}

TEST(KaraokeSeparation, FinirAvecLesPistesPreparees)
{
    BancKaraoke b;
    const auto& id = b.morceau.id;
    fs::create_directories(b.karaoke);
    auto preparer = [&](const char* piste) { test::ecrire_fichier(b.k(fmt::format(".{}.pret", piste)), piste); };

    // Refusals before anything is touched.
    struct Cas {
        json corps;
        std::string erreur;
    } cas[] = {
        {{{"id", "12345"}}, "identifiant refusé"},
        {{{"id", id}, {"paroles", std::string(524289, 'a')}}, "paroles refusées"},
        {{{"id", id}, {"paroles", std::string("a\0b", 3)}}, "paroles refusées"},
        {{{"id", id}}, "piste « acc » manquante"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(b.appeler("musique_karaoke_finir", c.corps).erreur, c.erreur);
    preparer("acc");
    EXPECT_EQ(b.appeler("musique_karaoke_finir", json{{"id", id}}).erreur, "piste « voix » manquante");
    EXPECT_TRUE(fs::exists(b.k(".acc.pret")));

    // With an uncompressed karaoke and lyrics already there.
    preparer("voix");
    test::ecrire_fichier(b.k(".wav"), "ancien");
    test::ecrire_fichier(b.k(".lrc"), "[00:01]la");
    auto r = b.appeler("musique_karaoke_finir", json{{"id", id}, {"paroles", std::string(524288, 'x')}});
    ASSERT_TRUE(reussie(r)) << r.erreur;
    EXPECT_EQ(r.valeur["compresse"], true);
    EXPECT_EQ(r.valeur["titre"], "Titre");
    EXPECT_EQ(r.valeur["studio"], false);
    EXPECT_EQ(r.valeur["paroles"], true);
    EXPECT_FALSE(fs::exists(b.k(".wav")));
    EXPECT_EQ(test::lire_fichier(b.k(".acc.webm")), "acc");
    EXPECT_EQ(fs::file_size(b.k(".lrc")), 524288u);
    const auto date = r.valeur["date"];
    const auto doc = test::lire_fichier(b.k(".json"));
    EXPECT_EQ(doc, json::parse(doc).dump()); // compact, keys in byte order

    // Finished again with new stems and no lyrics: the date and the lyrics stay.
    preparer("acc");
    preparer("voix");
    r = b.appeler("musique_karaoke_finir", json{{"id", id}, {"paroles", "  \n"}});
    ASSERT_TRUE(reussie(r)) << r.erreur;
    EXPECT_EQ(r.valeur["date"], date);
    EXPECT_EQ(fs::file_size(b.k(".lrc")), 524288u);

    // A stale published voice does not stand for a missing prepared one beside a new accompaniment.
    preparer("acc");
    EXPECT_EQ(b.appeler("musique_karaoke_finir", json{{"id", id}}).erreur, "piste « voix » manquante");
    EXPECT_TRUE(fs::exists(b.k(".acc.pret")));
}

TEST(KaraokeSeparation, FinInterrompueEntreLesDeuxDeplacementsPuisRepetee)
{
    BancKaraoke b;
    const auto& id = b.morceau.id;
    fs::create_directories(b.karaoke);
    // The accompaniment was moved, then the program stopped before the voice.
    test::ecrire_fichier(b.k(".acc.webm"), "acc neuf");
    test::ecrire_fichier(b.k(".voix.pret"), "voix neuve");
    test::ecrire_fichier(b.k(".wav"), "ancien");
    auto r = b.appeler("musique_karaoke_finir", json{{"id", id}});
    ASSERT_TRUE(reussie(r)) << r.erreur;
    EXPECT_EQ(r.valeur["compresse"], true);
    EXPECT_EQ(test::lire_fichier(b.k(".voix.webm")), "voix neuve");
    EXPECT_FALSE(fs::exists(b.k(".voix.pret")));
    EXPECT_FALSE(fs::exists(b.k(".wav")));
    // Both moved, the document not written: repeating succeeds too.
    fs::remove(b.k(".json"));
    EXPECT_TRUE(reussie(b.appeler("musique_karaoke_finir", json{{"id", id}})));
    EXPECT_TRUE(fs::exists(b.k(".json")));
}

TEST(KaraokeSeparation, FinirPourUnTitreSortiDeLaBibliotheque)
{
    BancKaraoke b;
    const std::string parti = "00000000000000aa";
    fs::create_directories(b.karaoke);
    test::ecrire_fichier(b.karaoke / (parti + ".acc.pret"), "a");
    test::ecrire_fichier(b.karaoke / (parti + ".voix.pret"), "v");
    EXPECT_EQ(b.appeler("musique_karaoke_finir", json{{"id", parti}}).erreur, "morceau inconnu");
    test::ecrire_fichier(b.karaoke / (parti + ".json"),
                         R"({"id":"00000000000000aa","titre":"  Vieux\u0001 titre ","artiste":"X","studio":true,"date":17})");
    auto r = b.appeler("musique_karaoke_finir", json{{"id", parti}});
    ASSERT_TRUE(reussie(r)) << r.erreur;
    EXPECT_EQ(r.valeur["titre"], "Vieux titre");
    EXPECT_EQ(r.valeur["studio"], true);
    EXPECT_EQ(r.valeur["date"], 17);
    EXPECT_EQ(b.appeler("musique_karaoke_enregistrer", json{{"id", parti}}).erreur, "morceau inconnu");
}

TEST(KaraokeSeparation, EnregistrerDepuisLeStudioOuLaSeparation)
{
    BancKaraoke b;
    const auto& id = b.morceau.id;
    EXPECT_EQ(b.appeler("musique_karaoke_enregistrer", json{{"id", id}}).erreur,
              "pas encore de karaoké préparé pour ce titre");
    std::string majuscules = id;
    for (auto& c : majuscules)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(b.appeler("musique_karaoke_enregistrer", json{{"id", majuscules}}).erreur, "morceau inconnu");

    fs::create_directories(b.separations);
    test::ecrire_fichier(b.separation(), "séparé");
    auto r = b.appeler("musique_karaoke_enregistrer", json{{"id", id}, {"paroles", "[00:01]un"}});
    ASSERT_TRUE(reussie(r)) << r.erreur;
    EXPECT_EQ(r.valeur["studio"], false);
    EXPECT_EQ(r.valeur["compresse"], false);
    EXPECT_EQ(r.valeur["artiste"], "Artiste");
    EXPECT_EQ(r.valeur["album"], "Album");
    EXPECT_EQ(test::lire_fichier(b.k(".wav")), "séparé");
    EXPECT_EQ(test::lire_fichier(b.k(".lrc")), "[00:01]un");
    EXPECT_FALSE(fs::exists(b.k(".part")));

    // The studio version wins; blank lyrics remove the file; published stems stay preferred.
    test::ecrire_fichier(b.studio_final(), "studio");
    test::ecrire_fichier(b.k(".acc.webm"), "a");
    test::ecrire_fichier(b.k(".voix.webm"), "v");
    r = b.appeler("musique_karaoke_enregistrer", json{{"id", id}, {"paroles", " "}});
    ASSERT_TRUE(reussie(r)) << r.erreur;
    EXPECT_EQ(r.valeur["studio"], true);
    EXPECT_EQ(r.valeur["compresse"], true);
    EXPECT_EQ(r.valeur["paroles"], false);
    EXPECT_EQ(test::lire_fichier(b.k(".wav")), "studio");
    auto e = b.appeler("musique_ia_etat", json{{"id", id}}).valeur;
    EXPECT_EQ(e["enregistre"], true);
    EXPECT_EQ(e["voixSeparee"], true);
}
