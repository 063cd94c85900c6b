// Cue times read from Matroska files: hand-built element trees for the reader's rules, and
// files made by ffmpeg and mkvmerge checked against what mkvinfo prints.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>

#include "lecteur/mkv.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::lecteur;

namespace {

std::string id_octets(std::uint32_t id)
{
    std::string o;
    for (int i = 3; i >= 0; --i)
        if (auto b = static_cast<char>((id >> (8 * i)) & 0xFF); b || !o.empty())
            o += b;
    return o;
}

// An element with an 8-byte size.
std::string el(std::uint32_t id, const std::string& corps)
{
    std::string o = id_octets(id);
    o += '\x01';
    for (int i = 6; i >= 0; --i)
        o += static_cast<char>((corps.size() >> (8 * i)) & 0xFF);
    return o + corps;
}

// An element whose header claims `taille` bytes (unknown size when none).
std::string entete(std::uint32_t id, std::optional<std::uint64_t> taille)
{
    std::string o = id_octets(id);
    if (!taille)
        return o + '\xFF';
    o += '\x01';
    for (int i = 6; i >= 0; --i)
        o += static_cast<char>((*taille >> (8 * i)) & 0xFF);
    return o;
}

std::string entier(std::uint32_t id, std::uint64_t v)
{
    std::string corps;
    for (int i = 7; i >= 0; --i)
        corps += static_cast<char>((v >> (8 * i)) & 0xFF);
    return el(id, corps);
}

std::string seek(std::uint32_t cible, std::uint64_t position)
{
    return el(MKV_SEEK, el(MKV_SEEKID, id_octets(cible)) + entier(MKV_SEEKPOSITION, position));
}

std::string point(std::uint64_t temps, std::uint64_t piste)
{
    return el(MKV_CUEPOINT, entier(MKV_CUETIME, temps) + el(MKV_CUETRACKPOSITIONS, entier(MKV_CUETRACK, piste)));
}

std::string pistes_video_2() // audio track 1, video track 2
{
    return el(MKV_TRACKS, el(MKV_TRACKENTRY, entier(MKV_TRACKNUMBER, 1) + entier(MKV_TRACKTYPE, 2)) +
                              el(MKV_TRACKENTRY, entier(MKV_TRACKTYPE, 1) + entier(MKV_TRACKNUMBER, 2)));
}

const std::string EBML = el(MKV_EBML, "matroska");

// A Segment (unknown size, as live writers leave it) holding `enfants`; answers the file.
std::string fichier(const std::string& enfants) { return EBML + entete(MKV_SEGMENT, std::nullopt) + enfants; }

std::optional<std::vector<double>> lire(const std::string& octets)
{
    return mkv_instants_cles_de(
        [&](std::uint64_t pos, std::size_t n) -> std::optional<std::string> {
            if (pos >= octets.size())
                return std::string();
            return octets.substr(pos, n);
        },
        octets.size());
}

using V = std::vector<double>;

} // namespace

TEST(Mkv, CuesEnFinParUneChaineDeSeekHeads)
{
    // [SeekHead1 -> SeekHead2 (and itself)] [Info] [Tracks] [Cluster] [SeekHead2 -> Cues] [Cues]
    const std::string info = el(MKV_INFO, entier(MKV_TIMECODESCALE, 1000000));
    const std::string pistes = pistes_video_2();
    const std::string cluster = el(MKV_CLUSTER, std::string(100, 'x'));
    const std::string cues = el(MKV_CUES, point(0, 2) + point(1500, 1) + point(2500, 2) + el(MKV_CUEPOINT, ""));
    const std::size_t taille_tete1 = el(MKV_SEEKHEAD, seek(MKV_SEEKHEAD, 0) + seek(MKV_SEEKHEAD, 0)).size();
    const std::size_t pos_tete2 = taille_tete1 + info.size() + pistes.size() + cluster.size();
    const std::string tete2 = el(MKV_SEEKHEAD, seek(MKV_CUES, pos_tete2 + el(MKV_SEEKHEAD, seek(MKV_CUES, 0)).size()));
    const std::string tete1 = el(MKV_SEEKHEAD, seek(MKV_SEEKHEAD, pos_tete2) + seek(MKV_SEEKHEAD, 0));
    ASSERT_EQ(tete1.size(), taille_tete1);
    auto f = fichier(tete1 + info + pistes + cluster + tete2 + cues);
    EXPECT_EQ(lire(f), (V{0.0, 2.5}));

    // Without the chain the Cues are out of reach.
    auto sans = fichier(el(MKV_SEEKHEAD, seek(MKV_INFO, 0)) + info + pistes + cluster + cues);
    EXPECT_EQ(lire(sans), std::nullopt);
}

TEST(Mkv, EchellePisteEtPlafonds)
{
    // Cues in the top level, TimecodeScale 0: milliseconds; no Tracks: every cue point kept.
    auto ms = fichier(el(MKV_INFO, entier(MKV_TIMECODESCALE, 0)) + el(MKV_CUES, point(2000, 1) + point(4000, 3)));
    EXPECT_EQ(lire(ms), (V{2.0, 4.0}));
    auto echelle = fichier(el(MKV_INFO, entier(MKV_TIMECODESCALE, 100000)) + el(MKV_CUES, point(20, 1)));
    EXPECT_EQ(lire(echelle), (V{0.002}));

    // Only audio cue points: nothing for the video track.
    EXPECT_EQ(lire(fichier(pistes_video_2() + el(MKV_CUES, point(5, 1)))), std::nullopt);

    // Info over 4 MiB: default scale; Tracks over 4 MiB: no track filter.
    const std::string grosse_info = entete(MKV_INFO, MKV_PLAFOND_PETIT + 1) + std::string(32, '\0');
    const std::string cues = el(MKV_CUES, point(3000, 1) + point(6000, 2));
    // The oversized elements sit out of the top-level scan's way, reached by a SeekHead.
    const std::string tete = el(MKV_SEEKHEAD, seek(MKV_CUES, 0) + seek(MKV_INFO, 0) + seek(MKV_TRACKS, 0));
    const std::size_t t = tete.size();
    auto avec_positions = [&](std::uint64_t p_cues, std::uint64_t p_info, std::uint64_t p_pistes) {
        return el(MKV_SEEKHEAD, seek(MKV_CUES, p_cues) + seek(MKV_INFO, p_info) + seek(MKV_TRACKS, p_pistes));
    };
    const std::string gros_pistes = entete(MKV_TRACKS, MKV_PLAFOND_PETIT + 1);
    auto f = fichier(avec_positions(t, t + cues.size(), t + cues.size() + grosse_info.size()) + cues + grosse_info +
                     gros_pistes);
    EXPECT_EQ(lire(f), (V{3.0, 6.0}));

    // Cues over 64 MiB: none.
    EXPECT_EQ(lire(fichier(entete(MKV_CUES, MKV_PLAFOND_CUES + 1) + std::string(64, '\0'))), std::nullopt);
}

TEST(Mkv, TailleInconnueEtFichiersRefuses)
{
    const std::string cues = el(MKV_CUES, point(1000, 1));
    // An unknown-sized element stops the scan; the SeekHead before it still leads to the Cues.
    const std::string bloc = entete(0xEC, std::nullopt) + "zz";
    const std::size_t t = el(MKV_SEEKHEAD, seek(MKV_CUES, 0)).size();
    auto f = fichier(el(MKV_SEEKHEAD, seek(MKV_CUES, t + bloc.size())) + bloc + cues);
    EXPECT_EQ(lire(f), (V{1.0}));
    EXPECT_EQ(lire(fichier(bloc + cues)), std::nullopt);

    EXPECT_EQ(lire(""), std::nullopt);
    EXPECT_EQ(lire("RIFF\x10\0\0\0AVI LIST"), std::nullopt);
    EXPECT_EQ(lire(EBML + el(MKV_INFO, "")), std::nullopt); // no Segment
    EXPECT_EQ(lire(fichier("")), std::nullopt);              // no Cues
    // A SeekPosition that overflows ends the reading.
    EXPECT_EQ(lire(fichier(el(MKV_SEEKHEAD, seek(MKV_CUES, ~std::uint64_t{0})) + cues)), std::nullopt);
    EXPECT_EQ(mkv_instants_cles("/nonexistent/zizuze.mkv"), std::nullopt);
}

namespace {

// Cue times of the video track (number 1 in these files) as mkvinfo prints them.
V selon_mkvinfo(const std::filesystem::path& f)
{
    auto r = test::executer({"mkvinfo", "-v", "-v", f.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    V temps;
    std::optional<double> courant;
    std::istringstream lignes(r.sortie);
    std::string l;
    const std::regex heure(R"(Cue time: (\d+):(\d+):(\d+)\.(\d+))");
    const std::regex piste(R"(Cue track: (\d+))");
    std::smatch m;
    while (std::getline(lignes, l)) {
        if (l.find("Cue point") != std::string::npos)
            courant.reset();
        if (std::regex_search(l, m, heure))
            courant = std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]) + std::stod("0." + m[4].str());
        if (std::regex_search(l, m, piste) && m[1] == "1" && courant) {
            temps.push_back(*courant);
            courant.reset();
        }
    }
    return temps;
}

void comparer(const std::filesystem::path& f)
{
    auto attendu = selon_mkvinfo(f);
    ASSERT_GE(attendu.size(), 3u) << f;
    auto lu = mkv_instants_cles(f);
    ASSERT_TRUE(lu) << f;
    ASSERT_EQ(lu->size(), attendu.size()) << f;
    for (std::size_t i = 0; i < attendu.size(); ++i)
        EXPECT_NEAR((*lu)[i], attendu[i], 1e-9) << f << " #" << i;
}

} // namespace

TEST(Mkv, CommeMkvinfoPourFfmpegEtMkvmerge)
{
    test::DossierTemporaire d;
    auto ok = [](const std::vector<std::string>& a) {
        auto r = test::executer(a);
        ASSERT_EQ(r.code, 0) << r.erreurs;
    };
    const auto src = d / "ffmpeg.mkv";
    ok({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x240:d=24:r=25", "-f", "lavfi", "-i", "sine=d=24",
        "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "ac3", src.string()});
    ok({"ffmpeg", "-v", "error", "-i", src.string(), "-c", "copy", "-reserve_index_space", "100000",
        (d / "devant.mkv").string()});
    ok({"mkvmerge", "-q", "-o", (d / "mkvmerge.mkv").string(), src.string()});
    ok({"mkvmerge", "-q", "--clusters-in-meta-seek", "-o", (d / "chaine.mkv").string(), src.string()});
    for (const char* nom : {"ffmpeg.mkv", "devant.mkv", "mkvmerge.mkv", "chaine.mkv"})
        comparer(d / nom);
}

// What the header tells besides the cues, as ffprobe reads it, from ffmpeg's and mkvmerge's
// files: the duration, the tracks in their order with their codec and channels.
TEST(Mkv, DureeEtPistesCommeFfprobe)
{
    test::DossierTemporaire d;
    auto ok = [](const std::vector<std::string>& a) {
        auto r = test::executer(a);
        EXPECT_EQ(r.code, 0) << r.erreurs;
        return r.sortie;
    };
    const auto src = d / "ffmpeg.mkv";
    ok({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=160x120:d=17.4:r=25", "-f", "lavfi", "-i",
        "sine=d=17.4", "-f", "lavfi", "-i", "sine=d=17.4", "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
        "-preset", "ultrafast", "-c:a:0", "aac", "-c:a:1", "ac3", "-ac:a:1", "6", src.string()});
    ok({"mkvmerge", "-q", "-o", (d / "mkvmerge.mkv").string(), src.string()});
    for (const char* nom : {"ffmpeg.mkv", "mkvmerge.mkv"}) {
        const auto f = d / nom;
        auto r = mkv_resume(f);
        ASSERT_TRUE(r) << nom;
        const double duree = std::stod(ok({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                           "csv=p=0", f.string()}));
        ASSERT_TRUE(r->duree) << nom;
        EXPECT_NEAR(*r->duree, duree, 0.001) << nom;
        ASSERT_EQ(r->pistes.size(), 3u) << nom;
        EXPECT_EQ(r->pistes[0].type, 1u);
        EXPECT_EQ(r->pistes[0].codec, "V_MPEG4/ISO/AVC");
        EXPECT_EQ(r->pistes[1].type, 2u);
        EXPECT_EQ(r->pistes[1].codec, "A_AAC");
        EXPECT_EQ(r->pistes[1].canaux.value_or(1), 1u); // 1 when left out
        EXPECT_EQ(r->pistes[2].codec, "A_AC3");
        EXPECT_EQ(r->pistes[2].canaux, 6u);
        EXPECT_EQ(r->pistes[1].profil_avc, std::nullopt) << nom;
        EXPECT_TRUE(r->cues) << nom;
    }
    EXPECT_FALSE(mkv_resume(d / "absent.mkv"));
}

// The H.264 profile the video track's CodecPrivate names, as ffprobe names it: what tells a
// picture a page decodes (8-bit 4:2:0) from the others before any probe.
TEST(Mkv, ProfilH264CommeFfprobe)
{
    test::DossierTemporaire d;
    struct Cas {
        const char* format;
        const char* preset;
        const char* profil_ffprobe;
        unsigned profil;
    };
    const Cas cas[] = {{"yuv420p", "ultrafast", "Constrained Baseline", 66},
                       {"yuv420p", "veryfast", "High", 100},
                       {"yuv420p10le", "veryfast", "High 10", 110},
                       {"yuv422p", "veryfast", "High 4:2:2", 122}};
    for (const auto& c : cas) {
        const auto f = d / (std::string(c.format) + c.preset + ".mkv");
        auto r = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:d=1:r=5", "-pix_fmt",
                                 c.format, "-c:v", "libx264", "-preset", c.preset, f.string()});
        ASSERT_EQ(r.code, 0) << r.erreurs;
        auto p = test::executer({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=profile",
                                 "-of", "csv=p=0", f.string()});
        ASSERT_EQ(p.sortie, std::string(c.profil_ffprobe) + "\n") << c.format;
        auto m = mkv_resume(f);
        ASSERT_TRUE(m && !m->pistes.empty()) << c.format;
        EXPECT_EQ(m->pistes[0].profil_avc, c.profil) << c.format << " " << c.preset;
    }
}
