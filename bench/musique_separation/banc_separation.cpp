// Separating a 4-minute track with two models of the expected shape: the whole job (STFT,
// both models on every block, masks, inverse, WAV) and, within it, the models' own time.
// With --blocs <folder>, writes the models' input blocks instead, so that a peer engine can
// run the very same blocks.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "musique/separation/inference.hpp"
#include "musique/separation/spectre.hpp"
#include "musique/separation/wav.hpp"

using namespace zizuze::musique::separation;
using Horloge = std::chrono::steady_clock;

namespace {

std::vector<std::uint8_t> piste(std::size_t n)
{
    std::mt19937 g(3);
    std::normal_distribution<double> bruit(0, 1500);
    std::vector<std::uint8_t> o(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / 44100.0;
        for (int c = 0; c < 2; ++c) {
            double s = 9000 * std::sin(2 * M_PI * (220 + 110 * c) * t) * (0.6 + 0.4 * std::sin(t)) + bruit(g);
            auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(s, -32768.0, 32767.0)));
            o[4 * i + 2 * c] = static_cast<std::uint8_t>(v);
            o[4 * i + 2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return o;
}

double secondes(Horloge::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage : %s voix.onnx accompagnement.onnx fils [--blocs dossier]\n", argv[0]);
        return 2;
    }
    const double duree = 240;
    const auto pcm = piste(static_cast<std::size_t>(duree * 44100));
    fixer_fils_inference(std::stoi(argv[3]));

    if (argc > 5 && std::string(argv[4]) == "--blocs") {
        int k = 0;
        auto ecrire = [&](std::span<const float> e) -> std::expected<std::vector<float>, std::string> {
            std::ofstream f(fmt::format("{}/{:03}.f32", argv[5], k++), std::ios::binary);
            f.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size() * sizeof(float)));
            return std::vector<float>(e.begin(), e.end());
        };
        auto rien = [](std::span<const float> e) -> std::expected<std::vector<float>, std::string> {
            return std::vector<float>(e.begin(), e.end());
        };
        auto r = separer_pistes_avec(pcm, ecrire, rien, nullptr, nullptr);
        std::printf("{\"blocs\":%d}\n", k);
        return r ? 0 : 1;
    }

    auto voix = charger_modele(argv[1]);
    auto acc = charger_modele(argv[2]);
    if (!voix || !acc) {
        std::fprintf(stderr, "%s\n", (!voix ? voix.error() : acc.error()).c_str());
        return 1;
    }
    Horloge::duration modeles{};
    int executions = 0;
    auto mesure = [&](const std::shared_ptr<ModeleSeparation>& m) {
        return [&, m](std::span<const float> e) {
            auto t0 = Horloge::now();
            auto r = executer_modele(*m, e);
            modeles += Horloge::now() - t0;
            ++executions;
            return r;
        };
    };
    const auto t0 = Horloge::now();
    auto pistes = separer_pistes_avec(pcm, mesure(*voix), mesure(*acc), nullptr, nullptr);
    if (!pistes) {
        std::fprintf(stderr, "%s\n", pistes.error().c_str());
        return 1;
    }
    auto wav = wav_quatre_canaux(*pistes);
    const double total = secondes(Horloge::now() - t0);
    if (!wav)
        return 1;
    std::printf("{\"audio_s\":%.0f,\"total_s\":%.3f,\"modeles_s\":%.3f,\"executions\":%d,\"facteur_temps_reel\":%.4f,"
                "\"octets_wav\":%zu}\n",
                duree, total, secondes(modeles), executions, total / duree, wav->size());
    return 0;
}
