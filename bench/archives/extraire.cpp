// Extracts one archive with the engine and prints the time taken and the bytes written.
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
    auto debut = std::chrono::steady_clock::now();
    // As the application opens an archive for a whole extraction: a tar is read once.
    auto liste = ouvrir_archive_pour_extraction(argv[1]);
    if (!liste) {
        std::fprintf(stderr, "ouverture : %s\n", liste.error().texte().c_str());
        return 1;
    }
    double ouverture = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    OptionsExtraction options;
    options.destination = argv[2];
    ControleTache controle;
    auto rapport = extraire_selection(*liste, std::nullopt, options, controle);
    if (!rapport) {
        std::fprintf(stderr, "extraction : %s\n", rapport.error().texte().c_str());
        return 1;
    }
    // What the program does once it has answered: its files' flush, theirs only.
    vider(rapport->vidage);
    double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    // Total time, bytes written, files, and the share of the opening (listing) in the total.
    std::printf("%.3f %llu %llu %.3f\n", secondes, static_cast<unsigned long long>(rapport->octets),
                static_cast<unsigned long long>(rapport->extraits), ouverture);
    return 0;
}
