#include "musique/separation/spectre.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include <opencv2/core/utility.hpp>

#include "musique/separation/fourier.hpp"

namespace zizuze::musique::separation {

namespace {

using Complexe = std::complex<float>;

constexpr std::size_t CASES_GARDEES = TAILLE_TRAME / 2 + 1; // 2049
constexpr std::size_t MARGE = TAILLE_TRAME - PAS_TRAME;     // 3072 zeros on the left
constexpr std::size_t PLAN_CANAL = TRAMES_BLOC * CASES_BLOC; // 524,288
constexpr float EPS_NUMERATEUR = 5e-11f;
constexpr float EPS_DENOMINATEUR = 1e-10f;
constexpr float PLANCHER = 1e-6f;

std::array<float, TAILLE_TRAME> fenetre_hann()
{
    std::array<float, TAILLE_TRAME> w{};
    for (std::size_t j = 0; j < TAILLE_TRAME; ++j)
        w[j] = 0.5f - 0.5f * std::cos((static_cast<float>(j) * 6.2831855f) / 4096.0f);
    return w;
}

// Runs f(i) for i in [0, n) on the engine's thread pool.
template <class F>
void en_parallele(std::size_t n, F&& f)
{
    cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i)
            f(static_cast<std::size_t>(i));
    });
}

} // namespace

std::uint64_t nombre_trames(std::uint64_t n) { return (n + 2048) / 1024 + 1; }

std::uint64_t longueur_completee(std::uint64_t n) { return 1024 * ((n + 2048) / 1024) + 4096; }

std::expected<Pistes, std::string> separer_pistes_avec(std::span<const std::uint8_t> pcm, const AppliquerModele& voix,
                                                       const AppliquerModele& accompagnement, const TestArret& arret,
                                                       const RapportProgres& progres)
{
    const std::size_t n = pcm.size() / 4;
    std::array<std::vector<float>, 2> entree{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[4 * i + 2 * c]) |
                                               static_cast<std::uint16_t>(pcm[4 * i + 2 * c + 1]) << 8);
            entree[c][i] = static_cast<float>(s) * 3.0517578125e-05f;
        }

    const std::size_t T = nombre_trames(n);
    const std::size_t L = longueur_completee(n);
    const auto w = fenetre_hann();
    const PlanFourier avant(TAILLE_TRAME, false), arriere(TAILLE_TRAME, true);
    std::array<std::vector<float>, 4> cumul;
    for (auto& a : cumul)
        a.assign(L, 0.0f);
    std::vector<float> somme_fenetres(L, 0.0f);

    // Per block: the kept spectra, the model input and, per output, the frames' inverse transforms.
    std::vector<Complexe> spectres(2 * TRAMES_BLOC * CASES_GARDEES);
    std::vector<float> modele(VALEURS_BLOC);
    std::vector<float> trames(TRAMES_BLOC * TAILLE_TRAME);

    for (std::size_t debut = 0; debut + 1 <= T;) {
        const std::size_t nb = std::min(TRAMES_BLOC, T - debut);
        if (arret && arret())
            return std::unexpected(std::string("séparation arrêtée"));
        if (nb < TRAMES_BLOC)
            std::fill(modele.begin(), modele.end(), 0.0f);

        en_parallele(2 * nb, [&](std::size_t tache) {
            const std::size_t c = tache / nb, v = tache % nb;
            const std::size_t f = debut + v;
            std::vector<Complexe> x(TAILLE_TRAME), X(TAILLE_TRAME);
            for (std::size_t j = 0; j < TAILLE_TRAME; ++j) {
                // padded position f*1024 + j is signal sample f*1024 + j - 3072
                const std::size_t p = f * PAS_TRAME + j;
                float s = (p >= MARGE && p - MARGE < n) ? entree[c][p - MARGE] : 0.0f;
                x[j] = Complexe(s * w[j], 0.0f);
            }
            avant.transformer(x, X);
            Complexe* garde = &spectres[(c * TRAMES_BLOC + v) * CASES_GARDEES];
            std::copy_n(X.begin(), CASES_GARDEES, garde);
            float* m = &modele[c * PLAN_CANAL + v * CASES_BLOC];
            for (std::size_t k = 0; k < CASES_BLOC; ++k)
                m[k] = std::hypot(X[k].real(), X[k].imag());
        });

        auto A = voix(modele);
        if (!A)
            return std::unexpected(A.error());
        auto B = accompagnement(modele);
        if (!B)
            return std::unexpected(B.error());
        if (A->size() != VALEURS_BLOC || B->size() != VALEURS_BLOC)
            return std::unexpected(std::string("sortie du modèle de taille inattendue"));

        for (std::size_t c = 0; c < 2; ++c) {
            for (int passe = 0; passe < 2; ++passe) {
                const std::vector<float>& numerateur = passe == 0 ? *B : *A;
                auto& sortie = cumul[passe == 0 ? c : c + 2];
                en_parallele(nb, [&](std::size_t v) {
                    std::vector<Complexe> Y(TAILLE_TRAME), y(TAILLE_TRAME);
                    const Complexe* X = &spectres[(c * TRAMES_BLOC + v) * CASES_GARDEES];
                    const std::size_t base = c * PLAN_CANAL + v * CASES_BLOC;
                    for (std::size_t k = 0; k < CASES_GARDEES; ++k) {
                        const std::size_t i = base + std::min<std::size_t>(k, CASES_BLOC - 1);
                        const float a = (*A)[i], b = (*B)[i], num = numerateur[i];
                        const float masque = (num * num + EPS_NUMERATEUR) / (a * a + b * b + EPS_DENOMINATEUR);
                        Y[k] = Complexe(X[k].real() * masque, X[k].imag() * masque);
                    }
                    for (std::size_t k = 1; k < TAILLE_TRAME / 2; ++k)
                        Y[TAILLE_TRAME - k] = std::conj(Y[k]);
                    arriere.transformer(Y, y);
                    float* t = &trames[v * TAILLE_TRAME];
                    for (std::size_t l = 0; l < TAILLE_TRAME; ++l)
                        t[l] = y[l].real() * (1.0f / 4096.0f) * w[l];
                });
                // Overlap-add in frame order, as a plain loop would.
                for (std::size_t v = 0; v < nb; ++v) {
                    float* dest = &sortie[(debut + v) * PAS_TRAME];
                    const float* t = &trames[v * TAILLE_TRAME];
                    for (std::size_t l = 0; l < TAILLE_TRAME; ++l)
                        dest[l] += t[l];
                }
            }
        }
        for (std::size_t v = 0; v < nb; ++v) {
            float* dest = &somme_fenetres[(debut + v) * PAS_TRAME];
            for (std::size_t l = 0; l < TAILLE_TRAME; ++l)
                dest[l] += w[l] * w[l];
        }
        debut += nb;
        if (progres)
            progres(debut, T);
    }

    Pistes r;
    for (std::size_t s = 0; s < 4; ++s) {
        r.canaux[s].resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float ws = somme_fenetres[MARGE + i];
            r.canaux[s][i] = ws > PLANCHER ? cumul[s][MARGE + i] / ws : 0.0f;
        }
    }
    return r;
}

std::expected<Pistes, std::string> separer_pistes(std::span<const std::uint8_t> pcm, const ModelesSeparation& modeles,
                                                  const TestArret& arret, const RapportProgres& progres)
{
    auto par = [](const std::shared_ptr<ModeleSeparation>& m) -> AppliquerModele {
        return [m](std::span<const float> e) { return executer_modele(*m, e); };
    };
    return separer_pistes_avec(pcm, par(modeles.voix), par(modeles.accompagnement), arret, progres);
}

} // namespace zizuze::musique::separation
