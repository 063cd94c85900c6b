#include "modeles_essai.hpp"

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fmt/format.h>

#include <openssl/evp.h>

#include "coquille/texte.hpp"
#include "support/environnement.hpp"

namespace zizuze::test {

namespace fs = std::filesystem;

void faire_modeles_essai(const fs::path& dossier)
{
    fs::create_directories(dossier);
    // Debian's python3 (its onnx and numpy), whatever python3 comes first on PATH.
    auto r = executer({"/usr/bin/python3", (dossier_sources() / "tests/musique/separation/modeles_essai.py").string(),
                       dossier.string()});
    if (r.code != 0)
        throw std::runtime_error("modeles_essai.py : " + r.erreurs);
}

std::string epingles_essai(const fs::path& voix, const fs::path& accompagnement)
{
    auto pin = [](const fs::path& p) {
        auto t = lire_fichier(p);
        std::span<const std::uint8_t> o(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
        unsigned char e[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(o.data(), o.size(), e, &n, EVP_sha256(), nullptr);
        return fmt::format("{}:{}", t.size(), coquille::en_hexa(std::span<const std::uint8_t>(e, n)));
    };
    return pin(voix) + "," + pin(accompagnement);
}

std::vector<float> lire_flottants(const fs::path& chemin)
{
    auto t = lire_fichier(chemin);
    std::vector<float> v(t.size() / sizeof(float));
    std::memcpy(v.data(), t.data(), v.size() * sizeof(float));
    return v;
}

std::vector<std::uint8_t> pcm_essai(std::size_t n)
{
    std::mt19937 g(7);
    std::uniform_int_distribution<int> bruit(-800, 800);
    std::vector<std::uint8_t> o(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / 44100.0;
        int gauche = static_cast<int>(12000 * std::sin(2 * M_PI * 440 * t)) + bruit(g);
        int droite = static_cast<int>(9000 * std::sin(2 * M_PI * 660 * t)) + bruit(g);
        for (int c = 0; c < 2; ++c) {
            auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(c == 0 ? gauche : droite));
            o[4 * i + 2 * c] = static_cast<std::uint8_t>(s);
            o[4 * i + 2 * c + 1] = static_cast<std::uint8_t>(s >> 8);
        }
    }
    return o;
}

} // namespace zizuze::test
