// A fuzz target's entry point run outside libFuzzer, in the sanitizer build: every file of the
// corpus folders given on the command line, then variants of them (bytes changed, cut short,
// doubled, spliced) drawn from a fixed seed, for a bounded time. The suite thus replays every
// seed and everything fuzzing once kept, without a second build of the libraries by clang;
// open-ended fuzzing stays with `make fuzz`.
//   <target> [--secondes S] [--variantes N] <file or folder>...
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Octets = std::vector<std::uint8_t>;

Octets lire(const std::filesystem::path& f)
{
    std::ifstream in(f, std::ios::binary);
    return Octets(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input being tried, written to "entree-fautive" in the working folder when it ends the
// process, so that a failing variant can be replayed as a file.
const std::uint8_t* g_entree = nullptr;
std::size_t g_taille = 0;

void noter_entree()
{
    const int fd = ::open("entree-fautive", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::size_t fait = 0;
    while (fait < g_taille) {
        const ssize_t n = ::write(fd, g_entree + fait, g_taille - fait);
        if (n <= 0)
            break;
        fait += static_cast<std::size_t>(n);
    }
    ::close(fd);
    static const char msg[] = "entrée fautive écrite dans ./entree-fautive\n";
    [[maybe_unused]] auto r = ::write(2, msg, sizeof msg - 1);
}

extern "C" void signal_fatal(int sig)
{
    noter_entree();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void essayer(const Octets& o)
{
    // A copy of the exact size, so that AddressSanitizer sees any read past the end.
    std::unique_ptr<std::uint8_t[]> copie(new std::uint8_t[std::max<std::size_t>(o.size(), 1)]);
    if (!o.empty())
        std::memcpy(copie.get(), o.data(), o.size());
    g_entree = copie.get();
    g_taille = o.size();
    LLVMFuzzerTestOneInput(copie.get(), o.size());
    g_entree = nullptr;
    g_taille = 0;
}

// One variant of a seed: the kinds of change that find most parser faults (a length or count
// changed, a record cut short, a part repeated, two seeds joined).
Octets varier(const std::vector<Octets>& graines, std::mt19937_64& hasard)
{
    Octets o = graines[hasard() % graines.size()];
    const int changements = 1 + static_cast<int>(hasard() % 4);
    for (int i = 0; i < changements; ++i) {
        switch (hasard() % 6) {
        case 0: // one byte set to a value parsers treat specially
            if (!o.empty()) {
                static const std::uint8_t speciaux[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff};
                o[hasard() % o.size()] = speciaux[hasard() % std::size(speciaux)];
            }
            break;
        case 1: // one bit flipped
            if (!o.empty())
                o[hasard() % o.size()] ^= static_cast<std::uint8_t>(1u << (hasard() % 8));
            break;
        case 2: // cut short
            if (!o.empty())
                o.resize(hasard() % o.size());
            break;
        case 3: { // a slice repeated in place
            if (o.empty())
                break;
            const std::size_t debut = hasard() % o.size();
            const std::size_t n = std::min<std::size_t>(1 + hasard() % 64, o.size() - debut);
            const Octets tranche(o.begin() + debut, o.begin() + debut + n);
            o.insert(o.begin() + debut, tranche.begin(), tranche.end());
            break;
        }
        case 4: { // a 32-bit little-endian field made large
            if (o.size() < 4)
                break;
            const std::size_t at = hasard() % (o.size() - 3);
            const std::uint32_t v = (hasard() % 2) ? 0xffffffffu : static_cast<std::uint32_t>(o.size() * 2);
            std::memcpy(o.data() + at, &v, 4);
            break;
        }
        default: { // the tail of another seed
            const Octets& autre = graines[hasard() % graines.size()];
            if (autre.empty())
                break;
            const std::size_t depuis = hasard() % autre.size();
            o.resize(o.empty() ? 0 : hasard() % (o.size() + 1));
            o.insert(o.end(), autre.begin() + depuis, autre.end());
            break;
        }
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    double secondes = 3;
    long variantes = 20000;
    std::vector<std::filesystem::path> chemins;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--secondes" && i + 1 < argc)
            secondes = std::atof(argv[++i]);
        else if (a == "--variantes" && i + 1 < argc)
            variantes = std::atol(argv[++i]);
        else
            chemins.emplace_back(a);
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    // The sanitizers end through abort once they have reported (abort_on_error=1), as do a
    // target's own checks; their own handlers of the other signals stay in place.
    std::signal(SIGABRT, signal_fatal);

    std::vector<std::filesystem::path> fichiers;
    for (const auto& c : chemins) {
        std::error_code ec;
        if (std::filesystem::is_directory(c, ec)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(c, ec))
                if (e.is_regular_file())
                    fichiers.push_back(e.path());
        } else if (std::filesystem::is_regular_file(c, ec)) {
            fichiers.push_back(c);
        } else {
            std::fprintf(stderr, "corpus introuvable : %s\n", c.c_str());
            return 2;
        }
    }
    // The same order on every machine, so that a failure names the same input everywhere.
    std::sort(fichiers.begin(), fichiers.end());

    std::vector<Octets> graines;
    graines.reserve(fichiers.size() + 1);
    graines.emplace_back();
    essayer(graines.back());
    for (const auto& f : fichiers) {
        graines.push_back(lire(f));
        essayer(graines.back());
    }

    std::mt19937_64 hasard(0x5eed);
    const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondes);
    long faits = 0;
    while (faits < variantes && std::chrono::steady_clock::now() < fin) {
        essayer(varier(graines, hasard));
        ++faits;
    }
    std::printf("%zu entrées du corpus, %ld variantes\n", fichiers.size(), faits);
    return 0;
}
