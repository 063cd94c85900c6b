// "<ffmpeg> <file> <duration s> <copie|encodage> <jump>": time to the first segment (in a fresh
// process, the encoder probe started beside it, not waited for) and to a segment far ahead (a seek) of our on-the-fly
// conversion, beside a plain ffmpeg HLS run started at the same place, timed to the same
// instant as ours: its first segment whole (written under a temporary name and renamed once
// complete, `-hls_flags temp_file`), or its run ended.
// "image <ffmpeg> <file> <copie|encodage>": the first picture as a video window meets it, the
// file's first session in a fresh process (the file's probe included in encode mode; a copy
// answers from the file's header and probes it after its first segment): the playlist request, then
// the first segment's, through the player's HLS route; beside a plain ffmpeg HLS run until
// its playlist lists its first segment (the encoder probe ended before it starts).
// In copy mode both sides are the same work: the same ffmpeg, whose start and end (213
// libraries bound at load, a timer calibration in one of them) are some 90 of the 120 ms a
// jump takes; our arguments run alone take the peer's time. What a request adds on the way to
// its answer (the run left behind killed, old segments deleted, the folder watched) is under
// a millisecond; the killed run's teardown goes on beside the new one, which the peer, having
// nothing to stop, does not meet.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "lecteur/encodeurs.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/flux/conversions.hpp"
#include "lecteur/flux/schema.hpp"
#include "lecteur/mkv.hpp"
#include "lecteur/preparation.hpp"
#include "lecteur/processus.hpp"

using namespace zizuze::lecteur;
using Horloge = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Waits for both background encoder probes (H.264 and 10-bit HEVC) to end, so that none runs
// beside the peer.
void probe_finie(const fs::path& ffmpeg)
{
    (void)encodeur_h264(ffmpeg);
    (void)args_hevc10(ffmpeg);
}

double ms_depuis(Horloge::time_point t) { return std::chrono::duration<double, std::milli>(Horloge::now() - t).count(); }

bool liste_nomme(const fs::path& liste, std::string_view nom)
{
    std::ifstream f(liste);
    std::stringstream t;
    t << f.rdbuf();
    return t.str().find(nom) != std::string::npos;
}

// A plain "ffmpeg -f hls" run from `debut` seconds; milliseconds until its first segment is
// whole, renamed from its temporary name (or, with `liste`, until its playlist names it).
double ffmpeg_seul(const fs::path& ffmpeg, const fs::path& source, bool copie, const std::string& encodeur,
                   double debut, const fs::path& dossier, bool liste = false)
{
    fs::remove_all(dossier);
    fs::create_directories(dossier);
    std::vector<std::string> a{"-hide_banner", "-nostdin", "-loglevel", "error"};
    if (debut > 0)
        a.insert(a.end(), {"-ss", fmt::format("{:.3f}", debut)});
    a.insert(a.end(), {"-i", source.string(), "-map", "0:v:0", "-map", "0:a:0?"});
    if (copie)
        a.insert(a.end(), {"-c", "copy"});
    else
        a.insert(a.end(), {"-c:v", encodeur, "-preset", "veryfast", "-force_key_frames", "expr:gte(t,n_forced*6)",
                           "-c:a", "aac"});
    a.insert(a.end(), {"-f", "hls", "-hls_time", "6", "-hls_list_size", "0", "-hls_flags", "temp_file",
                       "-hls_segment_filename",
                       (dossier / "s%d.ts").string(), (dossier / "x.m3u8").string()});
    auto t = Horloge::now();
    auto p = Processus::lancer(ffmpeg, a, Flux::nul, Flux::nul);
    if (!p) {
        std::fprintf(stderr, "%s\n", p.error().c_str());
        std::exit(1);
    }
    while (true) {
        if (liste ? liste_nomme(dossier / "x.m3u8", "s0.ts") : fs::exists(dossier / "s0.ts"))
            break;
        if (auto fin = p->essayer_attendre(); fin && *fin)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double ms = ms_depuis(t);
    (void)p->tuer();
    p->attendre();
    return ms;
}

// The first picture: a fresh player (its tools just found, the encoder probe started then),
// the window's playlist then its first segment.
int premiere_image(const fs::path& ffmpeg, const fs::path& source, bool copie)
{
    const fs::path travail = fs::temp_directory_path() / fmt::format("bench-image-{}", ::getpid());
    auto lecteur = std::make_shared<Lecteur>();
    lecteur->donnees_essai = travail / "donnees";
    if (!outils_du_lecteur(*lecteur)) {
        std::fprintf(stderr, "ffmpeg introuvable\n");
        return 1;
    }
    CadrePreparation cadre;
    cadre.fenetre_ouverte = [] { return true; };
    VarianteFlux variante;
    variante.lettre = copie ? 'r' : 'c';
    auto t = Horloge::now();
    auto liste = flux_repondre(lecteur, "banc", source, variante, std::nullopt, cadre);
    const double ms_liste = ms_depuis(t);
    auto morceau = flux_repondre(lecteur, "banc", source, variante, 0, cadre);
    const double nous = ms_depuis(t);
    if (liste.statut != 200 || morceau.statut != 200) {
        std::fprintf(stderr, "route : %u puis %u : %s\n", static_cast<unsigned>(liste.statut), static_cast<unsigned>(morceau.statut),
                     std::string(morceau.corps.begin(), morceau.corps.end()).c_str());
        return 1;
    }
    // Our conversions, the file's probe (it may still run beside a copy's first segment) and
    // the player's encoder probe end before the peer runs: both have the processors to themselves.
    (void)lecteur_preparer(*lecteur, "banc", source, false, cadre);
    if (auto c = conversions_du_lecteur(*lecteur))
        conversions_vider(*c);
    const auto encodeur = encodeur_h264(ffmpeg);
    if (!encodeur) {
        std::fprintf(stderr, "aucun encodeur H.264\n");
        return 1;
    }
    probe_finie(ffmpeg);
    if (auto outils = outils_du_lecteur(*lecteur))
        probe_finie(outils->ffmpeg);
    const double pair = ffmpeg_seul(ffmpeg, source, copie, *encodeur, 0, travail / "pair", true);
    fs::remove_all(travail);
    const char* mode = copie ? "copie" : "encodage";
    std::printf("image %s : playlist et premier morceau, %s, %.0f ms dont playlist %.0f ms (ffmpeg seul "
                "%.0f ms)\n",
                mode, copie ? "d'après l'en-tête du fichier, sonde après le premier morceau" : "sonde du fichier comprise",
                nous, ms_liste, pair);
    std::printf("rapport temps première image zizuze / ffmpeg (%s) : %.2f\n", mode, nous / pair);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "image") == 0)
        return premiere_image(argv[2], argv[3], std::strcmp(argv[4], "copie") == 0);
    if (argc != 6) {
        std::fprintf(stderr, "usage : bench_flux <ffmpeg> <fichier> <durée> <copie|encodage> <saut>\n"
                             "        bench_flux image <ffmpeg> <fichier> <copie|encodage>\n");
        return 2;
    }
    const fs::path ffmpeg = argv[1];
    const fs::path source = argv[2];
    const double duree = std::strtod(argv[3], nullptr);
    const bool copie = std::strcmp(argv[4], "copie") == 0;
    const std::uint64_t saut = std::strtoull(argv[5], nullptr, 10);
    const fs::path travail = fs::temp_directory_path() / fmt::format("bench-flux-{}", ::getpid());

    SourceConversion s;
    s.chemin = source;
    s.piste_audio = "aac";
    s.audio_compatible = true;
    s.duree_s = duree;
    if (copie) {
        auto cues = mkv_instants_cles(source);
        s.coupures = flux_instants_avant(cues, s.duree_s);
        if (!s.coupures) {
            std::fprintf(stderr, "pas de points de coupure\n");
            return 1;
        }
    }
    auto contexte = flux_effacer_anciens(travail / "nous", CONVERSIONS_LECTEUR);
    // As a user meets it at worst: the first video asked for the moment the program found its
    // tools, the encoder probe started then still running.
    auto t = Horloge::now();
    encodeurs_preparer(ffmpeg);
    auto m = flux_produire_morceau(*contexte, "b.c0", s, 0, ffmpeg, 0);
    const double premier = ms_depuis(t);
    t = Horloge::now();
    auto n = flux_produire_morceau(*contexte, "b.c0", s, 0, ffmpeg, saut);
    const double saute = ms_depuis(t);
    if (!m || !n) {
        std::fprintf(stderr, "%s\n", (!m ? m.error() : n.error()).c_str());
        return 1;
    }
    const auto encodeur = encodeur_h264(ffmpeg);
    if (!encodeur) {
        std::fprintf(stderr, "aucun encodeur H.264\n");
        return 1;
    }
    const double debut_saut = copie ? (*s.coupures)[saut] : static_cast<double>(saut) * 6;
    // Our conversion and the background encoder probe stop before the peer runs: an encoding
    // still at work would slow it.
    conversions_vider(*contexte);
    probe_finie(ffmpeg);
    const double peer_premier = ffmpeg_seul(ffmpeg, source, copie, *encodeur, 0, travail / "pair");
    const double peer_saut = ffmpeg_seul(ffmpeg, source, copie, *encodeur, debut_saut, travail / "pair");
    fs::remove_all(travail);
    const char* mode = copie ? "copie" : "encodage";
    // The encoder probe is started beside the request and not waited for: a copy needs no
    // encoder (the probe holds back its test encodes until the copy's segment is out), an
    // encoding starts with libx264 while the probe's test encodes run at background priority.
    std::printf("flux %s (%s) : premier morceau, %s, %.0f ms (ffmpeg seul %.0f ms), saut au "
                "morceau %llu %.0f ms (ffmpeg seul %.0f ms)\n",
                mode, copie ? "copy" : encodeur->c_str(),
                copie ? "essai des encodeurs lancé mais tenu après la copie"
                      : "essai des encodeurs lancé en fond, non attendu",
                premier,
                peer_premier, static_cast<unsigned long long>(saut), saute, peer_saut);
    std::printf("rapport temps premier morceau zizuze / ffmpeg (%s) : %.2f\n", mode, premier / peer_premier);
    std::printf("rapport temps saut au morceau %llu zizuze / ffmpeg (%s) : %.2f\n", static_cast<unsigned long long>(saut),
                mode, saute / peer_saut);
    return 0;
}
