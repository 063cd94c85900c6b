// "cues <file> <rounds>": milliseconds per reading of the file's cue times.
// "parcours <ffmpeg> <file>": one walk of the file to its end: seconds and MB/s of its copy.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lecteur/mkv.hpp"
#include "lecteur/parcours.hpp"

using namespace zizuze::lecteur;
using Horloge = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "cues") == 0) {
        const int tours = std::atoi(argv[3]);
        std::size_t n = 0;
        auto debut = Horloge::now();
        for (int i = 0; i < tours; ++i) {
            auto c = mkv_instants_cles(argv[2]);
            if (!c) {
                std::fprintf(stderr, "pas de cues\n");
                return 1;
            }
            n = c->size();
        }
        std::chrono::duration<double, std::milli> ms = Horloge::now() - debut;
        std::printf("lecteur cues : %zu instants, %.3f ms par lecture\n", n, ms.count() / tours);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "parcours") == 0) {
        auto debut = Horloge::now();
        auto p = parcours_lancer(argv[2], argv[3]);
        if (!p) {
            std::fprintf(stderr, "%s\n", p.error().c_str());
            return 1;
        }
        auto e = parcours_attendre(**p, {std::chrono::hours(24), 1e18, std::chrono::hours(24)});
        std::chrono::duration<double> s = Horloge::now() - debut;
        std::printf("lecteur parcours : %.2f s, %.1f Mo/s lus (%.1f s de vidéo, %llu octets copiés)\n", s.count(),
                    static_cast<double>(e.taille) / 1e6 / s.count(), e.secondes,
                    static_cast<unsigned long long>(e.octets));
        return e.fini ? 0 : 1;
    }
    std::fprintf(stderr, "usage : bench_lecteur cues <fichier> <tours> | parcours <ffmpeg> <fichier>\n");
    return 2;
}
