// The library's analysis pass over a generated tree (cold: walk, identifiers and probes; warm:
// nothing changed), and the comparison of two five-minute sound fingerprints.
//   bench_mediatheque_analyse passe <shared folder> <data folder> <ffmpeg> <ffprobe>
//   bench_mediatheque_analyse empreintes
#include "mediatheque/analyse/empreintes.hpp"
#include "mediatheque/analyse/passe.hpp"
#include "mediatheque/enregistrements/cle.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

using namespace zizuze;
using Horloge = std::chrono::steady_clock;

namespace {

double secondes_depuis(Horloge::time_point t)
{
    return std::chrono::duration<double>(Horloge::now() - t).count();
}

int passe(const char* partage, const char* donnees, const char* ffmpeg, const char* ffprobe)
{
    ::setenv("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1", 1);
    mediatheque::ContexteMediatheque contexte{std::filesystem::path(donnees)};
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        etat->charge = true;
        mediatheque::CleInstallation cle{};
        cle.fill(7);
        etat->reglage.cle = mediatheque::cle_en_texte(cle);
        etat->dossiers = {{"Videos", partage, false}};
        etat->outils = mediatheque::OutilsFfmpeg{ffmpeg, ffprobe};
    }
    for (const char* quoi : {"à froid", "à chaud"}) {
        const auto t = Horloge::now();
        if (auto r = mediatheque::analyse::travail_passe(contexte, "banc"); !r) {
            std::fprintf(stderr, "passe : %s\n", r.error().c_str());
            return 1;
        }
        const double d = secondes_depuis(t);
        std::size_t n = 0, sondes = 0;
        {
            auto etat = mediatheque::mediatheque_verrouiller(contexte);
            n = etat->cache.videos.size();
            for (const auto& [c, e] : etat->cache.videos)
                sondes += e.sonde.has_value();
        }
        std::printf("passe %s : %zu fichiers (%zu sondés) en %.2f s, %.0f fichiers/s\n", quoi, n, sondes, d,
                    static_cast<double>(n) / d);
    }
    return 0;
}

std::vector<std::int16_t> bruit(std::size_t n, unsigned graine)
{
    std::mt19937 g(graine);
    std::uniform_int_distribution<int> dist(-12000, 12000);
    std::vector<std::int16_t> v(n);
    for (auto& x : v)
        x = static_cast<std::int16_t>(dist(g));
    return v;
}

int empreintes()
{
    // Two 300 s stretches sharing 60 s at different places.
    auto a = bruit(100 * 8000, 1), b = bruit(170 * 8000, 2);
    const auto commun = bruit(60 * 8000, 3);
    a.insert(a.end(), commun.begin(), commun.end());
    b.insert(b.end(), commun.begin(), commun.end());
    const auto fin_a = bruit(140 * 8000, 4), fin_b = bruit(70 * 8000, 5);
    a.insert(a.end(), fin_a.begin(), fin_a.end());
    b.insert(b.end(), fin_b.begin(), fin_b.end());
    auto t = Horloge::now();
    const auto ea = mediatheque::analyse::empreinte_audio(a, 0);
    const auto eb = mediatheque::analyse::empreinte_audio(b, 0);
    std::printf("empreintes de 2 × 300 s : %.1f ms (%zu et %zu mots)\n", secondes_depuis(t) * 1000, ea.mots.size(),
                eb.mots.size());
    for (int essai = 0; essai < 3; ++essai) {
        t = Horloge::now();
        const auto p = mediatheque::analyse::empreintes_comparer(ea, eb);
        std::printf("comparaison de 2 × 300 s : %.1f ms", secondes_depuis(t) * 1000);
        if (p)
            std::printf(" (passage %.1f-%.1f s / %.1f-%.1f s, score %.2f)\n", p->debut_a, p->fin_a, p->debut_b, p->fin_b,
                        p->score);
        else
            std::printf(" (rien trouvé)\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "passe" && argc == 6)
        return passe(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "empreintes")
        return empreintes();
    std::fputs("usage : bench_mediatheque_analyse passe <partage> <données> <ffmpeg> <ffprobe> | empreintes\n", stderr);
    return 2;
}
