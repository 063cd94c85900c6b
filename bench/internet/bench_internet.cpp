// Downloads one address several times with the own HTTPS client, checks each body after its
// timing, and prints the best MB/s.
// Usage: bench_internet <host> <port> <path> <size> <runs> [partial-file]
// The host is sent to 127.0.0.1:<port> (SSL_CERT_FILE names the server's authority).
#include "internet/internet.hpp"
#include "internet/internet_essai.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zizuze::internet;

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage : bench_internet hote port chemin taille essais [fichier]\n");
        return 2;
    }
    std::string hote = argv[1];
    internet_essai_connecter_vers(hote, std::uint16_t(std::atoi(argv[2])));
    std::string adresse = "https://" + hote + argv[3];
    std::uint64_t taille = std::strtoull(argv[4], nullptr, 10);
    int essais = std::atoi(argv[5]);
    double meilleur = 0;
    for (int i = 0; i < essais; ++i) {
        auto debut = std::chrono::steady_clock::now();
        auto r = internet_get(adresse, "*/*", taille + 1024);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
        if (!r || r->corps.size() != taille) {
            std::fprintf(stderr, "échec : %s\n", r ? "taille inattendue" : r.error().c_str());
            return 1;
        }
        // The loopback server repeats the bytes 0..255: the body must be whole and in order.
        for (std::size_t k = 0; k < r->corps.size(); ++k)
            if (static_cast<unsigned char>(r->corps[k]) != (k & 255)) {
                std::fprintf(stderr, "échec : octet %zu inattendu\n", k);
                return 1;
            }
        meilleur = std::max(meilleur, double(taille) / s / 1e6);
    }
    std::printf("%.1f\n", meilleur);
    return 0;
}
