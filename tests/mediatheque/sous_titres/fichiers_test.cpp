// Library subtitles read by id (files, and tracks extracted by the real ffmpeg and cached),
// and the subtitle tasks writing their SRT beside the video.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "mediatheque/sous_titres/lecture.hpp"
#include "mediatheque/sous_titres/recaler.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mediatheque::sous_titres;
namespace fs = std::filesystem;

namespace {

const char* const SRT_SOURCE = "1\n00:00:10,000 --> 00:00:11,000\nPremière réplique\n\n"
                               "2\n00:00:20,000 --> 00:00:21,000\nDeuxième\n\n"
                               "3\n00:00:30,000 --> 00:00:31,000\nTroisième\n\n"
                               "4\n00:00:40,000 --> 00:00:41,000\nQuatrième\n\n"
                               "5\n00:00:50,000 --> 00:00:51,000\nCinquième\n\n";

void ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
    auto r = test::executer(args);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

// A library "Films" holding film.mkv (a SubRip track at stream 1) and side files; ffmpeg is
// a script that counts its runs before handing over to the real one.
struct Bibliotheque {
    test::EnvironnementIsole env;
    fs::path films = env.home() / "Vidéos" / "Films";
    fs::path compteur = env.temporaire() / "executions";
    std::optional<fs::path> donnees = env.donnees() / "zizuze";
    std::unique_ptr<mediatheque::ContexteMediatheque> contexte;

    explicit Bibliotheque(bool avec_donnees = true)
    {
        if (!avec_donnees)
            donnees.reset();
        contexte = std::make_unique<mediatheque::ContexteMediatheque>(donnees);
        fs::create_directories(films);
        test::ecrire_fichier(env.home() / "source.srt", SRT_SOURCE);
        ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=1:d=60", "-i", (env.home() / "source.srt").string(),
                "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:s", "srt", (films / "film.mkv").string()});
        const fs::path script = env.home() / "ffmpeg-compte";
        test::ecrire_fichier(script, "#!/bin/sh\necho x >> '" + compteur.string() + "'\nexec ffmpeg \"$@\"\n");
        fs::permissions(script, fs::perms::owner_all);

        auto g = contexte->etat.verrouiller();
        g->charge = true;
        g->dossiers = {{"Films", films, false}};
        g->outils = mediatheque::OutilsFfmpeg{script, "ffprobe"};
        auto cat = std::make_shared<mediatheque::CatalogueConstruit>();
        cat->tables.sous_titres = {
            {"piste", {"Films/film.mkv", 1}},
            {"absente", {"Films/perdue.mkv", 1}},
            {"srt", {"Films/film.fr.srt", std::nullopt}},
            {"ass", {"Films/film.en.ASS", std::nullopt}},
            {"gros", {"Films/gros.srt", std::nullopt}},
            {"dehors", {"Films/../dehors.srt", std::nullopt}},
            {"lien", {"Films/lien.srt", std::nullopt}},
        };
        g->catalogue = cat;
        mediatheque::DossierParcouru d;
        d.chemin = "Films";
        d.dossier = "Films";
        d.videos = {{"film.mkv", 0, 0}};
        g->parcours = {d};
    }

    std::size_t executions() const
    {
        return fs::exists(compteur) ? test::lire_fichier(compteur).size() / 2 : 0;
    }

    void sans_outils() { contexte->etat.verrouiller()->outils.reset(); }

    std::expected<std::string, std::string> lire(const std::string& id) { return sous_titre_lire_fichier(*contexte, id); }

    void tache(const std::string& mode, std::optional<std::string> langue, std::vector<mediatheque::SegmentTexte> segments,
               std::optional<std::string> piste = std::nullopt, std::string chemin = "Films/film.mkv")
    {
        mediatheque::TachePiste t;
        t.id = std::string(32, 'a');
        t.media = std::string(32, 'b');
        t.mode = mode;
        t.etat = "encours";
        t.chemin = std::move(chemin);
        t.langue = std::move(langue);
        t.piste = std::move(piste);
        t.segments = std::move(segments);
        contexte->etat.verrouiller()->taches = {t};
    }

    mediatheque::TachePiste tache_lue() { return contexte->etat.verrouiller()->taches.at(0); }
    std::expected<nlohmann::json, std::string> finir() { return sous_titres_recaler(*contexte, std::string(32, 'a')); }

    std::set<std::string> noms(const fs::path& dossier)
    {
        std::set<std::string> v;
        for (const auto& e : fs::directory_iterator(dossier))
            v.insert(e.path().filename().string());
        return v;
    }
};

std::vector<mediatheque::SegmentTexte> paroles()
{
    return {{"Bonjour à tous", 1.0, 2.5}, {"et bienvenue", 3.0, 4.0}};
}

} // namespace

TEST(SousTitreLire, FichiersEtRefus)
{
    Bibliotheque b;
    test::ecrire_fichier(b.films / "film.fr.srt", "1\n00:00:01,000 --> 00:00:02,000\n\xE9t\xE9 \x93 \x80\n");
    test::ecrire_fichier(b.films / "film.en.ASS",
                         "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                         "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                         "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                         "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,"
                         "2,0,2,10,10,10,1\n\n[Events]\n"
                         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                         "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Salut ASS\n");
    test::ecrire_fichier(b.films.parent_path() / "dehors.srt", "1\n00:00:01,000 --> 00:00:02,000\nsecret\n");
    fs::create_symlink(b.films.parent_path() / "dehors.srt", b.films / "lien.srt");
    EXPECT_EQ(b.lire("srt"), "1\n00:00:01,000 --> 00:00:02,000\nété \u201C \u20AC\n");
    auto ass = b.lire("ass");
    ASSERT_TRUE(ass) << ass.error();
    EXPECT_NE(ass->find("Salut ASS"), std::string::npos);
    EXPECT_NE(ass->find("00:00:01,000 --> 00:00:02,000"), std::string::npos);

    const std::pair<const char*, const char*> refus[] = {
        {"inconnu", "sous-titre inconnu"},
        {"dehors", "sous-titre introuvable"},
        {"lien", "sous-titre introuvable"},
        {"absente", "vidéo introuvable"},
    };
    for (const auto& [id, texte] : refus)
        EXPECT_EQ(b.lire(id), std::unexpected(std::string(texte))) << id;

    // The size limit: exactly 8 MiB is read, one byte more is refused.
    std::string gros(SOUS_TITRE_TAILLE_MAX, 'a');
    test::ecrire_fichier(b.films / "gros.srt", gros);
    auto lu = b.lire("gros");
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->size(), SOUS_TITRE_TAILLE_MAX);
    test::ecrire_fichier(b.films / "gros.srt", gros + "a");
    EXPECT_EQ(b.lire("gros"), std::unexpected(std::string("sous-titre trop gros")));

    b.sans_outils();
    EXPECT_EQ(b.lire("ass"), std::unexpected(std::string("ffmpeg absent : sous-titres .ass illisibles")));
    EXPECT_EQ(b.lire("piste"), std::unexpected(std::string("ffmpeg absent")));
    EXPECT_TRUE(b.lire("srt"));

    // No catalogue at all.
    b.contexte->etat.verrouiller()->catalogue.reset();
    EXPECT_EQ(b.lire("srt"), std::unexpected(std::string("sous-titre inconnu")));
}

TEST(SousTitreLire, PisteExtraiteUneFoisPuisGardee)
{
    Bibliotheque b;
    auto premier = b.lire("piste");
    ASSERT_TRUE(premier) << premier.error();
    EXPECT_NE(premier->find("Première réplique"), std::string::npos);
    EXPECT_EQ(b.executions(), 1u);

    struct stat st{};
    ASSERT_EQ(::stat((b.films / "film.mkv").c_str(), &st), 0);
    const fs::path cache = sous_titre_cache_chemin(*b.donnees, "Films/film.mkv", 1, static_cast<std::uint64_t>(st.st_size),
                                                   static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    EXPECT_EQ(cache.parent_path(), *b.donnees / "mediatheque" / "soustitres");
    EXPECT_EQ(cache.filename().string().size(), 24u + 4u);
    EXPECT_EQ(test::lire_fichier(cache), *premier);

    EXPECT_EQ(b.lire("piste"), premier);
    EXPECT_EQ(b.executions(), 1u);

    // Touched: a new modification time names a new cache file.
    const timeval temps[2] = {{st.st_mtim.tv_sec + 100, 0}, {st.st_mtim.tv_sec + 100, 0}};
    ASSERT_EQ(::utimes((b.films / "film.mkv").c_str(), temps), 0);
    EXPECT_EQ(b.lire("piste"), premier);
    EXPECT_EQ(b.executions(), 2u);
    EXPECT_EQ(b.noms(cache.parent_path()).size(), 2u);

    // A cache file that is not UTF-8 is rebuilt, not served.
    const fs::path nouveau = sous_titre_cache_chemin(*b.donnees, "Films/film.mkv", 1,
                                                     static_cast<std::uint64_t>(st.st_size),
                                                     static_cast<std::uint64_t>(st.st_mtim.tv_sec + 100));
    test::ecrire_fichier(nouveau, "\xFF\xFE");
    EXPECT_EQ(b.lire("piste"), premier);
    EXPECT_EQ(b.executions(), 3u);
}

TEST(SousTitreLire, SansDossierDeDonneesRienNEstGarde)
{
    Bibliotheque b(false);
    ASSERT_TRUE(b.lire("piste"));
    ASSERT_TRUE(b.lire("piste"));
    EXPECT_EQ(b.executions(), 2u);
    EXPECT_FALSE(fs::exists(b.env.donnees() / "zizuze"));
}

TEST(SousTitresRecaler, ParolesEcritesACoteDeLaVideo)
{
    Bibliotheque b;
    b.tache("generer", "fr", paroles());
    auto r = b.finir();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (nlohmann::json{{"ok", true}, {"repliques", 2}}));
    const fs::path srt = b.films / "film.fr.zizuze.srt";
    EXPECT_EQ(test::lire_fichier(srt), "1\n00:00:01,000 --> 00:00:02,500\nBonjour à tous\n\n"
                                       "2\n00:00:03,000 --> 00:00:04,000\net bienvenue\n\n");
    // The real reader accepts it.
    auto relu = test::executer({"ffmpeg", "-v", "error", "-i", srt.string(), "-f", "srt", "-"});
    EXPECT_EQ(relu.code, 0) << relu.erreurs;
    EXPECT_NE(relu.sortie.find("et bienvenue"), std::string::npos);

    auto t = b.tache_lue();
    EXPECT_EQ(t.etat, "fini");
    EXPECT_TRUE(t.segments.empty());
    EXPECT_EQ(b.contexte->etat.verrouiller()->parcours.at(0).autres, std::vector<std::string>{"film.fr.zizuze.srt"});

    // Once finished the task is no longer running.
    EXPECT_EQ(b.finir(), std::unexpected(std::string("tâche inconnue")));

    // Without a language: "xx"; a second task replaces the file, the folder lists it once.
    b.tache("generer", std::nullopt, {{"une autre fois", 5.0, 6.0}});
    test::ecrire_fichier(b.films / "film.xx.zizuze.srt", "ancien");
    ASSERT_TRUE(b.finir());
    b.tache("generer", std::nullopt, {{"encore", 7.0, 8.0}});
    ASSERT_TRUE(b.finir());
    EXPECT_EQ(test::lire_fichier(b.films / "film.xx.zizuze.srt"), "1\n00:00:07,000 --> 00:00:08,000\nencore\n\n");
    EXPECT_EQ(b.contexte->etat.verrouiller()->parcours.at(0).autres,
              (std::vector<std::string>{"film.fr.zizuze.srt", "film.xx.zizuze.srt"}));
}

TEST(SousTitresRecaler, PisteRecaleeSurLesParoles)
{
    Bibliotheque b;
    // Speech heard 1.5 s before every cue of the embedded track.
    std::vector<mediatheque::SegmentTexte> s;
    for (int i = 1; i <= 5; ++i)
        s.push_back({"x", i * 10 - 1.5, i * 10.0});
    b.tache("recaler", "en", s, "piste");
    auto r = b.finir();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["repliques"], 5);
    const std::string srt = test::lire_fichier(b.films / "film.en.zizuze-recale.srt");
    EXPECT_TRUE(srt.starts_with("1\n00:00:08,500 --> 00:00:09,500\nPremière réplique\n\n2\n00:00:18,500 --> "))
        << srt;
    EXPECT_EQ(b.tache_lue().etat, "fini");
}

TEST(SousTitresRecaler, EchecsNotesSurLaTache)
{
    struct Cas {
        const char* nom;
        std::string mode;
        std::optional<std::string> langue;
        std::vector<mediatheque::SegmentTexte> segments;
        std::optional<std::string> piste;
        std::string chemin;
        std::string erreur;
    };
    const Cas cas[] = {
        {"langue ../x", "generer", "../x", paroles(), {}, "Films/film.mkv", "langue invalide"},
        {"langue fr/../../x", "generer", "fr/../../x", paroles(), {}, "Films/film.mkv", "langue invalide"},
        {"langue FR", "generer", "FR", paroles(), {}, "Films/film.mkv", "langue invalide"},
        {"langue longue", "generer", "fran", paroles(), {}, "Films/film.mkv", "langue invalide"},
        {"sans piste", "recaler", "fr", paroles(), {}, "Films/film.mkv", "piste à recaler absente"},
        {"piste inconnue", "recaler", "fr", paroles(), "rien", "Films/film.mkv", "sous-titre inconnu"},
        {"trop peu", "recaler", "fr", paroles(), "piste", "Films/film.mkv", "pas assez de paroles reconnues pour recaler"},
        {"rien dit", "generer", "fr", {{" ", 1, 2}}, {}, "Films/film.mkv", "aucune parole reconnue"},
        {"vidéo perdue", "generer", "fr", paroles(), {}, "Films/perdue.mkv", "vidéo introuvable"},
        {"hors dossier", "generer", "fr", paroles(), {}, "Films/../source.srt", "vidéo introuvable"},
    };
    for (const auto& c : cas) {
        Bibliotheque b;
        const auto avant = b.noms(b.films);
        const auto avant_haut = b.noms(b.env.home());
        b.tache(c.mode, c.langue, c.segments, c.piste, c.chemin);
        EXPECT_EQ(b.finir(), std::unexpected(c.erreur)) << c.nom;
        auto t = b.tache_lue();
        EXPECT_EQ(t.etat, "erreur") << c.nom;
        EXPECT_EQ(t.erreur, c.erreur) << c.nom;
        EXPECT_TRUE(t.segments.empty()) << c.nom;
        EXPECT_EQ(b.noms(b.films), avant) << c.nom;
        EXPECT_EQ(b.noms(b.env.home()), avant_haut) << c.nom;
        EXPECT_TRUE(b.contexte->etat.verrouiller()->parcours.at(0).autres.empty()) << c.nom;
    }
}

TEST(SousTitresRecaler, LienALaPlaceDuFichierRefuse)
{
    Bibliotheque b;
    const fs::path ailleurs = b.env.home() / "ailleurs.txt";
    test::ecrire_fichier(ailleurs, "à garder");
    fs::create_symlink(ailleurs, b.films / "film.fr.zizuze.srt");
    b.tache("generer", "fr", paroles());
    EXPECT_EQ(b.finir(), std::unexpected(std::string("un lien occupe déjà ce nom")));
    EXPECT_TRUE(fs::is_symlink(b.films / "film.fr.zizuze.srt"));
    EXPECT_EQ(test::lire_fichier(ailleurs), "à garder");
    EXPECT_EQ(b.tache_lue().erreur, "un lien occupe déjà ce nom");
}

// The folder made read-only for this thread's work. Root writes through any mode: for it the
// folder is mounted again read-only in a mount namespace of this thread alone (the task is
// finished on the calling thread), and the thread goes back to the usual namespace afterwards.
class DossierLectureSeuleDuFil {
public:
    explicit DossierLectureSeuleDuFil(const fs::path& dossier) : dossier_(dossier)
    {
        if (::geteuid() != 0) {
            fs::permissions(dossier_, fs::perms::owner_read | fs::perms::owner_exec);
            return;
        }
        avant_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (avant_ < 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(dossier_.c_str(), dossier_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, dossier_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            erreur_ = std::strerror(errno);
    }
    ~DossierLectureSeuleDuFil()
    {
        if (::geteuid() != 0) {
            fs::permissions(dossier_, fs::perms::owner_all);
            return;
        }
        if (avant_ >= 0) {
            (void)::setns(avant_, CLONE_NEWNS);
            ::close(avant_);
        }
    }
    // Empty when the folder is read-only.
    const std::string& erreur() const { return erreur_; }

private:
    fs::path dossier_;
    int avant_ = -1;
    std::string erreur_;
};

TEST(SousTitresRecaler, DossierEnLectureSeule)
{
    Bibliotheque b;
    b.tache("generer", "fr", paroles());
    std::expected<nlohmann::json, std::string> r;
    {
        DossierLectureSeuleDuFil lecture_seule(b.films);
        ASSERT_EQ(lecture_seule.erreur(), "");
        r = b.finir();
    }
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("dossier de la vidéo en lecture seule ? ")) << r.error();
}

TEST(SousTitresCible, NomEtDossier)
{
    EXPECT_EQ(sous_titres_cible("/v/Série.S01E01.mkv", "fr", false), fs::path("/v/Série.S01E01.fr.zizuze.srt"));
    EXPECT_EQ(sous_titres_cible("/v/film", std::nullopt, true), fs::path("/v/film.xx.zizuze-recale.srt"));
    // The video's own bytes: the file is found beside it by name.
    EXPECT_EQ(sous_titres_cible("/v/f\xFF.mkv", "deu", false), fs::path("/v/f\xFF.deu.zizuze.srt"));
    EXPECT_EQ(sous_titres_cible("film.mkv", "fr", false), std::unexpected(std::string("dossier introuvable")));
    EXPECT_EQ(sous_titres_cible("/", "fr", false), std::unexpected(std::string("nom de vidéo illisible")));
}
