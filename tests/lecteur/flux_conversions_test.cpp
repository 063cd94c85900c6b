// On-the-fly conversions with the real ffmpeg on a 45-minute source (tiny picture, 5 fps):
// restarts on jumps, the least recently used conversion evicted, the idle purge and the
// upkeep on a clock of the test's own; failures with stand-in ffmpeg scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <map>
#include <sstream>
#include <thread>

#include "coquille/fils/entretien.hpp"
#include "essai_lecteur.hpp"
#include "lecteur/encodeurs.hpp"
#include "lecteur/flux/conversions.hpp"
#include "lecteur/flux/schema.hpp"
#include "lecteur/mkv.hpp"
#include "lecteur/preparation.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One 45-minute H.264/AAC Matroska file for the whole binary (about 7 s to make).
const fs::path& film()
{
    static test::DossierTemporaire dossier("zizuze-flux");
    static const fs::path f = [] {
        auto f = dossier / "film.mkv";
        test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=5:d=2700", "-f", "lavfi", "-i",
                      "sine=f=440:r=8000:d=2700", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-sc_threshold",
                      "0", "-c:a", "aac", "-b:a", "16k", "-ac", "1", f.string()});
        return f;
    }();
    return f;
}

SourceConversion source_encodage()
{
    SourceConversion s;
    s.chemin = film();
    s.duree_s = 2700;
    s.piste_audio = "aac";
    s.canaux = 1;
    s.audio_compatible = true;
    return s;
}

// A context whose clock the test moves on.
struct Contexte {
    explicit Contexte(const fs::path& base, unsigned maximum = CONVERSIONS_LECTEUR)
        : c(flux_effacer_anciens(base, maximum))
    {
        c->horloge = [this] { return Instant{} + std::chrono::hours(1) + decalage.load(); };
    }
    void avancer(std::chrono::seconds s) { decalage = decalage.load() + s; }
    std::shared_ptr<Conversions> c;
    std::atomic<std::chrono::seconds> decalage{0s};
};

struct Etat {
    bool present = false;
    pid_t pid = -1;
    std::uint64_t debut = 0;
    fs::path dossier;
};

Etat etat(Conversions& c, const std::string& cle)
{
    auto g = flux_verrouiller(c);
    auto it = g->find(cle);
    if (it == g->end())
        return {};
    const auto& d = *it->second;
    return {true, d.processus ? d.processus->pid() : -1, d.debut, d.dossier};
}

bool vivant(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// The upkeep thread's view of a context.
class Entretien final : public coquille::ConversionsDuLecteur {
public:
    explicit Entretien(Conversions& c) : c_(c) {}
    bool sous_verrou(const std::function<void(coquille::TableConversions&)>& passe) override
    {
        fabrique_conversions_lecteur().verrouiller(c_, passe);
        return true;
    }

private:
    Conversions& c_;
};

} // namespace

TEST(LecteurFluxConversions, SautsEnAvantEtEnArriereRelancentFfmpeg)
{
    test::DossierTemporaire d;
    Contexte ctx(d.chemin());
    const auto s = source_encodage();

    // A new key starts its run at the segment asked.
    auto m10 = flux_produire_morceau(*ctx.c, "7.c0", s, 0, "ffmpeg", 10);
    ASSERT_TRUE(m10) << m10.error();
    EXPECT_GE(fs::file_size(*m10), 188u);
    EXPECT_EQ(m10->filename(), "s10.ts");
    EXPECT_EQ(m10->parent_path().parent_path(), d / "mediatheque" / "flux");
    const Etat b = etat(*ctx.c, "7.c0");
    EXPECT_EQ(b.debut, 10u);
    EXPECT_FALSE(fs::exists(b.dossier / "s0.ts"));

    // Jump to 400: the files from 400 on go before the new run starts there.
    test::ecrire_fichier(b.dossier / "s450.ts", "VIEUX");
    test::ecrire_fichier(b.dossier / "s3.ts.tmp", "autre");
    auto m400 = flux_produire_morceau(*ctx.c, "7.c0", s, 0, "ffmpeg", 400);
    ASSERT_TRUE(m400) << m400.error();
    const Etat c = etat(*ctx.c, "7.c0");
    EXPECT_EQ(c.debut, 400u);
    EXPECT_FALSE(vivant(b.pid));
    if (fs::exists(c.dossier / "s450.ts")) {
        EXPECT_NE(test::lire_fichier(c.dossier / "s450.ts"), "VIEUX");
    }
    EXPECT_TRUE(fs::exists(c.dossier / "s3.ts.tmp")) << "only segment files are deleted";
    // Far behind the served one: deleted.
    EXPECT_FALSE(fs::exists(c.dossier / "s10.ts"));

    // The next segment comes from the same run.
    ASSERT_TRUE(flux_produire_morceau(*ctx.c, "7.c0", s, 0, "ffmpeg", 401));
    EXPECT_EQ(etat(*ctx.c, "7.c0").debut, 400u);

    // Back to 5: restarted at 5.
    ASSERT_TRUE(flux_produire_morceau(*ctx.c, "7.c0", s, 0, "ffmpeg", 5));
    EXPECT_EQ(etat(*ctx.c, "7.c0").debut, 5u);

    conversions_vider(*ctx.c);
    EXPECT_FALSE(etat(*ctx.c, "7.c0").present);
    EXPECT_FALSE(fs::exists(c.dossier));
}

// A run started between two key frames, the audio copied: each track of its first segment
// starts at the segment's own start, not at the key frame the seek landed on.
TEST(LecteurFluxConversions, ApresUnSautLeSonCopieCommenceAuMorceau)
{
    test::DossierTemporaire d;
    const auto source_fichier = d / "espace.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=5:d=60", "-f", "lavfi", "-i", "sine=f=440:r=8000:d=60",
                  "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-sc_threshold", "0", "-c:a", "aac", "-b:a",
                  "16k", "-ac", "1", source_fichier.string()});
    Contexte ctx(d.chemin() / "conv");
    auto s = source_encodage();
    s.chemin = source_fichier;
    s.duree_s = 60;
    // Key frames every 5 s: segment 3 starts at 18 s (key frame at 15 s), segment 7 at 42 s (40 s).
    for (const std::uint64_t n : {3u, 7u}) {
        auto m = flux_produire_morceau(*ctx.c, "saut." + std::to_string(n), s, 0, "ffmpeg", n);
        ASSERT_TRUE(m) << m.error();
        const auto r = test::executer({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,start_time", "-of",
                                       "csv=p=0", m->string()});
        ASSERT_EQ(r.code, 0) << r.erreurs;
        const double debut = static_cast<double>(n) * SECONDES_MORCEAU;
        std::map<std::string, double> departs;
        std::istringstream lignes(r.sortie);
        for (std::string ligne; std::getline(lignes, ligne);)
            if (const auto v = ligne.find(','); v != std::string::npos)
                departs[ligne.substr(0, v)] = std::atof(ligne.c_str() + v + 1);
        ASSERT_TRUE(departs.contains("video") && departs.contains("audio")) << r.sortie;
        EXPECT_NEAR(departs["video"], debut, 0.05) << n;
        // One AAC frame at 8 kHz lasts 0.128 s.
        EXPECT_GE(departs["audio"], debut - 0.001) << n << " : " << r.sortie;
        EXPECT_LT(departs["audio"], debut + 0.2) << n << " : " << r.sortie;
    }
    conversions_vider(*ctx.c);
}

TEST(LecteurFluxConversions, LaCinquiemeEvinceLaMoinsRecenteEtLInactiviteVide)
{
    test::DossierTemporaire d;
    Contexte ctx(d.chemin());
    const auto s = source_encodage();
    auto demander = [&](const std::string& cle) {
        ctx.avancer(1s);
        auto m = flux_produire_morceau(*ctx.c, cle, s, 0, "ffmpeg", 0);
        ASSERT_TRUE(m) << cle << " : " << m.error();
    };
    for (const char* cle : {"1.c0", "2.c0", "3.c0", "4.c0", "1.c0"})
        demander(cle);
    const Etat deux = etat(*ctx.c, "2.c0");
    ASSERT_TRUE(deux.present);

    // A fifth key: "2" was used least recently ("1" was asked again).
    demander("5.c0");
    EXPECT_FALSE(etat(*ctx.c, "2.c0").present);
    EXPECT_FALSE(fs::exists(deux.dossier));
    EXPECT_FALSE(vivant(deux.pid));
    for (const char* cle : {"1.c0", "3.c0", "4.c0", "5.c0"})
        EXPECT_TRUE(etat(*ctx.c, cle).present) << cle;

    // Idle purge at the next request: 89 s keeps a conversion, 90 s drops it.
    const Etat trois = etat(*ctx.c, "3.c0"); // last used at +3 s, "5" at +6 s
    ctx.avancer(86s);                         // "3" idle for 89 s
    demander("5.c0");                         // "3" idle for 90 s now
    EXPECT_FALSE(etat(*ctx.c, "3.c0").present);
    EXPECT_FALSE(fs::exists(trois.dossier));
    EXPECT_TRUE(etat(*ctx.c, "4.c0").present) << "idle for 89 s only";
    EXPECT_TRUE(etat(*ctx.c, "5.c0").present);

    // The upkeep pass purges on the same clock.
    Entretien entretien(*ctx.c);
    ctx.avancer(89s);
    coquille::lecteur_entretien_tour(entretien);
    EXPECT_TRUE(etat(*ctx.c, "5.c0").present);
    ctx.avancer(1s);
    coquille::lecteur_entretien_tour(entretien);
    EXPECT_TRUE(flux_verrouiller(*ctx.c)->empty());
}

TEST(LecteurFluxConversions, LEntretienArreteUneConversionTropEnAvance)
{
    test::DossierTemporaire d;
    Contexte ctx(d.chemin());
    ASSERT_TRUE(flux_produire_morceau(*ctx.c, "7.c0", source_encodage(), 0, "ffmpeg", 0));
    Entretien entretien(*ctx.c);
    // The tiny picture encodes far faster than it plays: 61 segments ahead come soon.
    const auto limite = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < limite) {
        {
            auto g = flux_verrouiller(*ctx.c);
            auto& c = *g->at("7.c0");
            auto m = conversion_morceaux_prets(c);
            if (!c.processus || (m && *m > 60))
                break;
        }
        std::this_thread::sleep_for(100ms);
    }
    const Etat avant = etat(*ctx.c, "7.c0");
    ASSERT_TRUE(vivant(avant.pid)) << "ffmpeg ended before running 60 segments ahead";
    coquille::lecteur_entretien_tour(entretien);
    const Etat apres = etat(*ctx.c, "7.c0");
    EXPECT_TRUE(apres.present);
    EXPECT_EQ(apres.pid, -1);
    EXPECT_FALSE(vivant(avant.pid));
}

TEST(LecteurFluxConversions, EchecsEnTexte)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire d;
    const auto s = source_encodage();

    {
        Contexte ctx(d.chemin());
        SourceConversion vide = s;
        vide.duree_s = 0;
        EXPECT_EQ(flux_produire_morceau(*ctx.c, "k", vide, 0, "ffmpeg", 1).error(), "morceau hors du film");
        EXPECT_EQ(flux_produire_morceau(*flux_effacer_anciens(std::nullopt, 4), "k", s, 0, "ffmpeg", 0).error(),
                  "dossier de données introuvable");
    }

    // Stand-in ffmpegs: the encoder test (lavfi input) passes, the conversion run does what
    // the case says.
    struct Cas {
        const char* nom;
        const char* corps;
        const char* attendu;
    };
    const Cas cas[] = {
        {"aucun-encodeur", "exit 1", "aucun encodeur H.264 sur ce PC"},
        {"echec", "case \"$*\" in *lavfi*) exit 0;; esac\necho premiere >&2\necho deuxieme >&2\necho troisieme >&2\n"
                  "echo 'dernière ligne' >&2\nexit 1",
         "ffmpeg s'est arrêté avant le morceau 0 : deuxieme | troisieme | dernière ligne"},
        {"abime", "case \"$*\" in *lavfi*) exit 0;; esac\necho 'film.mkv: Invalid data found when processing input' >&2\nexit 1",
         "fichier abîmé ou incomplet : ffmpeg s'est arrêté avant ce morceau (morceau 0)"},
        {"fini-tot", "case \"$*\" in *lavfi*) exit 0;; esac\nexit 0",
         "fichier abîmé ou incomplet : ffmpeg s'est arrêté avant ce morceau (morceau 0)"},
        // Its last lines read after its end is seen (the log's reader running late).
        {"abime-lu-tard",
         "case \"$*\" in *lavfi*) exit 0;; esac\n"
         "(sleep 0.3; echo 'film.mkv: Invalid data found when processing input' >&2) &\nexit 1",
         "fichier abîmé ou incomplet : ffmpeg s'est arrêté avant ce morceau (morceau 0)"},
        {"echec-lu-tard", "case \"$*\" in *lavfi*) exit 0;; esac\n(sleep 0.3; echo un >&2; echo deux >&2) &\nexit 1",
         "ffmpeg s'est arrêté avant le morceau 0 : un | deux"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Contexte ctx(d.chemin());
        const auto outils = test::outils_remplacants(env, c.nom, c.corps);
        auto r = flux_produire_morceau(*ctx.c, "k", s, 0, outils / "ffmpeg", 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.attendu);
        EXPECT_EQ(std::string(PHRASE_ABIME).size(), 69u);
    }

    // Still nothing after the wait: the run goes on for the next request.
    {
        Contexte ctx(d.chemin());
        ctx.c->attente_max = 300ms;
        const auto outils = test::outils_remplacants(env, "lent", "case \"$*\" in *lavfi*) exit 0;; esac\nexec sleep 30");
        auto r = flux_produire_morceau(*ctx.c, "k", s, 0, outils / "ffmpeg", 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "morceau pas encore prêt");
        EXPECT_TRUE(vivant(etat(*ctx.c, "k").pid));
    }
}

TEST(LecteurFluxConversions, LaCopieNAttendPasLEssaiDesEncodeurs)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire d;
    // A stand-in ffmpeg whose encoder test of libx264 holds until the test lets it go (the
    // others fail at once); conversion runs go to the real ffmpeg and are logged.
    const auto outils = test::outils_remplacants(
        env, "essai-retenu",
        "ici=$(dirname \"$0\")\n"
        "case \"$*\" in *lavfi*)\n"
        "  case \"$*\" in *libx264*) ;; *) exit 1;; esac\n"
        "  touch \"$ici/essai\"\n"
        "  for i in $(seq 600); do [ -e \"$ici/lacher\" ] && break; sleep 0.05; done\n"
        "  touch \"$ici/essai-fini\"\n"
        "  exit 0;;\n"
        "esac\n"
        "echo \"$*\" >> \"$ici/conversions\"\n"
        "exec /usr/bin/ffmpeg \"$@\"");
    const fs::path ffmpeg = outils / "ffmpeg";
    encodeurs_preparer(ffmpeg);
    ASSERT_TRUE(test::attendre([&] { return fs::exists(outils / "essai"); }, 30s));

    // Copy mode encodes nothing: its first segment comes while the probe is still held.
    Contexte ctx(d.chemin());
    SourceConversion copie = source_encodage();
    copie.coupures = flux_instants_avant(mkv_instants_cles(film()), copie.duree_s);
    ASSERT_TRUE(copie.coupures);
    auto m = flux_produire_morceau(*ctx.c, "7.r0", copie, 0, ffmpeg, 0);
    ASSERT_TRUE(m) << m.error();
    EXPECT_GE(fs::file_size(*m), 188u);
    EXPECT_FALSE(fs::exists(outils / "essai-fini"));
    EXPECT_EQ(test::lignes_fichier(outils / "conversions").size(), 1u);

    // Nor does the first encoding where no hardware encoder's device is present: it starts
    // with the software encoder while the probe is held. With such a device, the probe may
    // choose another encoder: the encoding waits for its answer.
    const bool materiel = encodeur_materiel_possible();
    if (materiel)
        test::ecrire_fichier(outils / "lacher", "");
    auto e = flux_produire_morceau(*ctx.c, "7.c0", source_encodage(), 0, ffmpeg, 0);
    ASSERT_TRUE(e) << e.error();
    EXPECT_GE(fs::file_size(*e), 188u);
    EXPECT_EQ(fs::exists(outils / "essai-fini"), materiel);
    test::ecrire_fichier(outils / "lacher", "");
    const auto runs = test::lignes_fichier(outils / "conversions");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].find("libx264"), std::string::npos) << runs[0];
    EXPECT_NE(runs[1].find("-c:v libx264"), std::string::npos) << runs[1];
}

// An ffmpeg without the software encoder (its test and its runs refuse it), whose probe finds
// another one: the first encoding, started with the software encoder, is made again with the
// probe's answer, and its segment plays.
TEST(LecteurFluxConversions, SansLEncodeurLogicielLaPremiereEncodageSuitLaSonde)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire d;
    // "h264_qsv" stands for a hardware encoder: the real ffmpeg makes it with libx264.
    const auto outils = test::outils_remplacants(
        env, "sans-libx264",
        "ici=$(dirname \"$0\")\n"
        "case \"$*\" in *lavfi*) case \"$*\" in *h264_qsv*) exit 0;; *) exit 1;; esac;; esac\n"
        "echo \"$*\" >> \"$ici/conversions\"\n"
        "case \"$*\" in *libx264*) echo \"Unknown encoder 'libx264'\" >&2; exit 1;; esac\n"
        "a=(); for x in \"$@\"; do [ \"$x\" = h264_qsv ] && x=libx264; a+=(\"$x\"); done\n"
        "exec /usr/bin/ffmpeg \"${a[@]}\"");
    Contexte ctx(d.chemin());
    auto e = flux_produire_morceau(*ctx.c, "7.c0", source_encodage(), 0, outils / "ffmpeg", 0);
    ASSERT_TRUE(e) << e.error();
    const auto r = test::executer({"ffmpeg", "-v", "error", "-i", e->string(), "-f", "null", "-"});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    const auto runs = test::lignes_fichier(outils / "conversions");
    ASSERT_FALSE(runs.empty());
    EXPECT_NE(runs.back().find("-c:v h264_qsv"), std::string::npos) << runs.back();
    // Later segments keep the probe's encoder.
    auto f = flux_produire_morceau(*ctx.c, "7.c0", source_encodage(), 0, outils / "ffmpeg", 40);
    ASSERT_TRUE(f) << f.error();
    EXPECT_NE(test::lignes_fichier(outils / "conversions").back().find("-c:v h264_qsv"), std::string::npos);
}

TEST(LecteurFluxConversions, PetitsMorceauxLaissesParUnePasseFinie)
{
    test::DossierTemporaire d;
    Contexte ctx(d.chemin());
    SourceConversion s = source_encodage();
    s.duree_s = 24; // 4 segments
    const fs::path dossier = d / "mediatheque" / "flux" / "fini";
    fs::create_directories(dossier);
    for (int k = 0; k < 4; ++k)
        test::ecrire_fichier(dossier / ("s" + std::to_string(k) + ".ts"), std::string(100, 'G'));
    {
        auto c = std::make_unique<DossierConversion>();
        c->dossier = dossier;
        c->dernier_usage = ctx.c->horloge();
        c->total = 4;
        c->fini_ok = true;
        flux_verrouiller(*ctx.c)->emplace("k", std::move(c));
    }
    // The last two are served as they are; an earlier one is a damaged source.
    for (std::uint64_t n : {2u, 3u}) {
        auto r = flux_produire_morceau(*ctx.c, "k", s, 0, "ffmpeg", n);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, dossier / ("s" + std::to_string(n) + ".ts"));
    }
    EXPECT_EQ(flux_produire_morceau(*ctx.c, "k", s, 0, "ffmpeg", 1).error(),
              "fichier abîmé ou incomplet : ffmpeg s'est arrêté avant ce morceau (morceau 1 vide)");

    // A closed window takes its own conversions only.
    flux_verrouiller(*ctx.c)->emplace("70.c0", std::make_unique<DossierConversion>());
    flux_verrouiller(*ctx.c)->emplace("7.r1", std::make_unique<DossierConversion>());
    conversions_fenetre_fermee(*ctx.c, "7");
    auto g = flux_verrouiller(*ctx.c);
    EXPECT_EQ(g->size(), 2u);
    EXPECT_TRUE(g->contains("70.c0"));
    EXPECT_TRUE(g->contains("k"));
}

// A 60-second file cut at half its bytes: the readable part plays, the segments past it
// get the damage text instead of copies of the last readable picture.
TEST(LecteurFluxConversions, MorceauxAuDelaDUneCoupureSontAbimes)
{
    test::DossierTemporaire d;
    const fs::path entier = d / "entier.mkv";
    const fs::path coupe = d / "coupe.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=10:d=60", "-f", "lavfi", "-i", "sine=f=440:r=8000:d=60",
                  "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "aac", "-b:a", "16k", "-ac", "1",
                  entier.string()});
    const std::string octets = test::lire_fichier(entier);
    test::ecrire_fichier(coupe, octets.substr(0, octets.size() / 2));

    // Both files claim the whole length, as the probe reads it from the header.
    auto source = [](const fs::path& chemin) {
        SourceConversion s = source_encodage();
        s.chemin = chemin;
        s.duree_s = 60.128;
        return s;
    };
    struct Cas {
        const char* fichier;
        std::uint64_t n;
        bool lisible;
    };
    const Cas cas[] = {
        {"coupe.mkv", 1, true},   {"coupe.mkv", 3, true},   {"coupe.mkv", 7, false},
        {"coupe.mkv", 9, false},  {"coupe.mkv", 10, false}, {"entier.mkv", 9, true},
        {"entier.mkv", 10, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.fichier) + " " + std::to_string(c.n));
        // A fresh conversion per case: each starts its own run at the segment asked.
        Contexte ctx(d.chemin());
        auto r = flux_produire_morceau(*ctx.c, "k", source(d / c.fichier), 0, "ffmpeg", c.n);
        if (c.lisible) {
            ASSERT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r) << "served " << r->string() << " (" << fs::file_size(*r) << " bytes)";
            EXPECT_TRUE(r.error().starts_with(PHRASE_ABIME)) << r.error();
        }
    }
}
