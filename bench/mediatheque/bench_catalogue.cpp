// bench_mediatheque_catalogue <output file> [videos]
// Rebuilds the catalogue of a generated library (films, shows, phone videos; no side files)
// and writes its snapshot; prints "<milliseconds> <peak resident KiB> <longest lock hold ms>"
// of the rebuild. The lock hold is what a phone's request would wait: a second thread takes
// the library lock over and over during the rebuild, and its longest wait is kept.
#include "mediatheque/mod/reconstruction.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>

using namespace zizuze::mediatheque;

namespace {

long pic_ko()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string media(std::size_t n)
{
    char t[33];
    std::snprintf(t, sizeof t, "%032zx", n);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::size_t videos = argc > 2 ? std::stoul(argv[2]) : 20000;
    ContexteMediatheque contexte(std::nullopt);
    {
        auto g = mediatheque_verrouiller(contexte);
        g->charge = true;
        CleInstallation cle{};
        cle.fill(7);
        g->reglage.cle = cle_en_texte(cle);
        g->dossiers = {{"Videos", "/nulle-part/Videos", false}};
        const char* dossiers[] = {"Films", "Spectacles", "Depuis mon téléphone"};
        for (std::size_t i = 0; i < videos; i += 50) {
            DossierParcouru d;
            d.relatif = std::string(dossiers[(i / 50) % 3]) + "/Lot " + std::to_string(i / 50);
            d.chemin = "Videos/" + d.relatif;
            d.dossier = "Videos";
            for (std::size_t j = i; j < std::min(videos, i + 50); ++j) {
                const auto nom = "Titre numero " + std::to_string(j) + " (" + std::to_string(1950 + j % 70) + ").mkv";
                d.videos.push_back({nom, 1000000 + j, 1600000000000ULL + j});
                Entree e;
                e.media = media(j);
                e.taille = 1000000 + j;
                e.sonde = SondeEnregistree{};
                e.sonde->duree_s = 5400.0 + static_cast<double>(j % 600);
                e.sonde->version = 2;
                g->cache.videos[d.chemin + "/" + nom] = std::move(e);
            }
            g->parcours.push_back(std::move(d));
        }
    }
    std::atomic<bool> fini{false};
    double attente_max = 0;
    std::thread sonde([&] {
        while (!fini.load()) {
            const auto avant = std::chrono::steady_clock::now();
            {
                auto g = mediatheque_verrouiller(contexte);
            }
            const auto attente =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - avant).count();
            attente_max = std::max(attente_max, attente);
            std::this_thread::yield();
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    catalogue_reconstruire(contexte, "PC-banc");
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    fini.store(true);
    sonde.join();
    const auto texte = catalogue_poignee(contexte);
    std::ofstream(argv[1], std::ios::binary) << *texte;
    std::printf("%.1f %ld %.1f\n", ms, pic_ko(), attente_max);
    return texte->empty() ? 1 : 0;
}
