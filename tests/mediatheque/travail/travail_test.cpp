// The work thread and the folder watch: a counting stand-in pass records when passes are
// asked for, while real inotify events come from files written in a temporary library.
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/travail/fil_travail.hpp"
#include "mediatheque/travail/surveillance.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <algorithm>
#include <thread>

namespace fs = std::filesystem;
using namespace zizuze::mediatheque;
using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

namespace {

struct Dossier {
    fs::path chemin;
    Dossier()
    {
        std::string modele = (fs::temp_directory_path() / "zizuze-travail-XXXXXX").string();
        chemin = ::mkdtemp(modele.data());
    }
    ~Dossier()
    {
        std::error_code ec;
        fs::remove_all(chemin, ec);
    }
};

// Counts the passes and when they started; a pass may be held until released.
struct Compteur {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Horloge::time_point> passes;
    bool retenir = false;
    std::expected<void, std::string> resultat;

    void installer()
    {
        passe_travail_installer([this](ContexteMediatheque&, const std::string&) {
            std::unique_lock l(m);
            passes.push_back(Horloge::now());
            cv.notify_all();
            cv.wait(l, [&] { return !retenir; });
            return resultat;
        });
    }
    std::size_t nombre()
    {
        std::lock_guard l(m);
        return passes.size();
    }
    bool attendre(std::size_t n, std::chrono::milliseconds limite)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, limite, [&] { return passes.size() >= n; });
    }
    void liberer()
    {
        std::lock_guard l(m);
        retenir = false;
        cv.notify_all();
    }
    ~Compteur() { passe_travail_installer(nullptr); }
};

void attendre_fin(ContexteMediatheque& c)
{
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (c.occupe.load()) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(10ms);
}

std::string lire(const fs::path& p)
{
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

double secondes(Horloge::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

TEST(FilTravail, UnSeulFilEtUnePasseDePlusQuandOnRedemande)
{
    Compteur compteur;
    compteur.retenir = true;
    compteur.installer();
    auto c = std::make_shared<ContexteMediatheque>(std::nullopt);
    fil_travail_lancer(c, "PC");
    ASSERT_TRUE(compteur.attendre(1, 60s));
    // While the pass runs, more requests start no second thread; a watcher's redo makes one
    // more pass of the same thread.
    fil_travail_lancer(c, "PC");
    fil_travail_lancer(c, "PC");
    c->refaire.store(true);
    fil_travail_lancer(c, "PC");
    compteur.liberer();
    attendre_fin(*c);
    EXPECT_EQ(compteur.nombre(), 2u);
    EXPECT_FALSE(c->occupe.load());
}

TEST(FilTravail, UnePasseEnEchecEstNoteeDansLEtape)
{
    Compteur compteur;
    compteur.resultat = std::unexpected(std::string("aucun dossier"));
    compteur.installer();
    auto c = std::make_shared<ContexteMediatheque>(std::nullopt);
    fil_travail_lancer(c, "PC");
    ASSERT_TRUE(compteur.attendre(1, 60s));
    attendre_fin(*c);
    EXPECT_EQ(mediatheque_verrouiller(*c)->etape, "erreur : aucun dossier");
}

TEST(FilTravail, ArretDemandeNeRelancePas)
{
    Compteur compteur;
    compteur.retenir = true;
    compteur.installer();
    auto c = std::make_shared<ContexteMediatheque>(std::nullopt);
    fil_travail_lancer(c, "PC");
    ASSERT_TRUE(compteur.attendre(1, 60s));
    c->refaire.store(true);
    c->arret->store(true);
    compteur.liberer();
    attendre_fin(*c);
    EXPECT_EQ(compteur.nombre(), 1u);
}

// Real inotify and the real settle delays (2 s, 5 s, checks every second).
TEST(Surveillance, FichiersEnCoursDossiersEtVideoQuiGrandit)
{
    Compteur compteur;
    compteur.installer();
    Dossier donnees, bibliotheque;
    auto c = std::make_shared<ContexteMediatheque>(donnees.chemin);
    surveillance_lancer(c, {{"Films", bibliotheque.chemin, false}}, "PC");
    // Taking over a new folder list asks for a pass by itself.
    ASSERT_TRUE(compteur.attendre(1, 60s));
    attendre_fin(*c);
    ASSERT_NE(mediatheque_verrouiller(*c)->surveillance, nullptr);

    // Files in progress and other kinds trigger nothing.
    for (const char* nom : {"film.mkv.part", ".film.mkv", "notes.txt", "a.crdownload", "b.!qb"})
        std::ofstream(bibliotheque.chemin / nom) << "x";
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(compteur.nombre(), 1u);

    // A new subfolder (its name has dots, like a release folder): one pass about 2 s later.
    const auto cree = Horloge::now();
    fs::create_directory(bibliotheque.chemin / "Dune.2021.1080p");
    ASSERT_TRUE(compteur.attendre(2, 60s));
    attendre_fin(*c);
    {
        std::lock_guard l(compteur.m);
        EXPECT_GE(secondes(compteur.passes[1] - cree), 1.9);
        // Checked every second: by 3 s, and a busy machine's lateness below the 5 s rule's.
        EXPECT_LE(secondes(compteur.passes[1] - cree), 4.8);
    }

    // A video written in the new subfolder (so its watch was added) keeps growing for 3 s:
    // once it stops, a pass comes about 5 s later, and nothing after that.
    const auto video = bibliotheque.chemin / "Dune.2021.1080p" / "Dune.MKV";
    {
        std::ofstream f(video, std::ios::binary);
        for (int i = 0; i < 8; ++i) {
            f << std::string(4096, 'v') << std::flush;
            std::this_thread::sleep_for(400ms);
        }
    }
    const auto fin = Horloge::now();
    // The 5 s rule's pass, however late a busy machine runs it; then a moment for any other.
    const auto passe_tardive = [&] {
        std::lock_guard l(compteur.m);
        return std::any_of(compteur.passes.begin(), compteur.passes.end(),
                           [&](auto t) { return secondes(t - fin) >= 4.5; });
    };
    for (const auto limite = Horloge::now() + 60s; !passe_tardive() && Horloge::now() < limite;)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(3s);
    attendre_fin(*c);
    std::lock_guard l(compteur.m);
    ASSERT_GE(compteur.passes.size(), 3u);
    const double derniere = secondes(compteur.passes.back() - fin);
    EXPECT_GE(derniere, 4.5);
    EXPECT_LE(derniere, 15.0);
    // Before it, at most the 2 s rule's pass after the last write.
    std::size_t apres_fin = 0;
    for (auto t : compteur.passes)
        apres_fin += t > fin ? 1 : 0;
    EXPECT_LE(apres_fin, 2u);
}

TEST(Surveillance, FiltreDesNoms)
{
    struct Cas {
        const char* nom;
        bool dossier;
        bool compte;
    };
    const Cas cas[] = {
        {"film.MKV", false, true},       {"film.mkv.part", false, false}, {".film.mkv", false, false},
        {"notes.txt", false, false},     {"poster.JPG", false, true},     {"film.nfo", false, true},
        {"Saison 1", true, true},        {"Dune.2021.1080p", true, true}, {"x.tmp", false, false},
        {"sans_extension", false, true}, {".cache", true, false},
        // Names are bytes: a name that is not UTF-8 counts like any other.
        {"a\xff.mkv", false, true},      {"Fr\xE8re.2010.mp4", false, true}, {"\xC9t\xE9", true, true},
        {"Fr\xE8re.mkv.part", false, false}, {"Fr\xE8re.txt", false, false},
    };
    for (const auto& k : cas)
        EXPECT_EQ(chemin_compte(fs::path("/b") / k.nom, k.dossier), k.compte) << k.nom;
}

TEST(SurveillanceLancer, MemeListeRienNeChangeListeVideTout)
{
    Compteur compteur;
    compteur.installer();
    Dossier donnees, bibliotheque;
    auto c = std::make_shared<ContexteMediatheque>(donnees.chemin);
    const std::vector<DossierMediatheque> liste{{"Films", bibliotheque.chemin, false}};
    surveillance_lancer(c, liste, "PC");
    ASSERT_TRUE(compteur.attendre(1, 60s));
    attendre_fin(*c);
    {
        auto etat = mediatheque_verrouiller(*c);
        etat->parcours.push_back(DossierParcouru{"Films", "", "Films", {}, {}, false});
        etat->instantane = std::make_shared<const std::string>("{}");
    }
    surveillance_lancer(c, liste, "PC");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(compteur.nombre(), 1u);
    EXPECT_EQ(mediatheque_verrouiller(*c)->parcours.size(), 1u);

    surveillance_lancer(c, {}, "PC");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(compteur.nombre(), 1u);
    auto etat = mediatheque_verrouiller(*c);
    EXPECT_TRUE(etat->dossiers.empty());
    EXPECT_TRUE(etat->parcours.empty());
    EXPECT_TRUE(etat->instantane->empty());
    EXPECT_EQ(etat->surveillance, nullptr);
}

TEST(SurveillanceLancer, DossierInsurveillableSignalePasseDemandeeQuandMeme)
{
    Compteur compteur;
    compteur.installer();
    Dossier donnees, bibliotheque;
    auto c = std::make_shared<ContexteMediatheque>(donnees.chemin);
    testing::internal::CaptureStderr();
    surveillance_lancer(c, {{"Absent", bibliotheque.chemin / "absent", false}, {"Films", bibliotheque.chemin, false}},
                        "PC");
    ASSERT_TRUE(compteur.attendre(1, 60s));
    attendre_fin(*c);
    const auto journal = testing::internal::GetCapturedStderr();
    EXPECT_NE(journal.find("médiathèque : un dossier partagé n'est pas surveillé : "), std::string::npos) << journal;
    EXPECT_NE(mediatheque_verrouiller(*c)->surveillance, nullptr); // the other folder is watched

    // No folder at all can be watched: no watch, a pass all the same.
    auto d = std::make_shared<ContexteMediatheque>(donnees.chemin);
    testing::internal::CaptureStderr();
    surveillance_lancer(d, {{"Absent", bibliotheque.chemin / "absent", false}}, "PC");
    ASSERT_TRUE(compteur.attendre(2, 60s));
    attendre_fin(*d);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("médiathèque : surveillance impossible : "), std::string::npos);
    EXPECT_EQ(mediatheque_verrouiller(*d)->surveillance, nullptr);
}

// Run by the test below in a user namespace of its own, where it sets the watch limit.
TEST(SurveillanceReprise, EnfantLimiteDeSurveillances)
{
    const char* racine = std::getenv("ZIZUZE_ESSAI_LIMITE_VEILLE");
    if (!racine)
        GTEST_SKIP() << "lancé par DossiersRefusesReessayesEtListes";
    const fs::path lib = fs::path(racine) / "lib";
    const fs::path latin = lib / "\xC9t\xE9";

    // Room for the root and one sub-folder: the two others are listed and retried.
    ASSERT_TRUE(zizuze::test::limite_surveillances(2));
    auto s = Surveillance::creer(300ms);
    ASSERT_TRUE(s);
    ASSERT_TRUE((*s)->surveiller(lib));
    ASSERT_EQ((*s)->non_surveilles().size(), 2u);
    ASSERT_TRUE((*s)->demarrer());
    auto canal = (*s)->canal();
    const auto prochain = [&](auto&& accepte) {
        const auto fin = Horloge::now() + 10s;
        while (Horloge::now() < fin) {
            bool ferme = false;
            auto m = canal->recevoir(200ms, ferme);
            if (m && accepte(*m))
                return true;
        }
        return false;
    };
    const auto liste_de = [](std::size_t n) {
        return [n](const MessageSurveillance& m) {
            auto* l = std::get_if<DossiersNonSurveilles>(&m);
            return l && l->dossiers.size() == n;
        };
    };
    EXPECT_TRUE(prochain(liste_de(2)));

    // Room again: the retry watches them, says so, and asks for the folders to be read again.
    ASSERT_TRUE(zizuze::test::limite_surveillances(1000));
    bool relire = false;
    EXPECT_TRUE(prochain([&](const MessageSurveillance& m) {
        if (auto* e = std::get_if<EvenementDossiers>(&m))
            relire = relire || e->relire;
        return liste_de(0)(m);
    }));
    EXPECT_TRUE(relire || prochain([](const MessageSurveillance& m) {
        auto* e = std::get_if<EvenementDossiers>(&m);
        return e && e->relire;
    }));
    EXPECT_TRUE((*s)->non_surveilles().empty());
    // And a video written in any of them is now seen, whatever its name's bytes.
    std::ofstream(latin / "Fr\xE8re.mkv") << "x";
    EXPECT_TRUE(prochain([&](const MessageSurveillance& m) {
        auto* e = std::get_if<EvenementDossiers>(&m);
        return e && std::ranges::any_of(e->chemins, [&](const CheminTouche& t) {
                   return t.chemin == latin / "Fr\xE8re.mkv" && chemin_compte(t.chemin, t.dossier);
               });
    }));
    s->reset();
    // The closed instance gives its watches back a little later.
    std::this_thread::sleep_for(1s);

    // Through the library: the state lists the folders left out, as library paths.
    ASSERT_TRUE(zizuze::test::limite_surveillances(2));
    Compteur compteur;
    compteur.installer();
    Dossier donnees;
    auto c = std::make_shared<ContexteMediatheque>(donnees.chemin);
    surveillance_lancer(c, {{"Films", lib, false}}, "PC");
    ASSERT_TRUE(compteur.attendre(1, 60s));
    attendre_fin(*c);
    std::vector<std::string> listes;
    for (int i = 0; i < 100 && listes.size() != 2; ++i) {
        std::this_thread::sleep_for(50ms);
        listes = mediatheque_verrouiller(*c)->non_surveilles;
    }
    const std::vector<std::string> attendus{"Films/a", "Films/b", "Films/\xEF\xBF\xBD\xF3\xA0\x85\x89t\xEF\xBF\xBD\xF3\xA0\x85\xA9"};
    ASSERT_EQ(listes.size(), 2u);
    for (const auto& l : listes)
        EXPECT_NE(std::find(attendus.begin(), attendus.end(), l), attendus.end()) << l;
    surveillance_lancer(c, {}, "PC");
}

TEST(SurveillanceReprise, DossiersRefusesReessayesEtListes)
{
    // The watch limit is per user namespace: a namespace of our own lowers it for the child
    // alone, whoever runs the test.
    if (zizuze::test::executer({"unshare", "-r", "sh", "-c", "echo 5 > /proc/sys/user/max_inotify_watches"}).code != 0)
        GTEST_SKIP() << "pas d'espace de noms utilisateur ici";
    Dossier d;
    for (auto s : {"a", "b", "\xC9t\xE9"})
        fs::create_directories(d.chemin / "lib" / s);
    EXPECT_EQ(zizuze::test::relancer_sous_espace_utilisateur("SurveillanceReprise.EnfantLimiteDeSurveillances",
                                                             "ZIZUZE_ESSAI_LIMITE_VEILLE", d.chemin.string()),
              "");
}

TEST(SurveillanceLancer, MigrationDesCheminsUneFois)
{
    Compteur compteur;
    compteur.installer();
    struct Cas {
        bool herite;
        std::vector<std::string> enfants;
        std::vector<std::string> videos;
    };
    const Cas cas[] = {
        {true, {"Films/Dessins animés"}, {"Films", "Films/a.mkv"}},
        {false, {"Dessins animés"}, {"", "a.mkv"}},
    };
    for (const auto& k : cas) {
        Dossier donnees, bibliotheque;
        auto c = std::make_shared<ContexteMediatheque>(donnees.chemin);
        {
            auto etat = mediatheque_verrouiller(*c);
            mediatheque_charger(c->dossier, *etat);
            etat->reglage.version_chemins = 1;
            etat->reglage.enfants = {"Dessins animés"};
            etat->cache.videos[""] = Entree{};
            etat->cache.videos["/a.mkv/"].media = "petit";
            etat->cache.videos["a.mkv"].media = "grand"; // the greater old key wins
            ASSERT_TRUE(reglage_enregistrer(c->dossier, etat->reglage));
        }
        surveillance_lancer(c, {{"Films", bibliotheque.chemin, k.herite}}, "PC");
        attendre_fin(*c);
        auto etat = mediatheque_verrouiller(*c);
        EXPECT_EQ(etat->reglage.version_chemins, 2u);
        EXPECT_EQ(etat->reglage.enfants, k.enfants);
        std::vector<std::string> cles;
        for (const auto& [cle, e] : etat->cache.videos)
            cles.push_back(cle);
        if (k.herite) {
            EXPECT_EQ(cles, k.videos);
            EXPECT_EQ(etat->cache.videos["Films/a.mkv"].media, "grand");
        }
        // The settings on disk say the migration is done.
        auto enregistre = nlohmann::json::parse(lire(donnees.chemin / FICHIER_REGLAGE));
        EXPECT_NE(enregistre.dump().find("Dessins anim"), std::string::npos);
    }
}

TEST(FilOutils, InstallationReussieOuEchouee)
{
    EXPECT_EQ(pourcentage_telechargement(512, 2048), "25");
    EXPECT_EQ(pourcentage_telechargement(2048, 2048), "100");
    EXPECT_EQ(pourcentage_telechargement(5, std::nullopt), std::nullopt);
    EXPECT_EQ(pourcentage_telechargement(5, 0), std::nullopt);

    Compteur compteur;
    compteur.installer();
    Dossier donnees;
    auto c = std::make_shared<ContexteMediatheque>(donnees.chemin);
    {
        auto etat = mediatheque_verrouiller(*c);
        mediatheque_charger(c->dossier, *etat);
        etat->outils.reset();
        etat->cache.videos["Films/a.mkv"].sonde_echec = true;
    }
    outils_installation_lancer(
        c,
        [](const auto& progression) -> std::expected<OutilsFfmpeg, std::string> {
            progression(512, 2048);
            return std::unexpected(std::string("paquet introuvable"));
        },
        "PC");
    for (const auto limite = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < limite;) {
        {
            auto etat = mediatheque_verrouiller(*c);
            if (etat->outils_installation && etat->outils_installation->starts_with("erreur"))
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(mediatheque_verrouiller(*c)->outils_installation, "erreur : paquet introuvable");

    // After a failure a new call installs again; success records the tools, clears the
    // failed probes and asks for a pass.
    outils_installation_lancer(
        c,
        [](const auto&) -> std::expected<OutilsFfmpeg, std::string> {
            return OutilsFfmpeg{"/x/ffmpeg", "/x/ffprobe"};
        },
        "PC");
    ASSERT_TRUE(compteur.attendre(1, 60s));
    attendre_fin(*c);
    auto etat = mediatheque_verrouiller(*c);
    ASSERT_TRUE(etat->outils);
    EXPECT_EQ(etat->outils->ffmpeg, "/x/ffmpeg");
    EXPECT_FALSE(etat->outils_installation);
    EXPECT_FALSE(etat->cache.videos["Films/a.mkv"].sonde_echec);
}
