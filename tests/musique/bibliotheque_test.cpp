// The library's folders, refresh and watch: path keys and walks, the refresh against real
// files (a counting reader shows what is read again), and the watch loop on real inotify.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <set>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "gabarits.hpp"
#include "musique/bibliotheque/chemins.hpp"
#include "musique/bibliotheque/relecture.hpp"
#include "musique/bibliotheque/surveillance.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
namespace gabarit = zizuze::test::musique;
using namespace std::chrono_literals;

namespace {

void toucher(const fs::path& p, std::string_view contenu = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

// A short real mp3, made once and copied where a test needs tracks.
const fs::path& mp3_modele()
{
    // Outside every test's own temporary folder, which goes with its test.
    static fs::path p = [] {
        fs::path m = fs::path("/tmp") / fmt::format("zizuze-mp3-{}.mp3", ::getpid());
        std::atexit([] { ::unlink(fmt::format("/tmp/zizuze-mp3-{}.mp3", ::getpid()).c_str()); });
        gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-ac", "1", "-c:a", "libmp3lame",
                         "-b:a", "32k", m.string()});
        return m;
    }();
    return p;
}

void piste(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    fs::copy_file(mp3_modele(), p, fs::copy_options::overwrite_existing);
}

struct Compteur {
    std::atomic<int> lus{0};
    LecteurMorceau lecteur()
    {
        return [this](const fs::path& p, const fs::path& d, CachePochettes& c) {
            ++lus;
            return musique_lire_fichier(p, d, c);
        };
    }
};

void poser_dossiers(Musique& etat, std::vector<fs::path> dossiers)
{
    ASSERT_TRUE(avec_index(etat, [&](IndexMusique& i) { i.dossiers = std::move(dossiers); }));
}

std::vector<std::string> chemins_titres(Musique& etat)
{
    auto r = avec_index(etat, [](IndexMusique& i) {
        std::vector<std::string> v;
        for (const auto& m : i.titres)
            v.push_back(m.chemin.string());
        return v;
    });
    return r ? *r : std::vector<std::string>{};
}

} // namespace

TEST(MusiqueChemins, ClesEtParcours)
{
    EXPECT_TRUE(chemins_egaux("/a/b", "/a/b/"));
    EXPECT_FALSE(chemins_egaux("/A/b", "/a/b"));
    EXPECT_TRUE(dans_dossier("/M/Jazz/a.mp3", "/M"));
    EXPECT_TRUE(dans_dossier("/M", "/M/"));
    EXPECT_FALSE(dans_dossier("/Musique/a.mp3", "/M"));

    test::DossierTemporaire d;
    for (auto cache : {".git", "$RECYCLE.BIN", "System Volume Information"})
        toucher(d / cache / "x.mp3");
    toucher(d / "Albums" / "a.mp3");
    toucher(d / "._song.mp3");
    toucher(d / "notes.txt");
    fs::path profond = d.chemin() / "p";
    for (int i = 0; i < 30; ++i) {
        profond /= "n";
        toucher(profond / fmt::format("{}.flac", i + 1));
    }
    auto r = parcourir_dossier_musique(d.chemin(), 1000);
    std::set<std::string> noms;
    for (const auto& p : r)
        noms.insert(p.filename().string());
    EXPECT_TRUE(noms.contains("a.mp3") && noms.contains("._song.mp3"));
    EXPECT_FALSE(noms.contains("x.mp3"));
    // "p" is depth 1, so files down to depth 24 are found: 1.flac … 23.flac.
    EXPECT_TRUE(noms.contains("23.flac"));
    EXPECT_FALSE(noms.contains("24.flac"));
    EXPECT_EQ(parcourir_dossier_musique(d / "p", 3).size(), 3u);
    EXPECT_EQ(parcourir_dossier_musique(d / "p", 0).size(), 1u);
    EXPECT_TRUE(parcourir_dossier_musique(d / "absent", 10).empty());

    DemandeRelecture dem;
    dem.lister = {"/Music/Jazz"};
    std::vector<MorceauMusique> anciens(3);
    anciens[0].chemin = "/Music/Rock/r.mp3";
    anciens[1].chemin = "/Music/Jazz/x.mp3";
    anciens[2].chemin = "/Music/Jazz/Sub/y.mp3";
    std::span<const MorceauMusique> reste(anciens);
    std::vector<std::string> gardes;
    while (auto m = garder_ancien_morceau(reste, dem))
        gardes.push_back(m->chemin.string());
    EXPECT_EQ(gardes, (std::vector<std::string>{"/Music/Rock/r.mp3", "/Music/Jazz/Sub/y.mp3"}));
}

TEST(MusiqueRelecture, FichiersInchangesNonRelusEtGains)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire d;
    Musique etat;
    fs::path lib = d / "Musique";
    piste(lib / "a.mp3");
    piste(lib / "Album" / "b.mp3");
    piste(lib / "Album" / "Sub" / "c.mp3");
    toucher(lib / "faux.mp3", "ce n'est pas de la musique, pas du tout, vraiment pas");
    fs::path disque = d / "disque-absent";
    poser_dossiers(etat, {lib, disque});
    // A track of a folder on a missing disk, from an earlier run.
    ASSERT_TRUE(avec_index(etat, [&](IndexMusique& i) {
        MorceauMusique m;
        m.chemin = disque / "z.mp3";
        m.id = musique_id_chemin(m.chemin);
        i.titres.push_back(m);
    }));

    Compteur c;
    DemandeRelecture complete;
    complete.complete = true;
    auto r = musique_relire_bibliotheque(etat, complete, c.lecteur());
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_EQ(c.lus, 4);
    auto titres = chemins_titres(etat);
    ASSERT_EQ(titres.size(), 4u); // a, b, c and the kept one; faux.mp3 is refused
    EXPECT_EQ(titres.back(), (disque / "z.mp3").string());
    {
        auto g = etat.indexation.verrouiller();
        ASSERT_TRUE(g->has_value());
        EXPECT_EQ((*g)->first, 4u);
    }

    // Nothing changed: nothing read, nothing saved.
    c.lus = 0;
    r = musique_relire_bibliotheque(etat, complete, c.lecteur());
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(c.lus, 1); // only the refused file, which never enters the index

    // Gains: a retained gain survives a time-only change, not a size change.
    auto id_a = musique_id_chemin(lib / "a.mp3");
    auto id_b = musique_id_chemin(lib / "Album" / "b.mp3");
    ASSERT_TRUE(avec_index(etat, [&](IndexMusique& i) {
        index_morceau_par_id(i, id_a)->gainMesure = -3.5f;
        index_morceau_par_id(i, id_b)->gainMesure = 2.0f;
    }));
    fs::last_write_time(lib / "a.mp3", fs::last_write_time(lib / "a.mp3") + 5s);
    std::ofstream(lib / "Album" / "b.mp3", std::ios::app | std::ios::binary) << std::string(100, '\0');
    c.lus = 0;
    r = musique_relire_bibliotheque(etat, complete, c.lecteur());
    ASSERT_TRUE(r);
    EXPECT_EQ(c.lus, 3);
    auto gains = avec_index(etat, [&](IndexMusique& i) {
        return std::pair{index_morceau_par_id(i, id_a)->gainMesure, index_morceau_par_id(i, id_b)->gainMesure};
    });
    ASSERT_TRUE(gains);
    EXPECT_EQ(gains->first, -3.5f);
    EXPECT_FALSE(gains->second.has_value());

    // A gain the window retains while a refresh reads files is kept at the merge.
    auto id_c = musique_id_chemin(lib / "Album" / "Sub" / "c.mp3");
    LecteurMorceau pendant = [&](const fs::path& p, const fs::path& dp, CachePochettes& cache) {
        (void)avec_index(etat, [&](IndexMusique& i) {
            if (auto* m = index_morceau_par_id(i, id_c))
                m->gainMesure = 1.25f;
        });
        return musique_lire_fichier(p, dp, cache);
    };
    fs::last_write_time(lib / "Album" / "Sub" / "c.mp3", fs::last_write_time(lib / "a.mp3") + 10s);
    ASSERT_TRUE(musique_relire_bibliotheque(etat, complete, pendant));
    auto g = avec_index(etat, [&](IndexMusique& i) { return index_morceau_par_id(i, id_c)->gainMesure; });
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, 1.25f);

    // Partial: a deleted file of a listed folder leaves; its subfolder's track stays.
    fs::remove(lib / "Album" / "b.mp3");
    DemandeRelecture partielle;
    partielle.lister = {lib / "Album", d / "ailleurs"};
    c.lus = 0;
    r = musique_relire_bibliotheque(etat, partielle, c.lecteur());
    ASSERT_TRUE(r);
    EXPECT_TRUE(*r);
    EXPECT_EQ(c.lus, 0);
    titres = chemins_titres(etat);
    EXPECT_EQ(std::ranges::count(titres, (lib / "Album" / "b.mp3").string()), 0);
    EXPECT_EQ(std::ranges::count(titres, (lib / "Album" / "Sub" / "c.mp3").string()), 1);

    // A removed subfolder, walked: its track leaves.
    fs::remove_all(lib / "Album" / "Sub");
    DemandeRelecture retrait;
    retrait.parcourir = {lib / "Album" / "Sub"};
    ASSERT_TRUE(musique_relire_bibliotheque(etat, retrait, c.lecteur()));
    titres = chemins_titres(etat);
    EXPECT_EQ(std::ranges::count(titres, (lib / "Album" / "Sub" / "c.mp3").string()), 0);
    EXPECT_EQ(titres.size(), 2u);
}

TEST(MusiqueVeille, ClassementDesChangements)
{
    test::DossierTemporaire d;
    fs::create_directories(d / "album");
    struct Cas {
        fs::path chemin;
        int sorte;
        fs::path attendu;
    } cas[] = {
        {d / "album" / "01.MP3", 1, d / "album"},
        {d / "album" / "01.mp3.part", 3, {}},
        {d / "album" / "~$x.mp3", 3, {}},
        {d / "album" / ".cache.flac", 3, {}},
        {d / "album" / "Cover.JPG", 2, d / "album"},
        {d / "album" / "scan.jpg", 3, {}},
        {d / "album", 0, d / "album"},
        {d / "disparu", 0, d / "disparu"},
    };
    toucher(d / "album" / "notes.txt");
    for (const auto& c : cas) {
        auto r = classer_changement(c.chemin);
        EXPECT_EQ(r.sorte, c.sorte) << c.chemin;
        if (c.sorte != 3) {
            EXPECT_EQ(r.chemin, c.attendu);
        }
    }
    EXPECT_EQ(classer_changement(d / "album" / "notes.txt").sorte, 3);
}

namespace {

// The watch loop on a real notifier, its hand-overs recorded.
class Boucle {
public:
    explicit Boucle(const fs::path& racine)
    {
        auto v = VeilleurMusique::creer();
        EXPECT_TRUE(v);
        veilleur_ = *v;
        EXPECT_TRUE(veilleur_->surveiller(racine));
        ActionsVeille a;
        a.remettre = [this](const DemandeRelecture& d) {
            std::lock_guard l(m_);
            demandes_.push_back({d, std::chrono::steady_clock::now()});
            cv_.notify_all();
            return true;
        };
        fil_ = std::thread([v = veilleur_, a] { boucle_veille_musique(v, a); });
    }
    ~Boucle()
    {
        veilleur_->fermer();
        fil_.join();
    }
    // Waits for `n` hand-overs in all (or the delay).
    std::vector<std::pair<DemandeRelecture, std::chrono::steady_clock::time_point>> attendre(std::size_t n,
                                                                                              std::chrono::seconds s)
    {
        std::unique_lock l(m_);
        cv_.wait_for(l, s, [&] { return demandes_.size() >= n; });
        return demandes_;
    }

private:
    std::shared_ptr<VeilleurMusique> veilleur_;
    std::thread fil_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::pair<DemandeRelecture, std::chrono::steady_clock::time_point>> demandes_;
};

} // namespace

TEST(MusiqueVeille, AlbumEnDeuxSalvesUnePasse)
{
    test::DossierTemporaire d;
    fs::path lib = d / "lib";
    fs::create_directories(lib / "vieux" / "sous");
    Boucle b(lib);

    // The album arrives in two bursts, the second a second and a half after the first.
    fs::path album = lib / "Album";
    fs::create_directories(album);
    std::this_thread::sleep_for(200ms); // its watch is added when its event is read
    piste(album / "01.mp3");
    toucher(album / "02.mp3.part", "en cours");
    std::this_thread::sleep_for(1500ms);
    piste(album / "03.mp3");
    fs::rename(album / "02.mp3.part", album / "02.mp3");
    toucher(album / "Cover.JPG", "image");
    toucher(album / "scan.jpg", "image");
    auto fin = std::chrono::steady_clock::now();

    auto r = b.attendre(1, 15s);
    ASSERT_EQ(r.size(), 1u);
    auto ecart = r[0].second - fin;
    EXPECT_GE(ecart, 3s);
    EXPECT_LE(ecart, 9s);
    const auto& dem = r[0].first;
    EXPECT_FALSE(dem.complete);
    EXPECT_EQ(dem.parcourir, std::vector<fs::path>{album});
    EXPECT_EQ(dem.lister, std::vector<fs::path>{album});
    EXPECT_EQ(dem.relire, std::vector<fs::path>{album});
    // Nothing more comes for the same burst.
    EXPECT_EQ(b.attendre(2, 5s).size(), 1u);

    // A removed subfolder is named for a walk.
    fs::remove_all(lib / "vieux" / "sous");
    r = b.attendre(2, 15s);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].first.parcourir, std::vector<fs::path>{lib / "vieux" / "sous"});
    EXPECT_TRUE(r[1].first.lister.empty());
}

TEST(MusiqueVeille, DebordementDemandeUneRelectureComplete)
{
    test::DossierTemporaire d;
    auto v = VeilleurMusique::creer();
    ASSERT_TRUE(v);
    ASSERT_TRUE((*v)->surveiller(d.chemin()));
    int plafond = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> plafond;
    // Each new file gives a creation and a write: enough of them fill the kernel's queue.
    for (int i = 0; i < plafond / 2 + 100; ++i) {
        int fd = ::open((d / fmt::format("f{}", i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
    std::vector<EvenementVeille> ev;
    while ((*v)->attendre(100ms, ev) == VeilleurMusique::Attente::evenements) {
    }
    EXPECT_TRUE(std::ranges::any_of(ev, [](const EvenementVeille& e) { return e.relecture; }));
}

TEST(MusiqueVeille, ReconciliationEtEchecs)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire d;
    auto etat = std::make_shared<Musique>();
    fs::create_directories(d / "a" / "x");
    poser_dossiers(*etat, {d / "a", d / "absent"});
    std::vector<std::thread> fils;
    auto demarrer = [&](std::shared_ptr<VeilleurMusique> v) {
        fils.emplace_back([v] { boucle_veille_musique(v, {[](const DemandeRelecture&) { return true; }, {}}); });
    };
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    {
        auto g = etat->surveillance.verrouiller();
        ASSERT_TRUE(*g);
        EXPECT_EQ((*g)->dossiers_surveilles, std::vector<fs::path>{d / "a"});
        EXPECT_EQ((*g)->dossiers_en_echec, std::vector<fs::path>{d / "absent"});
        EXPECT_EQ((*g)->veilleur->nombre_surveillances(), 2u);
    }
    // The failed folder appears: the next run watches it.
    fs::create_directories(d / "absent");
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    {
        auto g = etat->surveillance.verrouiller();
        EXPECT_EQ((*g)->dossiers_surveilles.size(), 2u);
        EXPECT_TRUE((*g)->dossiers_en_echec.empty());
    }
    // No folder left: the record goes and the loop ends.
    poser_dossiers(*etat, {});
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    EXPECT_FALSE(*etat->surveillance.verrouiller());
    ASSERT_EQ(fils.size(), 1u);
    fils[0].join();
}

namespace {

int compter(const std::string& texte, std::string_view motif)
{
    int n = 0;
    for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
        ++n;
    return n;
}

} // namespace

// Run by the test below in a user namespace of its own, where it sets the watch limit.
TEST(MusiqueVeille, EnfantLimiteDeSurveillances)
{
    const char* racine = std::getenv("ZIZUZE_ESSAI_LIMITE_VEILLE");
    if (!racine)
        GTEST_SKIP() << "lancé par SousDossiersRefusesPuisReessayes";
    test::EnvironnementIsole env;
    const fs::path lib = fs::path(racine) / "lib";
    auto etat = std::make_shared<Musique>();
    poser_dossiers(*etat, {lib});
    std::vector<std::thread> fils;
    auto demarrer = [&](std::shared_ptr<VeilleurMusique> v) {
        fils.emplace_back([v] { boucle_veille_musique(v, {[](const DemandeRelecture&) { return false; }, {}}); });
    };
    struct Attendu {
        std::size_t surveillances;
        bool en_echec;
    };
    auto verifier = [&](const Attendu& a) {
        auto g = etat->surveillance.verrouiller();
        ASSERT_TRUE(*g);
        EXPECT_EQ((*g)->dossiers_surveilles, std::vector<fs::path>{lib});
        EXPECT_EQ((*g)->dossiers_en_echec, a.en_echec ? std::vector<fs::path>{lib} : std::vector<fs::path>{});
        EXPECT_EQ(surveillance_a_reprendre(**g), a.en_echec);
        EXPECT_EQ((*g)->veilleur->nombre_surveillances(), a.surveillances);
    };

    // Room for the root and one sub-folder: the two others are said and listed for a retry.
    ASSERT_TRUE(test::limite_surveillances(2));
    testing::internal::CaptureStderr();
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    auto journal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(compter(journal, "musique : dossier non surveillé (" + (lib / "").string()), 2) << journal;
    verifier({2, true});

    // Room again: the retry watches what was left out.
    ASSERT_TRUE(test::limite_surveillances(1000));
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    verifier({4, false});

    // A folder that appears while the limit is reached is left out too, and retried.
    ASSERT_TRUE(test::limite_surveillances(4));
    fs::create_directories(lib / "d" / "e");
    auto fin = std::chrono::steady_clock::now() + 30s;
    while (etat->surveillance.verrouiller()->get()->veilleur->racines_en_echec().empty() &&
           std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(surveillance_a_reprendre(**etat->surveillance.verrouiller()));
    ASSERT_TRUE(test::limite_surveillances(1000));
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    verifier({6, false});

    poser_dossiers(*etat, {});
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    for (auto& f : fils)
        f.join();
}

TEST(MusiqueVeille, SousDossiersRefusesPuisReessayes)
{
    // The watch limit is per user namespace: a namespace of our own lowers it for the child
    // alone, whoever runs the test.
    if (test::executer({"unshare", "-r", "sh", "-c", "echo 5 > /proc/sys/user/max_inotify_watches"}).code != 0)
        GTEST_SKIP() << "pas d'espace de noms utilisateur ici";
    test::DossierTemporaire d;
    for (auto s : {"a", "b", "c"})
        fs::create_directories(d / "lib" / s);
    EXPECT_EQ(test::relancer_sous_espace_utilisateur("MusiqueVeille.EnfantLimiteDeSurveillances",
                                                     "ZIZUZE_ESSAI_LIMITE_VEILLE", d.chemin().string()),
              "");
}

// Run by the test below in a user namespace of its own, where no inotify instance can be had
// at first.
TEST(MusiqueVeille, EnfantSansInstanceInotify)
{
    const char* racine = std::getenv("ZIZUZE_ESSAI_SANS_INSTANCE");
    if (!racine)
        GTEST_SKIP() << "lancé par SansInstanceInotifyPuisLaLimiteMonte";
    test::EnvironnementIsole env;
    const fs::path lib = fs::path(racine) / "lib";
    auto etat = std::make_shared<Musique>();
    poser_dossiers(*etat, {lib});
    std::mutex verrou;
    std::vector<DemandeRelecture> remises;
    std::vector<std::thread> fils;
    auto demarrer = [&](std::shared_ptr<VeilleurMusique> v) {
        ActionsVeille actions;
        actions.remettre = [&](const DemandeRelecture& d) {
            std::lock_guard l(verrou);
            remises.push_back(d);
            return true;
        };
        fils.emplace_back([v, actions] { boucle_veille_musique(v, actions); });
    };

    ASSERT_TRUE(test::limite_instances_inotify(0));
    testing::internal::CaptureStderr();
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    auto journal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(compter(journal, "musique : dossier non surveillé (" + lib.string() + ") : surveillance impossible : "), 1)
        << journal;
    {
        auto g = etat->surveillance.verrouiller();
        ASSERT_TRUE(*g) << "the watch is kept for its retry";
        EXPECT_EQ((*g)->dossiers_en_echec, std::vector<fs::path>{lib});
        EXPECT_TRUE(surveillance_a_reprendre(**g));
    }

    // A track arrives while nothing watches; the limit raised: the retry watches the tree and
    // hands it over to be walked again, and a track written afterwards is handed over too.
    test::ecrire_fichier(lib / "a" / "Avant.mp3", "x");
    ASSERT_TRUE(test::limite_instances_inotify(128));
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    {
        auto g = etat->surveillance.verrouiller();
        EXPECT_EQ((*g)->dossiers_surveilles, std::vector<fs::path>{lib});
        EXPECT_TRUE((*g)->dossiers_en_echec.empty());
        EXPECT_EQ((*g)->veilleur->nombre_surveillances(), 2u);
    }
    test::ecrire_fichier(lib / "a" / "Titre.mp3", "x");
    const auto vu = [&] {
        std::lock_guard l(verrou);
        return std::ranges::any_of(remises, [&](const DemandeRelecture& d) {
            return std::ranges::any_of(d.lister, [&](const fs::path& p) { return chemins_egaux(p, lib / "a"); });
        });
    };
    const auto fin = std::chrono::steady_clock::now() + 30s;
    while (!vu() && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(vu()) << "morceau écrit après la reprise non remis dans les 30 s";
    {
        std::lock_guard l(verrou);
        EXPECT_TRUE(std::ranges::any_of(remises, [&](const DemandeRelecture& d) {
            return std::ranges::any_of(d.parcourir, [&](const fs::path& p) { return chemins_egaux(p, lib); });
        })) << "dossier revenu non relu";
    }

    poser_dossiers(*etat, {});
    surveiller_dossiers_musique_avec(etat, false, demarrer);
    for (auto& f : fils)
        f.join();
}

// No inotify instance when the watch starts (the per-user limit reached), then the limit
// raised: the music folders are watched at the next retry.
TEST(MusiqueVeille, SansInstanceInotifyPuisLaLimiteMonte)
{
    test::DossierTemporaire d;
    fs::create_directories(d / "lib" / "a");
    EXPECT_EQ(test::relancer_sous_espace_utilisateur("MusiqueVeille.EnfantSansInstanceInotify",
                                                     "ZIZUZE_ESSAI_SANS_INSTANCE", d.chemin().string()),
              "");
}

namespace {

// Complete refresh over a library of two folders, the second one unreadable for this user.
void relire_avec_dossier_illisible(const fs::path& racine)
{
    Musique etat;
    fs::path lisible = racine / "lisible", cache = racine / "cache";
    poser_dossiers(etat, {lisible, cache});
    ASSERT_TRUE(avec_index(etat, [&](IndexMusique& i) {
        MorceauMusique m;
        m.chemin = cache / "b.mp3";
        m.id = musique_id_chemin(m.chemin);
        m.titre = "Gardé";
        i.titres.push_back(m);
    }));
    DemandeRelecture d;
    d.complete = true;
    auto r = musique_relire_bibliotheque(etat, d);
    ASSERT_TRUE(r) << r.error();
    auto titres = chemins_titres(etat);
    EXPECT_EQ(titres, (std::vector<std::string>{(lisible / "a.mp3").string(), (cache / "b.mp3").string()}));
}

} // namespace

// Run by the test below as an unprivileged user.
TEST(MusiqueRelecture, EnfantDossierIllisible)
{
    const char* racine = std::getenv("ZIZUZE_ESSAI_DOSSIER_ILLISIBLE");
    if (!racine)
        GTEST_SKIP() << "lancé par DossierIllisibleGardeSesTitres";
    test::EnvironnementIsole env;
    relire_avec_dossier_illisible(racine);
}

TEST(MusiqueRelecture, DossierIllisibleGardeSesTitres)
{
    // Shared with an unprivileged user: folders 0755, files 0644, the closed one 0700.
    char modele[] = "/tmp/zizuze-illisible-XXXXXX";
    ASSERT_TRUE(::mkdtemp(modele));
    fs::path racine = modele;
    fs::permissions(racine, fs::perms(0755));
    piste(racine / "lisible" / "a.mp3");
    piste(racine / "cache" / "b.mp3");
    for (auto p : {racine / "lisible", racine / "cache"})
        fs::permissions(p, fs::perms(0755));
    for (auto p : {racine / "lisible" / "a.mp3", racine / "cache" / "b.mp3"})
        fs::permissions(p, fs::perms(0644));
    fs::permissions(racine / "cache", fs::perms(::geteuid() == 0 ? 0700 : 0));

    if (::geteuid() != 0) {
        test::EnvironnementIsole env;
        relire_avec_dossier_illisible(racine);
    } else {
        // Root reads everything: the refresh runs as "nobody" in a child, from a copy of this
        // program that "nobody" may run whatever the build folder's rights.
        auto soi = racine / "essai";
        fs::copy_file("/proc/self/exe", soi);
        fs::permissions(soi, fs::perms(0755));
        auto r = test::executer({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "TMPDIR=/tmp",
                                 "ZIZUZE_ESSAI_DOSSIER_ILLISIBLE=" + racine.string(), soi.string(),
                                 "--gtest_filter=MusiqueRelecture.EnfantDossierIllisible"});
        EXPECT_EQ(r.code, 0) << r.sortie << r.erreurs;
        EXPECT_NE(r.sortie.find("[  PASSED  ] 1 test"), std::string::npos) << r.sortie;
        EXPECT_NE(r.erreurs.find("musique : dossier illisible, ses titres sont gardés (" + (racine / "cache").string() + ")"),
                  std::string::npos)
            << r.erreurs;
    }
    fs::permissions(racine / "cache", fs::perms(0755));
    fs::remove_all(racine);
}
