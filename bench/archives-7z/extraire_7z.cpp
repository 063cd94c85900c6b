// Opens and extracts one 7z archive with the engine; prints seconds, bytes and files.
#include "archives_coeur/extraction.hpp"
#include "archives_coeur/lecture.hpp"

#include <chrono>
#include <cstdio>

using namespace zizuze::archives;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage : %s archive destination\n", argv[0]);
        return 2;
    }
    const auto debut = std::chrono::steady_clock::now();
    auto liste = ouvrir_archive(argv[1]);
    if (!liste) {
        std::fprintf(stderr, "ouverture : %s\n", liste.error().texte().c_str());
        return 1;
    }
    OptionsExtraction options;
    options.destination = argv[2];
    ControleTache controle;
    auto rapport = extraire_selection(*liste, std::nullopt, options, controle);
    if (!rapport) {
        std::fprintf(stderr, "extraction : %s\n", rapport.error().texte().c_str());
        return 1;
    }
    const double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    std::printf("%.3f %llu %llu\n", secondes, static_cast<unsigned long long>(rapport->octets),
                static_cast<unsigned long long>(rapport->extraits));
    return 0;
}
