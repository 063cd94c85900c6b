// Extracts one archive through a worker process started the way the application starts it
// (this program doubles as the worker) and prints the seconds taken, the bytes and files.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "archives/travail/processus.hpp"
#include "archives/travail/travailleur.hpp"

using namespace zizuze::archives;

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string_view(argv[1]) == ARGUMENT_TRAVAILLEUR) {
        travailleur_archives();
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage : %s archive destination\n", argv[0]);
        return 2;
    }
    auto debut = std::chrono::steady_clock::now();
    auto r = executer_travail_archives({{"op", "extraire"}, {"chemin", argv[1]}, {"parent", argv[2]}}, 3600);
    double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    if (!r) {
        std::fprintf(stderr, "extraction : %s\n", r.error().c_str());
        return 1;
    }
    std::printf("%.3f %llu %llu\n", secondes, (*r)["octets"].get<unsigned long long>(),
                (*r)["extraits"].get<unsigned long long>());
    return 0;
}
