// Whole analysis passes over libraries made by ffmpeg: probes, ASS effects, episode intros
// and credits from their shared sound, a film's credits from its black end, step texts and
// save points; then a runner with no free slot and an ffprobe that fails.
#include "bibliotheque_generee.hpp"
#include "../../lecteur/essai_lecteur.hpp"
#include "mediatheque/analyse/affiches_etape.hpp"
#include "mediatheque/analyse/chapitres.hpp"
#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/analyse/passe.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "outils_media/execution.hpp"
#include "plateforme/dossiers.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <thread>

namespace zizuze::mediatheque::analyse {
namespace {

namespace fs = std::filesystem;
using test::contexte_essai;

// Step texts as the pass sets them.
struct Etapes {
    std::mutex m;
    std::vector<std::string> vues;
    Etapes()
    {
        detail::essai_observer_etapes([this](const std::string& e) {
            std::lock_guard g(m);
            vues.push_back(e);
        });
    }
    ~Etapes() { detail::essai_observer_etapes(nullptr); }
};

std::size_t occurrences(const std::string& texte, std::string_view motif)
{
    std::size_t n = 0;
    for (auto i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i + 1))
        ++n;
    return n;
}

// Posters of a pass failing for one cause (no ffmpeg on the PC, say) give one line for the
// cause and one count, not one line per video.
TEST(AffichesPasse, UneLigneParCauseDEchec)
{
    test::EnvironnementIsole env;
    auto contexte = contexte_essai(env.donnees() / "zizuze", env.donnees() / "Videos", false);
    auto construit = std::make_shared<mediatheque::CatalogueConstruit>();
    for (int i = 0; i < 5; ++i)
        construit->tables.images["v" + std::to_string(i) + ".a"] = {mediatheque::SourceImage::Sorte::image_video,
                                                                    "Videos/v" + std::to_string(i) + ".mkv", 10, true};
    mediatheque::mediatheque_verrouiller(*contexte)->catalogue = construit;
    int appels = 0;
    affiche_servir_brancher([&](mediatheque::ContexteMediatheque&, const std::string& id, std::uint32_t)
                                -> std::expected<fs::path, std::string> {
        ++appels;
        if (id == "v0.a")
            return std::unexpected("autre cause");
        return std::unexpected("ffmpeg absent : pas d'affiche maison");
    });
    ::testing::internal::CaptureStderr();
    const bool arrete = affiches_preparer(*contexte);
    const std::string journal = ::testing::internal::GetCapturedStderr();
    affiche_servir_brancher(nullptr);

    EXPECT_FALSE(arrete);
    EXPECT_EQ(appels, 5);
    EXPECT_EQ(occurrences(journal, "affiche maison : ffmpeg absent"), 1u) << journal;
    EXPECT_EQ(occurrences(journal, "affiche maison : 3 fois de plus : ffmpeg absent : pas d'affiche maison"), 1u)
        << journal;
    EXPECT_EQ(occurrences(journal, "affiche maison : autre cause"), 1u) << journal;
    EXPECT_EQ(occurrences(journal, "fois de plus : autre cause"), 0u) << journal;
}

class PasseComplete : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dossier_ = new test::DossierTemporaire("zizuze-analyse");
        test::bibliotheque_generer(dossier_->chemin() / "Videos");
    }
    static void TearDownTestSuite()
    {
        delete dossier_;
        dossier_ = nullptr;
    }
    static fs::path partage() { return dossier_->chemin() / "Videos"; }
    static test::DossierTemporaire* dossier_;
};
test::DossierTemporaire* PasseComplete::dossier_ = nullptr;

TEST_F(PasseComplete, SondesEffetsReperesEtEtapes)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    auto contexte = contexte_essai(env.donnees() / "zizuze", partage(), true);
    std::vector<std::pair<std::string, std::uint32_t>> affiches;
    affiche_servir_brancher([&](mediatheque::ContexteMediatheque&, const std::string& id, std::uint32_t largeur)
                                -> std::expected<fs::path, std::string> {
        affiches.emplace_back(id, largeur);
        return std::unexpected("pas d'affiche ici");
    });
    Etapes etapes;
    const auto r = travail_passe(*contexte, "PC essai");
    affiche_servir_brancher(nullptr);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(etapes.vues, (std::vector<std::string>{"parcours", "sonde", "affiches", "reperes", "pret"}));

    auto etat = mediatheque::mediatheque_verrouiller(*contexte);
    const auto& videos = etat->cache.videos;
    ASSERT_EQ(videos.size(), 6u);
    for (const auto& [chemin, e] : videos) {
        ASSERT_TRUE(e.sonde) << chemin;
        EXPECT_EQ(e.sonde->version, 2) << chemin;
        EXPECT_TRUE(e.sonde->video) << chemin;
        EXPECT_FALSE(e.sonde_echec) << chemin;
        EXPECT_EQ(e.media.size(), 32u) << chemin;
        EXPECT_NE(e.ajoute, 0u) << chemin;
        ASSERT_TRUE(e.reperes) << chemin;
        EXPECT_EQ(e.reperes->version, 1) << chemin;
    }

    const auto& ass = videos.at("Videos/Films/Sous.Titres.2019.mkv").sonde->integres;
    ASSERT_EQ(ass.size(), 2u);
    EXPECT_EQ(ass[0].index, 1u);
    EXPECT_EQ(ass[0].format, "ass");
    EXPECT_EQ(ass[0].effets, true);
    EXPECT_EQ(ass[1].effets, false);
    EXPECT_TRUE(ass[0].texte);

    for (int i = 0; i < 3; ++i) {
        const auto& e = videos.at("Videos/Series/Essai/Saison 1/Essai.S01E0" + std::to_string(i + 1) + ".mkv");
        ASSERT_TRUE(e.reperes->reperes) << i;
        const auto& rep = *e.reperes->reperes;
        EXPECT_EQ(rep.source, "empreinte");
        ASSERT_TRUE(rep.intro) << i;
        EXPECT_NEAR(rep.intro->first, test::DEBUTS_INTRO[i], 1.0) << i;
        EXPECT_NEAR(rep.intro->second, test::DEBUTS_INTRO[i] + 40, 1.0) << i;
        ASSERT_TRUE(rep.generique) << i;
        EXPECT_NEAR(*rep.generique, test::DEBUT_FIN_COMMUNE, 1.0) << i;
        EXPECT_EQ(rep.confiance, 95) << i; // two neighbours agree on each part
    }

    const auto& film = videos.at("Videos/Films/Noir.2020.mkv");
    ASSERT_TRUE(film.reperes->reperes);
    EXPECT_EQ(film.reperes->reperes->source, "ffmpeg");
    EXPECT_EQ(film.reperes->reperes->confiance, 90);
    EXPECT_EQ(film.reperes->reperes->generique, test::DEBUT_NOIR_FILM);
    EXPECT_FALSE(film.reperes->reperes->intro);

    // Chapters are stored with the probe; the markers step leaves them to the catalogue.
    const auto& chap = videos.at("Videos/Films/Chapitres.2018.mkv");
    ASSERT_EQ(chap.sonde->chapitres.size(), 3u);
    EXPECT_EQ(chap.sonde->chapitres[2].titre, "Générique de fin");
    EXPECT_FALSE(chap.reperes->reperes);
    const auto par_chapitres = reperes_depuis_chapitres(chap.sonde->chapitres, chap.sonde->duree_s);
    ASSERT_TRUE(par_chapitres);
    EXPECT_EQ(par_chapitres->intro, (std::pair<std::uint32_t, std::uint32_t>{0, 10}));
    EXPECT_EQ(par_chapitres->generique, 50u);

    // The walk is stored for the catalogue, the catalogue shows the end of the pass, the cache is saved.
    EXPECT_TRUE(etat->dernier_parcours);
    EXPECT_EQ(etat->parcours.size(), 2u);
    ASSERT_TRUE(etat->instantane);
    const auto instantane = nlohmann::json::parse(*etat->instantane);
    EXPECT_EQ(instantane["travail"]["etape"], "pret");
    EXPECT_TRUE(fs::exists(env.donnees() / "zizuze" / mediatheque::FICHIER_CACHE));
    // Poster frames of the catalogue were asked for at width 300.
    ASSERT_FALSE(affiches.empty());
    for (const auto& [id, largeur] : affiches) {
        EXPECT_TRUE(id.ends_with(".a")) << id;
        EXPECT_EQ(largeur, 300u);
    }
    // No scratch folder of the ASS search is left behind.
    const auto prive = plateforme::chemin_temporaire_prive();
    ASSERT_TRUE(prive);
    for (const auto& f : fs::directory_iterator(*prive)) {
        EXPECT_FALSE(f.path().filename().string().starts_with("zizuze-ass-")) << f.path();
    }
}

TEST_F(PasseComplete, UneSecondePasseNeRefaitRien)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    auto contexte = contexte_essai(env.donnees() / "zizuze", partage(), true);
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    const auto avant = mediatheque::mediatheque_verrouiller(*contexte)->cache.videos;
    // Tools that fail on every file: nothing is selected again, so nothing changes.
    {
        auto etat = mediatheque::mediatheque_verrouiller(*contexte);
        etat->outils = mediatheque::OutilsFfmpeg{"/bin/false", "/bin/false"};
    }
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    EXPECT_EQ(mediatheque::mediatheque_verrouiller(*contexte)->cache.videos, avant);
}

TEST(PasseSansDossier, ErreursDuDebut)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire d;
    auto contexte = contexte_essai(env.donnees(), d.chemin(), false);
    {
        auto etat = mediatheque::mediatheque_verrouiller(*contexte);
        etat->reglage.cle = "court";
    }
    EXPECT_EQ(travail_passe(*contexte, "PC"), std::unexpected(std::string("clé absente")));
    mediatheque::mediatheque_verrouiller(*contexte)->dossiers.clear();
    EXPECT_EQ(travail_passe(*contexte, "PC"), std::unexpected(std::string("aucun dossier")));
    EXPECT_EQ(mediatheque::mediatheque_verrouiller(*contexte)->etape, "parcours");
}

TEST(PasseSansOutils, NiSondeNiReperes)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    test::DossierTemporaire d;
    test::petites_videos(d.chemin(), 2);
    auto contexte = contexte_essai(env.donnees(), d.chemin(), false);
    Etapes etapes;
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    EXPECT_EQ(etapes.vues, (std::vector<std::string>{"parcours", "sonde", "affiches", "pret"}));
    for (const auto& [chemin, e] : mediatheque::mediatheque_verrouiller(*contexte)->cache.videos) {
        EXPECT_FALSE(e.sonde) << chemin;
        EXPECT_FALSE(e.reperes) << chemin;
    }
}

TEST(PasseOutils, OccupesPuisEnEchec)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    test::DossierTemporaire d;
    test::petites_videos(d.chemin(), 2);
    auto contexte = contexte_essai(env.donnees(), d.chemin(), true);

    // Every slot of the runner taken: the probes wait for the next pass.
    outils_media::detail::essai_attente_place(std::chrono::milliseconds(200));
    std::vector<std::thread> dormeurs;
    for (unsigned i = 0; i < outils_media::OUTILS_SIMULTANES; ++i)
        dormeurs.emplace_back([] { (void)outils_media::outil_executer(outils_media::Commande("/bin/sleep", {"4"}), 30); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    for (auto& t : dormeurs)
        t.join();
    outils_media::detail::essai_attente_place(std::chrono::seconds(120));
    {
        auto etat = mediatheque::mediatheque_verrouiller(*contexte);
        ASSERT_EQ(etat->cache.videos.size(), 2u);
        for (const auto& [chemin, e] : etat->cache.videos) {
            EXPECT_FALSE(e.sonde) << chemin;
            EXPECT_FALSE(e.sonde_echec) << chemin;
            EXPECT_FALSE(e.reperes) << chemin;
        }
        // ffprobe itself refuses the files: they are marked and left alone afterwards.
        const auto faux = env.home() / "ffprobe";
        test::ecrire_fichier(faux, "#!/bin/sh\necho 'Invalid data found when processing input' >&2\nexit 1\n");
        fs::permissions(faux, fs::perms::owner_all);
        etat->outils->ffprobe = faux;
    }
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    for (const auto& [chemin, e] : mediatheque::mediatheque_verrouiller(*contexte)->cache.videos) {
        EXPECT_FALSE(e.sonde) << chemin;
        EXPECT_TRUE(e.sonde_echec) << chemin;
        // Refused by ffprobe: the markers step treats it as known, without markers.
        ASSERT_TRUE(e.reperes) << chemin;
        EXPECT_FALSE(e.reperes->reperes) << chemin;
    }
}

TEST(PasseArret, ArretEtNouvellePasse)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    test::DossierTemporaire d;
    test::petites_videos(d.chemin(), 2);
    auto contexte = contexte_essai(env.donnees(), d.chemin(), true);
    // A stop request before the walk: nothing replaced, no step past the walk.
    contexte->arret->store(true);
    Etapes etapes;
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    EXPECT_TRUE(mediatheque::mediatheque_verrouiller(*contexte)->cache.videos.empty());
    contexte->arret->store(false);
    // A new-pass request: the walk stores its entries, the probe step saves and ends the pass.
    contexte->refaire.store(true);
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    auto etat = mediatheque::mediatheque_verrouiller(*contexte);
    EXPECT_EQ(etat->cache.videos.size(), 2u);
    for (const auto& [chemin, e] : etat->cache.videos)
        EXPECT_FALSE(e.sonde) << chemin;
    EXPECT_EQ(etapes.vues, (std::vector<std::string>{"parcours", "parcours", "sonde"}));
    EXPECT_TRUE(fs::exists(env.donnees() / mediatheque::FICHIER_CACHE));
}

} // namespace
} // namespace zizuze::mediatheque::analyse
