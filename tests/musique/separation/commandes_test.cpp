// The separation commands through the real command table on the headless backend: model
// installation against pins, the PCM upload, jobs (file, stems, errors, stop), the studio
// upload and karaoke finish and save.
#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../../cadre/essai.hpp"
#include "modeles_essai.hpp"
#include "musique/etat.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/separation/etat_separation.hpp"
#include "musique/separation/travail.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
using nlohmann::json;
using Entetes = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

namespace {

using Octets = std::vector<std::uint8_t>;

test::ReglagesEssai reglages()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<Musique>(); };
    return r;
}

Octets octets_de(const fs::path& p)
{
    auto t = test::lire_fichier(p);
    return Octets(t.begin(), t.end());
}

cadre::ReponseIpc envoyer(test::AppliEssai& essai, const std::string& commande, Entetes entetes, Octets corps,
                          const std::string& fenetre = "musique")
{
    cadre::RequeteIpc r;
    r.commande = commande;
    r.fenetre = r.webview = fenetre;
    r.origine = test::AppliEssai::site();
    r.entetes = std::move(entetes);
    r.corps = std::move(corps);
    return essai.moteur().invoquer(std::move(r)).get();
}

Octets tranche(const Octets& v, std::size_t a, std::size_t b)
{
    return {v.begin() + static_cast<std::ptrdiff_t>(a), v.begin() + static_cast<std::ptrdiff_t>(std::min(b, v.size()))};
}

bool ok(const cadre::ReponseIpc& r) { return r.sorte != cadre::ReponseIpc::Sorte::erreur; }

// A program with the music window, its test models and their pins, and one track in the index.
struct Banc {
    test::DossierTemporaire modeles{"separation-modeles"};
    test::AppliEssai essai{reglages()};
    std::shared_ptr<Musique> etat;
    MorceauMusique morceau;

    explicit Banc(const char* accompagnement = "identite_acc.onnx")
    {
        test::faire_modeles_essai(modeles.chemin());
        essai.env().definir("ZIZUZE_MODELES_IA_ESSAI",
                            test::epingles_essai(modeles / "identite.onnx", modeles / accompagnement));
        essai.fenetre("musique");
        essai.fenetre("musique-mini");
        etat = essai.appli().etat<Musique>();
        morceau = ajouter_morceau("/musique/Chanson.flac", "Chanson", 4242);
    }

    MorceauMusique ajouter_morceau(const fs::path& chemin, const std::string& titre, std::uint64_t taille)
    {
        MorceauMusique m;
        m.chemin = chemin;
        m.id = musique_id_chemin(chemin);
        m.taille = taille;
        m.titre = titre;
        m.artiste = "Artiste";
        m.album = "Album";
        EXPECT_TRUE(avec_index(*etat, [&](IndexMusique& i) { i.titres.push_back(m); }));
        return m;
    }

    cadre::ReponseIpc installer(const fs::path& fichier)
    {
        return envoyer(essai, "musique_ia_modele", {}, octets_de(fichier));
    }

    void installer_les_deux(const char* accompagnement = "identite_acc.onnx")
    {
        ASSERT_EQ(installer(modeles / "identite.onnx").valeur, "vocals.onnx");
        ASSERT_EQ(installer(modeles / accompagnement).valeur, "accompaniment.onnx");
    }

    cadre::ReponseIpc pcm(const std::string& id, std::uint64_t debut, std::uint64_t total, Octets corps)
    {
        return envoyer(essai, "musique_ia_pcm",
                       {{"x-id", id}, {"x-debut", std::to_string(debut)}, {"x-total", std::to_string(total)}},
                       std::move(corps));
    }

    // The whole PCM in chunks of at most 100,000 bytes.
    void envoyer_pcm(const std::string& id, const Octets& pcm_)
    {
        for (std::size_t a = 0; a < pcm_.size(); a += 100000)
            ASSERT_TRUE(ok(pcm(id, a, pcm_.size(), tranche(pcm_, a, a + 100000))));
    }

    json etat_ia(std::optional<std::string> id = std::nullopt)
    {
        return essai.appeler("musique", "musique_ia_etat", id ? json{{"id", *id}} : json::object()).valeur;
    }

    // Waits for the running job to end; answers the last state.
    json attendre_fin()
    {
        json e;
        EXPECT_TRUE(test::attendre([&] { e = etat_ia(); return e["travail"].is_null(); }, 120s));
        return e;
    }

    fs::path separations() const { return *dossier_musique() / "separations"; }
    fs::path fichier_separation(const MorceauMusique& m) const
    {
        return separations() / fmt::format("{}-{}.wav", m.id, m.taille);
    }
};

std::int16_t echantillon(const std::string& wav, std::size_t trame, std::size_t canal)
{
    std::int16_t s;
    std::memcpy(&s, wav.data() + 68 + 8 * trame + 2 * canal, 2);
    return s;
}

std::int16_t entree(const Octets& pcm, std::size_t trame, std::size_t canal)
{
    std::int16_t s;
    std::memcpy(&s, pcm.data() + 4 * trame + 2 * canal, 2);
    return s;
}

} // namespace

TEST(SeparationCommandes, InstallationDesModelesSelonLesEpingles)
{
    Banc b;
    EXPECT_EQ(b.etat_ia()["modeles"], false);
    auto dossier = *dossier_modeles_ia();
    auto refus = "fichier refusé : ce n'est pas le modèle attendu (empreinte différente)";

    // One byte changed (same size), a file of another model, and nothing at all.
    auto change = octets_de(b.modeles / "identite.onnx");
    change[change.size() / 2] ^= 1;
    for (const auto& corps : {change, octets_de(b.modeles / "moitie.onnx"), Octets{}})
        EXPECT_EQ(envoyer(b.essai, "musique_ia_modele", {}, corps).erreur, refus);
    EXPECT_FALSE(fs::exists(dossier));

    EXPECT_NE(envoyer(b.essai, "musique_ia_modele", {}, octets_de(b.modeles / "identite.onnx"), "musique-mini").erreur, "");
    b.installer_les_deux();
    ASSERT_EQ(b.installer(b.modeles / "identite.onnx").valeur, "vocals.onnx"); // twice: replaced, same bytes
    EXPECT_EQ(test::lire_fichier(dossier / "vocals.onnx"), test::lire_fichier(b.modeles / "identite.onnx"));
    EXPECT_EQ(b.etat_ia()["modeles"], true);
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 2); // no temporary left

    // "modeles" looks at the sizes only.
    test::ecrire_fichier(dossier / "accompaniment.onnx", "court");
    EXPECT_EQ(b.etat_ia()["modeles"], false);
}

TEST(SeparationCommandes, TravailDUneSecondeEcritLeWavDuCache)
{
    if (!test::outil_present("ffprobe"))
        GTEST_SKIP() << "ffprobe requis";
    Banc b;
    b.installer_les_deux();
    const auto pcm = test::pcm_essai(44100);
    b.envoyer_pcm(b.morceau.id, pcm);
    auto lance = b.essai.appeler("musique", "musique_ia_lancer", json{{"id", b.morceau.id}});
    ASSERT_TRUE(ok(lance)) << lance.erreur;
    auto fin = b.attendre_fin();
    EXPECT_TRUE(fin["erreur"].is_null()) << fin.dump();

    const auto wav = b.fichier_separation(b.morceau);
    ASSERT_TRUE(fs::exists(wav));
    EXPECT_EQ(fs::file_size(wav), 352868u); // 68 + 8 × 44,100
    auto sonde = test::executer({"ffprobe", "-v", "error", "-show_streams", "-of", "json", wav.string()});
    auto flux = json::parse(sonde.sortie)["streams"][0];
    EXPECT_EQ(flux["codec_name"], "pcm_s16le");
    EXPECT_EQ(flux["channels"], 4);
    EXPECT_EQ(flux["sample_rate"], "44100");
    EXPECT_EQ(flux["channel_layout"], "quad"); // front left, front right, back left, back right
    const auto octets = test::lire_fichier(wav);
    std::uint32_t masque;
    std::memcpy(&masque, octets.data() + 40, 4);
    EXPECT_EQ(masque, 0x33u);

    // Identity models: each stem about half the input, accompaniment + voice = the input.
    int ecart_somme = 0, ecart_moitie = 0;
    for (std::size_t i = 0; i < 44100; ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            const int x = entree(pcm, i, c), acc = echantillon(octets, i, c), voix = echantillon(octets, i, c + 2);
            ecart_somme = std::max(ecart_somme, std::abs(acc + voix - x));
            ecart_moitie = std::max({ecart_moitie, std::abs(2 * acc - x), std::abs(2 * voix - x)});
        }
    EXPECT_LE(ecart_somme, 2);
    EXPECT_LE(ecart_moitie, 3);

    auto e = b.etat_ia(b.morceau.id);
    EXPECT_EQ(e["pret"], true);
    EXPECT_EQ(e["studio"], false);
    EXPECT_EQ(e["enregistre"], false);
    EXPECT_EQ(e, b.etat_ia(b.morceau.id)); // stable; key order is the JSON's own

    // The models stay loaded: a second job runs with the files gone.
    fs::remove_all(*dossier_modeles_ia());
    auto autre = b.ajouter_morceau("/musique/Autre.flac", "Autre", 77);
    b.envoyer_pcm(autre.id, test::pcm_essai(1000));
    ASSERT_TRUE(ok(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", autre.id}})));
    fin = b.attendre_fin();
    EXPECT_TRUE(fin["erreur"].is_null()) << fin.dump();
    EXPECT_EQ(fs::file_size(b.fichier_separation(autre)), 68u + 8000u);
}

TEST(SeparationCommandes, EchecsDuTravail)
{
    struct Cas {
        const char* accompagnement;    // pinned and installed as accompaniment.onnx
        bool installer_accompagnement;
        std::string debut_erreur;
    } cas[] = {
        {"moitie.onnx", true, "sortie du modèle : 524288 valeurs au lieu de 1048576"},
        {"identite_acc.onnx", false, "modèle "},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.accompagnement);
        Banc b(c.accompagnement);
        ASSERT_EQ(b.installer(b.modeles / "identite.onnx").valeur, "vocals.onnx");
        if (c.installer_accompagnement) {
            ASSERT_EQ(b.installer(b.modeles / c.accompagnement).valeur, "accompaniment.onnx");
        }
        b.envoyer_pcm(b.morceau.id, test::pcm_essai(2000));
        ASSERT_TRUE(ok(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", b.morceau.id}})));
        auto fin = b.attendre_fin();
        ASSERT_TRUE(fin["erreur"].is_object()) << fin.dump();
        EXPECT_EQ(fin["erreur"]["id"], b.morceau.id);
        const std::string message = fin["erreur"]["message"];
        EXPECT_TRUE(message.starts_with(c.debut_erreur)) << message;
        EXPECT_FALSE(fs::exists(b.fichier_separation(b.morceau)));
        // The pair is kept only once both models have loaded.
        const bool gardes = avec_separation(*b.etat, [](EtatSeparation& s) { return s.modeles != nullptr; }).value();
        EXPECT_EQ(gardes, c.installer_accompagnement);
        if (!c.installer_accompagnement) {
            EXPECT_NE(message.find("accompaniment.onnx illisible : "), std::string::npos) << message;
        }
    }
}

TEST(SeparationCommandes, EnvoiPcmArretEtTravailEnCours)
{
    Banc b;
    b.installer_les_deux();
    const auto& id = b.morceau.id;
    std::string majuscules = id;
    for (auto& ch : majuscules)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    struct Cas {
        Entetes entetes;
        std::string erreur;
    } cas[] = {
        {{{"x-id", "xyz"}, {"x-debut", "0"}, {"x-total", "8"}}, "identifiant refusé"},
        {{{"x-id", id}, {"x-debut", "-1"}, {"x-total", "8"}}, "début manquant"},
        {{{"x-id", id}, {"x-debut", "0"}, {"x-total", "+"}}, "taille manquante"},
        {{{"x-id", id}, {"x-debut", "0"}, {"x-total", "0"}}, "morceau refusé pour la séparation (0 octets : 40 minutes au plus)"},
        {{{"x-id", id}, {"x-debut", "0"}, {"x-total", "6"}}, "morceau refusé pour la séparation (6 octets : 40 minutes au plus)"},
        {{{"x-id", id}, {"x-debut", "0"}, {"x-total", "423360004"}},
         "morceau refusé pour la séparation (423360004 octets : 40 minutes au plus)"},
        {{{"x-id", id}, {"x-debut", "4"}, {"x-total", "8"}}, "tranche sans début"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(envoyer(b.essai, "musique_ia_pcm", c.entetes, {1, 2, 3, 4}).erreur, c.erreur);

    // Out of order, past the total, the other track: the upload is dropped each time.
    ASSERT_TRUE(ok(b.pcm(id, 0, 8, {1, 2, 3, 4})));
    EXPECT_TRUE(ok(b.pcm(id, 4, 8, {}))); // empty chunk at the right place
    EXPECT_EQ(b.pcm(id, 4, 8, {1, 2, 3, 4, 5}).erreur, "tranche hors d'ordre");
    EXPECT_EQ(b.pcm(id, 4, 8, {1, 2, 3, 4}).erreur, "tranche sans début");
    ASSERT_TRUE(ok(b.pcm(majuscules, 0, 8, {1, 2, 3, 4})));
    ASSERT_TRUE(ok(b.pcm(majuscules, 4, 8, {1, 2, 3, 4})));
    EXPECT_EQ(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", id}}).erreur, "morceau incomplet");
    EXPECT_EQ(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", "0123456789abcdef"}}).erreur, "morceau inconnu");
    EXPECT_EQ(b.essai.appeler("musique-mini", "musique_ia_lancer", json{{"id", id}}).sorte, cadre::ReponseIpc::Sorte::erreur);
    ASSERT_TRUE(ok(b.pcm(id, 0, 8, {1, 2, 3, 4})));
    EXPECT_EQ(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", id}}).erreur, "morceau incomplet");

    // A long job (four blocks): a second start is refused and keeps the pending upload; the
    // stop ends the job with its text and no file.
    const auto long_ = test::pcm_essai(3 * 522240);
    b.envoyer_pcm(id, long_);
    ASSERT_TRUE(ok(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", id}})));
    ASSERT_TRUE(ok(b.pcm(id, 0, 8, {1, 2, 3, 4})));
    ASSERT_TRUE(ok(b.pcm(id, 4, 8, {1, 2, 3, 4})));
    EXPECT_EQ(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", id}}).erreur,
              "une séparation est déjà en cours");
    auto pendant = b.etat_ia();
    EXPECT_EQ(pendant["travail"]["id"], id);
    ASSERT_TRUE(ok(b.essai.appeler("musique", "musique_ia_annuler", json::object())));
    auto fin = b.attendre_fin();
    EXPECT_EQ(fin["erreur"], (json{{"id", id}, {"message", "séparation arrêtée"}}));
    EXPECT_FALSE(fs::exists(b.fichier_separation(b.morceau)));
    if (fs::exists(b.separations())) {
        EXPECT_TRUE(fs::is_empty(b.separations()));
    }
    // The stop also dropped the upload.
    EXPECT_EQ(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", id}}).erreur, "morceau incomplet");
    EXPECT_TRUE(ok(b.essai.appeler("musique", "musique_ia_annuler", json::object())));
}

TEST(SeparationCommandes, VerrouEmpoisonneLibereLeTravail)
{
    Banc b;
    ASSERT_TRUE(avec_separation(*b.etat, [](EtatSeparation& s) { s.en_cours = "0123456789abcdef"; }));
    try {
        auto g = b.etat->travaux.verrouiller();
        throw std::runtime_error("panne");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(b.etat_ia().is_null(), true); // the state command answers the poisoned text
    EXPECT_EQ(b.essai.appeler("musique", "musique_ia_etat", json::object()).erreur,
              "poisoned lock: another task failed inside");

    // The job that meets the poisoned record still clears the running mark.
    separation::TravailSeparation t{b.modeles.chemin() / "nulle-part", test::pcm_essai(10), "0123456789abcdef",
                                    b.separations() / "x.wav", std::make_shared<std::atomic<bool>>(false)};
    separation::executer_separation(*b.etat, std::move(t));
    auto e = b.etat_ia();
    EXPECT_TRUE(e["travail"].is_null()) << e.dump();
    EXPECT_EQ(e["erreur"]["message"], "poisoned lock: another task failed inside");
    b.envoyer_pcm(b.morceau.id, test::pcm_essai(10));
    EXPECT_TRUE(ok(b.essai.appeler("musique", "musique_ia_lancer", json{{"id", b.morceau.id}})));
    b.attendre_fin();
}
