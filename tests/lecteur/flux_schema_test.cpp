// The "zizuzevideo" scheme as a video window's page reaches it, on an application of the
// headless backend: refusals, byte ranges of the file, the HLS route's shapes, then a whole
// 45-minute Matroska file served as a playlist and every copied segment, checked by ffmpeg.
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "../cadre/essai.hpp"
#include "coquille/site.hpp"
#include "essai_lecteur.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/flux/conversions.hpp"
#include "lecteur/flux/pages_hls.hpp"
#include "lecteur/flux/playlist.hpp"
#include "lecteur/flux/schema.hpp"
#include "support/lancement.hpp"
#include "video/branchement_lecteur.hpp"
#include "video/etat.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

test::ReglagesEssai reglages_hls()
{
    return {[](cadre::Constructeur& c) {
                c.gerer<lecteur::Lecteur>().gerer<video::FichiersVideo>().plugin(std::make_unique<lecteur::PluginHls>());
                video::brancher_lecteur();
            },
            {}, {}, true};
}

struct Reponse {
    int statut = 0;
    std::map<std::string, std::string> entetes;
    std::vector<std::string> noms; // header names in order
    std::string corps;
};

Reponse demander(test::AppliEssai& essai, const std::string& label, const std::string& chemin,
                 std::vector<std::pair<std::string, std::string>> entetes = {}, const std::string& methode = "GET")
{
    cadre::RequeteHttp r;
    r.methode = methode;
    r.uri = "zizuzevideo://localhost" + chemin;
    r.entetes = std::move(entetes);
    auto rep = lecteur::reponse_video(essai.appli(), label, r);
    Reponse x;
    x.statut = rep.statut;
    for (auto& [n, v] : rep.entetes) {
        x.entetes[n] = v;
        x.noms.push_back(n);
    }
    x.corps.assign(rep.corps.begin(), rep.corps.end());
    return x;
}

void lier(test::AppliEssai& essai, const std::string& id, const fs::path& f)
{
    essai.fenetre("video-" + id);
    (*essai.appli().etat<video::FichiersVideo>()->fenetres.verrouiller())[id] = f;
}

// Lines of a tool's standard output.
std::string sortie(const std::vector<std::string>& arguments)
{
    auto r = test::executer(arguments);
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return r.sortie;
}

// Whether the first video packet of an MPEG-TS segment is a key frame, as the muxer marks it
// (random access indicator of the packet that starts the first video PES). Reading the
// packets here keeps the check on every one of several hundred segments quick; ffprobe
// confirms it on a few of them.
bool debute_sur_image_cle(const std::string& ts)
{
    for (std::size_t i = 0; i + 188 <= ts.size(); i += 188) {
        const auto* p = reinterpret_cast<const unsigned char*>(ts.data() + i);
        if (p[0] != 0x47)
            return false;
        const bool debut = p[1] & 0x40;
        const int adaptation = (p[3] >> 4) & 3;
        std::size_t charge = 4;
        bool acces_aleatoire = false;
        if (adaptation & 2) {
            const unsigned longueur = p[4];
            acces_aleatoire = longueur > 0 && (p[5] & 0x40);
            charge += 1 + longueur;
        }
        if (!debut || !(adaptation & 1) || charge + 4 > 188)
            continue;
        if (p[charge] == 0 && p[charge + 1] == 0 && p[charge + 2] == 1 && (p[charge + 3] & 0xF0) == 0xE0)
            return acces_aleatoire;
    }
    return false;
}

} // namespace

TEST(LecteurFluxSchema, RefusPlagesEtFormesDeLaRoute)
{
    test::AppliEssai essai(reglages_hls());
    const auto mp4 = essai.env().home() / "court.mp4";
    // Lossless 480p: about 6.5 MB over 8 s, more than one answer, and cheap to convert.
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=854x480:r=25:d=8", "-c:v", "libx264", "-preset", "ultrafast",
                  "-qp", "0", "-an", mp4.string()});
    const auto taille = fs::file_size(mp4);
    ASSERT_GT(taille, 4194304u) << "the file must be larger than one answer";
    lier(essai, "7", mp4);
    lier(essai, "8", mp4);
    essai.fenetre("video-9");
    const std::string origine = coquille::origine_du_site();

    EXPECT_EQ(demander(essai, "video", "/x").statut, 403);
    EXPECT_EQ(demander(essai, "main", "/x").statut, 403);
    EXPECT_EQ(demander(essai, "video-9", "/x").statut, 404);

    auto options = demander(essai, "video-7", "/7/l/c0/index.m3u8", {}, "OPTIONS");
    EXPECT_EQ(options.statut, 204);
    EXPECT_EQ(options.noms, (std::vector<std::string>{"Access-Control-Allow-Origin", "Access-Control-Allow-Headers"}));
    EXPECT_EQ(options.entetes["Access-Control-Allow-Headers"], "Range");
    EXPECT_TRUE(options.corps.empty());

    // File route: at most 4 MiB per answer, with or without a range.
    auto tout = demander(essai, "video-7", "/fichier");
    EXPECT_EQ(tout.statut, 206);
    EXPECT_EQ(tout.entetes["Content-Range"], "bytes 0-4194303/" + std::to_string(taille));
    EXPECT_EQ(tout.corps.size(), 4194304u);
    EXPECT_EQ(tout.noms, (std::vector<std::string>{"Content-Type", "Accept-Ranges", "Content-Range", "Content-Length",
                                                   "Cache-Control", "Access-Control-Allow-Origin",
                                                   "Access-Control-Expose-Headers"}));
    EXPECT_EQ(tout.entetes["Content-Type"], "video/mp4");
    EXPECT_EQ(tout.entetes["Access-Control-Allow-Origin"], origine);
    auto milieu = demander(essai, "video-7", "/fichier", {{"Range", "bytes=100-199"}});
    EXPECT_EQ(milieu.statut, 206);
    EXPECT_EQ(milieu.corps, test::lire_fichier(mp4).substr(100, 100));
    auto apres = demander(essai, "video-7", "/fichier", {{"range", "bytes=" + std::to_string(taille) + "-"}});
    EXPECT_EQ(apres.statut, 416);
    EXPECT_EQ(apres.entetes["Content-Range"], "bytes */" + std::to_string(taille));
    // A header with other bytes than visible ASCII counts as absent.
    EXPECT_EQ(demander(essai, "video-7", "/fichier", {{"Range", "bytes=100-199\n"}}).corps.size(), 4194304u);

    // HLS route.
    EXPECT_EQ(demander(essai, "video-8", "/7/l/c0/index.m3u8").statut, 403);
    for (const char* faux : {"/7/l/r0-i3/0.ts", "/7/l/c64/0.ts", "/7/l/c0/12345678.ts", "/7/l/x0/0.ts"}) {
        auto r = demander(essai, "video-7", faux);
        EXPECT_EQ(r.statut, 404) << faux;
        EXPECT_EQ(r.entetes["Content-Type"], "text/plain") << faux;
        EXPECT_TRUE(r.corps.empty()) << faux;
    }
    struct Cas {
        const char* chemin;
        int statut;
        const char* corps;
    };
    const Cas cas[] = {
        {"/7/l/c1/index.m3u8", 404, "piste audio inconnue"},
        {"/7/l/r0/index.m3u8", 409, "remux impossible pour ce fichier"},
        {"/7/l/c0-i5/index.m3u8", 404, "piste de sous-titres en images inconnue"},
    };
    for (const auto& c : cas) {
        auto r = demander(essai, "video-7", c.chemin);
        EXPECT_EQ(r.statut, c.statut) << c.chemin;
        EXPECT_EQ(r.corps, c.corps) << c.chemin;
        EXPECT_EQ(r.noms, (std::vector<std::string>{"Content-Type", "Content-Length", "Cache-Control",
                                                    "Access-Control-Allow-Origin"}));
    }
    // No audio track: the audio number 0 is accepted and the file converts without audio; a
    // file prepared for direct play can still be asked for as segments.
    auto p = demander(essai, "video-7", "/7/l/c0/index.m3u8");
    EXPECT_EQ(p.statut, 200);
    EXPECT_EQ(p.entetes["Content-Type"], "application/vnd.apple.mpegurl");
    EXPECT_EQ(p.corps, lecteur::playlist_hls(nullptr, 8));
    auto m = demander(essai, "video-7", "/7/l/c0/1.ts");
    EXPECT_EQ(m.statut, 200);
    EXPECT_EQ(m.entetes["Content-Type"], "video/mp2t");
    EXPECT_EQ(m.entetes["Content-Length"], std::to_string(m.corps.size()));
    ASSERT_GE(m.corps.size(), 188u);
    EXPECT_EQ(m.corps[0], '\x47');
    EXPECT_EQ(demander(essai, "video-7", "/7/l/c0/2.ts").corps, "morceau hors du film");

    // The program ends: the conversions stop and their folders go.
    auto lecteur = essai.appli().etat<lecteur::Lecteur>();
    auto contexte = lecteur::conversions_du_lecteur(*lecteur);
    ASSERT_TRUE(contexte && contexte->dossier);
    pid_t pid = -1;
    {
        auto g = lecteur::flux_verrouiller(*contexte);
        ASSERT_EQ(g->size(), 1u);
        if (g->begin()->second->processus)
            pid = g->begin()->second->processus->pid();
    }
    lecteur::lecteur_quitter(*lecteur);
    EXPECT_TRUE(lecteur::flux_verrouiller(*contexte)->empty());
    EXPECT_TRUE(fs::is_empty(*contexte->dossier));
    if (pid > 0) {
        EXPECT_NE(::kill(pid, 0), 0);
    }
}

TEST(LecteurFluxSchema, UnFilmEntierEnCopieParLaPlaylist)
{
    test::AppliEssai essai(reglages_hls());
    const auto film = essai.env().home() / "film.mkv";
    // 45 minutes, key frame every 2 s: tiny picture and low rates keep it quick to make.
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=5:d=2700", "-f", "lavfi", "-i", "sine=f=440:r=8000:d=2700",
                  "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-sc_threshold", "0", "-c:a", "aac", "-b:a",
                  "16k", "-ac", "1", film.string()});
    lier(essai, "7", film);

    auto p = demander(essai, "video-7", "/7/l/r0/index.m3u8");
    ASSERT_EQ(p.statut, 200) << p.corps;
    EXPECT_EQ(p.entetes["Content-Type"], "application/vnd.apple.mpegurl");
    const auto copie = essai.env().home() / "copie";
    fs::create_directories(copie);
    test::ecrire_fichier(copie / "index.m3u8", p.corps);

    std::vector<std::string> noms;
    std::istringstream lignes(p.corps);
    for (std::string l; std::getline(lignes, l);)
        if (!l.empty() && l[0] != '#')
            noms.push_back(l);
    ASSERT_GT(noms.size(), 400u) << "cut points at least 6 s apart over 45 minutes";
    for (const auto& n : noms) {
        auto m = demander(essai, "video-7", "/7/l/r0/" + n);
        ASSERT_EQ(m.statut, 200) << n << " : " << m.corps;
        EXPECT_EQ(m.entetes["Content-Type"], "video/mp2t");
        test::ecrire_fichier(copie / n, m.corps);
    }

    // ffmpeg reads the copy whole; its duration is the source's within a frame (0.2 s).
    const auto r = test::executer({"ffmpeg", "-v", "error", "-protocol_whitelist", "file", "-i",
                                 (copie / "index.m3u8").string(), "-c", "copy", "-f", "null", "-"});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    auto etendue = [](const std::vector<std::string>& entree) {
        std::vector<std::string> a{"ffprobe", "-v", "error"};
        a.insert(a.end(), entree.begin(), entree.end());
        for (const char* x : {"-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0"})
            a.push_back(x);
        std::istringstream s(sortie(a));
        double bas = 1e18, haut = -1e18;
        std::size_t n = 0;
        for (std::string l; std::getline(s, l);)
            if (!l.empty() && l != "N/A") {
                const double t = std::stod(l);
                bas = std::min(bas, t);
                haut = std::max(haut, t);
                ++n;
            }
        return std::pair(haut - bas, n);
    };
    const auto [duree_copie, paquets_copie] =
        etendue({"-protocol_whitelist", "file", "-i", (copie / "index.m3u8").string()});
    const auto [duree_source, paquets_source] = etendue({"-i", film.string()});
    EXPECT_NEAR(duree_copie, duree_source, 0.2);
    EXPECT_EQ(paquets_copie, paquets_source);

    // Every copied segment starts on a key frame; ffprobe agrees on a few of them.
    for (std::size_t i = 0; i < noms.size(); ++i) {
        EXPECT_TRUE(debute_sur_image_cle(test::lire_fichier(copie / noms[i]))) << noms[i];
        if (i % 100 != 0 && i + 1 != noms.size())
            continue;
        const auto drapeaux = sortie({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "packet=flags", "-read_intervals", "%+#1", "-of", "csv=p=0",
                                      (copie / noms[i]).string()});
        EXPECT_TRUE(drapeaux.starts_with("K")) << noms[i] << " : " << drapeaux;
    }

    // The window closes: its conversions and their folders go.
    auto lecteur = essai.appli().etat<lecteur::Lecteur>();
    auto contexte = lecteur::conversions_du_lecteur(*lecteur);
    ASSERT_TRUE(contexte);
    ASSERT_TRUE(contexte->dossier);
    EXPECT_FALSE(lecteur::flux_verrouiller(*contexte)->empty());
    lecteur::lecteur_fenetre_fermee(*lecteur, "7");
    EXPECT_TRUE(lecteur::flux_verrouiller(*contexte)->empty());
    EXPECT_TRUE(fs::is_empty(*contexte->dossier));
}

// The first playlist of a file starts its copy from the file's own header, beside the probe;
// where the header says otherwise than the probe (its audio track said stereo, ffprobe hears
// 5.1 in the AC-3 frames), the segments follow the probe.
TEST(LecteurFluxSchema, LaCopieCommenceeAvantLaSondeSuitLaSonde)
{
    test::AppliEssai essai(reglages_hls());
    const auto film = essai.env().home() / "film.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=5:d=40", "-f", "lavfi", "-i", "sine=d=40",
                  "-filter_complex", "[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]", "-map", "0:v", "-map",
                  "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "ac3", film.string()});
    // The track's Channels element (0x9F, one byte: 6) made to say 2.
    std::string octets = test::lire_fichier(film);
    const auto canaux = octets.find(std::string("\x9f\x81\x06", 3));
    ASSERT_NE(canaux, std::string::npos);
    octets[canaux + 2] = 2;
    test::ecrire_fichier(film, octets);
    ASSERT_EQ(sortie({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=channels", "-of",
                      "csv=p=0", film.string()}),
              "6\n");
    lier(essai, "7", film);

    auto p = demander(essai, "video-7", "/7/l/r0/index.m3u8");
    ASSERT_EQ(p.statut, 200) << p.corps;
    for (const char* n : {"0.ts", "1.ts"}) {
        auto m = demander(essai, "video-7", std::string("/7/l/r0/") + n);
        ASSERT_EQ(m.statut, 200) << n << " : " << m.corps;
        const auto morceau = essai.env().home() / n;
        test::ecrire_fichier(morceau, m.corps);
        const auto c = sortie({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=channels",
                               "-of", "csv=p=0", morceau.string()});
        EXPECT_TRUE(c.starts_with("6\n")) << n << " : " << c;
    }
}

// A file's first playlist and segment in copy mode come from its Matroska header while the
// probe runs: the same playlist the probe then gives, a segment ffmpeg reads, and no copy at
// all of a picture a page cannot decode (10-bit, 4:2:2), which the header names too.
TEST(LecteurFluxSchema, LaPremiereCopieDeLEnteteDitCeQueDitLaSonde)
{
    test::AppliEssai essai(reglages_hls());
    struct Cas {
        const char* format;
        int statut;
    };
    const Cas cas[] = {{"yuv420p", 200}, {"yuv420p10le", 409}, {"yuv422p", 409}};
    int id = 10;
    for (const auto& c : cas) {
        const auto film = essai.env().home() / (std::string(c.format) + ".mkv");
        test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=5:d=40", "-f", "lavfi", "-i", "sine=f=440:r=8000:d=40",
                      "-pix_fmt", c.format, "-c:v", "libx264", "-preset", "veryfast", "-g", "10", "-c:a", "aac",
                      "-b:a", "16k", "-ac", "1", film.string()});
        const std::string n = std::to_string(id++);
        lier(essai, n, film);
        auto p = demander(essai, "video-" + n, "/" + n + "/l/r0/index.m3u8");
        ASSERT_EQ(p.statut, c.statut) << c.format << " : " << p.corps;
        if (c.statut != 200)
            continue;
        auto m = demander(essai, "video-" + n, "/" + n + "/l/r0/0.ts");
        ASSERT_EQ(m.statut, 200) << c.format << " : " << m.corps;
        const auto morceau = essai.env().home() / (n + ".ts");
        test::ecrire_fichier(morceau, m.corps);
        EXPECT_TRUE(debute_sur_image_cle(m.corps));
        const auto r = test::executer({"ffmpeg", "-v", "error", "-i", morceau.string(), "-f", "null", "-"});
        EXPECT_EQ(r.code, 0) << r.erreurs;
        EXPECT_TRUE(sortie({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                            morceau.string()})
                        .starts_with("h264\naac\n"));
        // Asked again once the file is prepared (as the page's analysis does): the probe's
        // playlist is the same.
        ASSERT_TRUE(lecteur::lecteur_preparer(*essai.appli().etat<lecteur::Lecteur>(), n, film, false, {}));
        ASSERT_TRUE(lecteur::lecture_de_fenetre(*essai.appli().etat<lecteur::Lecteur>(), n, film));
        auto apres = demander(essai, "video-" + n, "/" + n + "/l/r0/index.m3u8");
        ASSERT_EQ(apres.statut, 200) << apres.corps;
        EXPECT_EQ(apres.corps, p.corps) << c.format;
    }
}

TEST(LecteurFluxSchema, HlsJsDansLesSeulesFenetresVideo)
{
    test::AppliEssai essai(reglages_hls());
    essai.fenetre("main");
    essai.fenetre("video-7");
    const std::string& hls = lecteur::script_hls();
    ASSERT_FALSE(hls.empty());
    EXPECT_NE(hls.find("__zizuzeHls"), std::string::npos) << "the shim follows the library";
    auto scripts = [&](const std::string& label) { return essai.moteur().fenetre(label)->description.scripts_debut; };
    EXPECT_EQ(std::ranges::count(scripts("video-7"), hls), 1);
    EXPECT_EQ(std::ranges::count(scripts("main"), hls), 0);
}

// A Matroska file cut at half its bytes, asked through the route: the readable part plays,
// the segments past it answer the damage text.
TEST(LecteurFluxSchema, UnFichierCoupeRepondAbimeAuDelaDeSaPartieLisible)
{
    test::AppliEssai essai(reglages_hls());
    const auto entier = essai.env().home() / "entier.mkv";
    const auto coupe = essai.env().home() / "coupe.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=10:d=60", "-f", "lavfi", "-i", "sine=f=440:r=8000:d=60",
                  "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-c:a", "aac", "-b:a", "16k", "-ac", "1",
                  entier.string()});
    const std::string octets = test::lire_fichier(entier);
    test::ecrire_fichier(coupe, octets.substr(0, octets.size() / 2));
    lier(essai, "7", coupe);

    auto p = demander(essai, "video-7", "/7/l/c0/index.m3u8");
    ASSERT_EQ(p.statut, 200) << p.corps;
    // The probe reads the header's length: 11 segments, the last ones past the cut.
    ASSERT_NE(p.corps.find("10.ts"), std::string::npos) << p.corps;
    struct Cas {
        const char* chemin;
        int statut;
    };
    const Cas cas[] = {{"/7/l/c0/1.ts", 200}, {"/7/l/c0/3.ts", 200}, {"/7/l/c0/7.ts", 422},
                       {"/7/l/c0/9.ts", 422}, {"/7/l/c0/10.ts", 422}};
    for (const auto& c : cas) {
        auto r = demander(essai, "video-7", c.chemin);
        EXPECT_EQ(r.statut, c.statut) << c.chemin << " " << (r.statut == 200 ? std::to_string(r.corps.size()) : r.corps);
        if (c.statut == 200)
            EXPECT_GE(r.corps.size(), 188u) << c.chemin;
        else
            EXPECT_TRUE(r.corps.starts_with(lecteur::PHRASE_ABIME)) << c.chemin << " " << r.corps;
    }
}
