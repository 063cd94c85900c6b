// bench_archives_zip creer <folder> <archive.zip> | extraire <archive.zip> <destination>
// Prints the seconds taken (files flushed to disk included) and the bytes handled.
#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/creation.hpp"
#include "archives_coeur/extraction.hpp"
#include "archives_coeur/lecture.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace zizuze::archives;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage : %s creer|extraire <source> <cible>\n", argv[0]);
        return 2;
    }
    const auto debut = std::chrono::steady_clock::now();
    ControleTache controle;
    std::uint64_t octets = 0;
    if (std::strcmp(argv[1], "creer") == 0) {
        auto sources = rassembler_sources({argv[2]}, controle);
        if (!sources) {
            std::fprintf(stderr, "%s\n", sources.error().texte().c_str());
            return 1;
        }
        OptionsCreation o;
        o.niveau = 6;
        auto r = creer_archive(argv[3], *sources, o, controle);
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error().texte().c_str());
            return 1;
        }
        octets = controle.octets_faits.load();
    } else {
        auto liste = ouvrir_archive(argv[2]);
        if (!liste) {
            std::fprintf(stderr, "%s\n", liste.error().texte().c_str());
            return 1;
        }
        OptionsExtraction o;
        o.destination = argv[3];
        o.accord_bombe = true;
        auto r = extraire_selection(*liste, std::nullopt, o, controle);
        if (!r || !r->erreurs.empty()) {
            std::fprintf(stderr, "%s\n", r ? r->erreurs.front().second.c_str() : r.error().texte().c_str());
            return 1;
        }
        // What the program does once it has answered: its files' flush, theirs only.
        vider(r->vidage);
        octets = r->octets;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    std::printf("%.3f %llu\n", s, static_cast<unsigned long long>(octets));
    return 0;
}
