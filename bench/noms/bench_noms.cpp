// Parses 100,000 generated release names and prints names per second and peak memory.
// With --ecrire <file> it also writes the names, one a line, for the peer of the same run.
#include "mediatheque/noms/noms.hpp"

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> generer(std::size_t n)
{
    static constexpr std::array titres{
        "Le Fabuleux Destin d'Amélie Poulain", "The Office", "Blade Runner 2049", "Spider-Man", "La Haine",
        "Ça", "Les Évadés", "Le Seigneur des Anneaux", "Kill Bill Vol 2", "Astérix et Obélix", "Inception",
        "Mission Impossible", "Les Bronzés font du ski", "Pulp Fiction", "Le Dîner de cons", "Breaking Bad",
        "Game of Thrones", "Un prophète", "Intouchables", "Léon", "Alien", "Retour vers le futur",
    };
    static constexpr std::array langues{"FRENCH", "MULTi", "VOSTFR", "TRUEFRENCH", "VFF", "ENGLISH", ""};
    static constexpr std::array resolutions{"1080p", "720p", "2160p", "4K", "576p", ""};
    static constexpr std::array sources{"BluRay", "WEB-DL", "WEBRip", "HDTV", "DVDRip", "BDRip", "HDLight"};
    static constexpr std::array codecs{"x264", "x265", "H.264", "HEVC", "AV1", "XviD"};
    static constexpr std::array groupes{"GRP", "NoTag", "FrIeNdS", "QTZ", "Ulysse"};
    static constexpr std::array extensions{".mkv", ".mp4", ".avi", ".m4v"};
    std::mt19937 alea(20260615);
    auto choisir = [&](const auto& liste) { return std::string(liste[alea() % liste.size()]); };
    std::vector<std::string> noms;
    noms.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string titre = choisir(titres);
        const bool points = alea() % 3 != 0;
        std::string nom;
        switch (alea() % 4) {
        case 0: // scene release of a film
            nom = titre + " " + std::to_string(1950 + alea() % 75) + " " + choisir(langues) + " " + choisir(resolutions) +
                  " " + choisir(sources) + " " + choisir(codecs) + "-" + choisir(groupes);
            break;
        case 1: { // episode
            char code[16];
            std::snprintf(code, sizeof code, "S%02uE%02u", static_cast<unsigned>(alea() % 12 + 1),
                          static_cast<unsigned>(alea() % 24 + 1));
            nom = titre + " " + code + " " + choisir(resolutions) + " " + choisir(sources) + " " + choisir(codecs);
            break;
        }
        case 2: // hand-named file with parentheses and brackets
            nom = titre + " (" + std::to_string(1950 + alea() % 75) + ") [" + choisir(resolutions) + " " +
                  choisir(codecs) + "]";
            break;
        default: // other title in parentheses, edition phrase
            nom = titre + " (" + choisir(titres) + ") Version Longue " + std::to_string(1990 + alea() % 30) + " " +
                  choisir(langues);
        }
        if (points)
            for (char& c : nom)
                if (c == ' ')
                    c = '.';
        nom += choisir(extensions);
        noms.push_back(std::move(nom));
    }
    return noms;
}

long pic_memoire_kio()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    const auto noms = generer(100'000);
    if (argc == 3 && std::strcmp(argv[1], "--ecrire") == 0) {
        std::ofstream sortie(argv[2], std::ios::binary);
        for (const auto& nom : noms)
            sortie << nom << '\n';
    }
    const auto horloge = zizuze::mediatheque::horloge_systeme();
    double meilleur = 1e30;
    std::size_t controle = 0;
    for (int tour = 0; tour < 3; ++tour) {
        auto debut = std::chrono::steady_clock::now();
        for (const auto& nom : noms) {
            auto a = zizuze::mediatheque::noms_analyser(nom, horloge);
            controle += a.titre.size() + a.annee.value_or(0) + a.saison.value_or(0);
        }
        std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
        meilleur = std::min(meilleur, duree.count());
    }
    std::printf("noms_analyser (C++)   : %zu noms, %.0f noms/s, pic mémoire %ld Kio (contrôle %zu)\n", noms.size(),
                static_cast<double>(noms.size()) / meilleur, pic_memoire_kio(), controle);
    return 0;
}
