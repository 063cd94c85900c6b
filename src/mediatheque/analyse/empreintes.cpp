#include "mediatheque/analyse/empreintes.hpp"

#include <kiss_fft.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>

namespace zizuze::mediatheque::analyse {

namespace {

constexpr int TAILLE_FFT = 2048;
constexpr std::size_t AVANCE = 256;
constexpr std::size_t BANDES = 33;

struct LibererPlan {
    void operator()(kiss_fft_state* p) const { kiss_fft_free(p); }
};

// Planned once for the whole process; a plan is only read by the transform, so threads share it.
const kiss_fft_state* plan_fft()
{
    static const std::unique_ptr<kiss_fft_state, LibererPlan> plan(kiss_fft_alloc(TAILLE_FFT, 0, nullptr, nullptr));
    return plan.get();
}

const std::array<int, BANDES + 1>& bords_bandes()
{
    static const auto bords = [] {
        std::array<int, BANDES + 1> b{};
        for (std::size_t i = 0; i < BANDES; ++i) {
            const double f = 250.0 * std::pow(14.0, static_cast<double>(i) / 33.0) * TAILLE_FFT / 8000.0;
            b[i] = std::clamp(static_cast<int>(std::round(f)), 1, TAILLE_FFT / 2);
        }
        b[BANDES] = 896;
        return b;
    }();
    return bords;
}

const std::array<float, TAILLE_FFT>& fenetre_hann()
{
    static const auto f = [] {
        std::array<float, TAILLE_FFT> w{};
        for (int n = 0; n < TAILLE_FFT; ++n)
            w[static_cast<std::size_t>(n)] =
                0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(n) / (TAILLE_FFT - 1));
        return w;
    }();
    return f;
}

} // namespace

EmpreinteAudio empreinte_audio(std::span<const std::int16_t> echantillons, double debut_s)
{
    EmpreinteAudio r;
    r.debut = debut_s;
    if (echantillons.size() < static_cast<std::size_t>(TAILLE_FFT))
        return r;
    r.debut = debut_s + PAS_EMPREINTE;
    const auto& bords = bords_bandes();
    const auto& w = fenetre_hann();
    auto* plan = const_cast<kiss_fft_state*>(plan_fft());
    std::vector<kiss_fft_cpx> entree(TAILLE_FFT), sortie(TAILLE_FFT);
    std::array<double, BANDES> precedent{};
    bool premier = true;
    r.mots.reserve((echantillons.size() - TAILLE_FFT) / AVANCE);
    for (std::size_t debut = 0; debut + TAILLE_FFT <= echantillons.size(); debut += AVANCE) {
        for (std::size_t n = 0; n < static_cast<std::size_t>(TAILLE_FFT); ++n) {
            entree[n].r = static_cast<float>(echantillons[debut + n]) / 32768.0f * w[n];
            entree[n].i = 0;
        }
        kiss_fft(plan, entree.data(), sortie.data());
        std::array<double, BANDES> energie{};
        for (std::size_t b = 0; b < BANDES; ++b) {
            const int fin = std::max(bords[b + 1], bords[b] + 1);
            double e = 0;
            for (int k = bords[b]; k < fin; ++k) {
                const auto& c = sortie[static_cast<std::size_t>(k)];
                e += static_cast<double>(c.r) * c.r + static_cast<double>(c.i) * c.i;
            }
            energie[b] = e;
        }
        if (!premier) {
            std::uint32_t mot = 0;
            for (std::size_t m = 0; m < 32; ++m)
                if (energie[m] - energie[m + 1] > precedent[m] - precedent[m + 1])
                    mot |= std::uint32_t{1} << m;
            r.mots.push_back(mot);
        }
        premier = false;
        precedent = energie;
    }
    return r;
}

std::optional<PassageCommun> empreintes_comparer(const EmpreinteAudio& a, const EmpreinteAudio& b)
{
    if (!(a.pas > 0))
        return std::nullopt;
    const auto l = static_cast<std::int64_t>(std::ceil(15.0 / a.pas - 1e-9));
    const auto na = static_cast<std::int64_t>(a.mots.size());
    const auto nb = static_cast<std::int64_t>(b.mots.size());
    if (na < l || nb < l)
        return std::nullopt;
    const auto ecart = [&](std::int64_t k, std::int64_t d) {
        return std::popcount(a.mots[static_cast<std::size_t>(k)] ^ b.mots[static_cast<std::size_t>(k + d)]);
    };

    // Coarse pass: every third word at every offset that leaves 15 s in common.
    std::vector<std::pair<std::int64_t, std::int64_t>> comptes; // offset, count
    comptes.reserve(static_cast<std::size_t>(na + nb));
    for (std::int64_t d = l - na; d <= nb - l; ++d) {
        std::int64_t n = 0;
        const std::int64_t fin = std::min(nb - d, na);
        for (std::int64_t k = std::max<std::int64_t>(0, -d); k < fin; k += 3)
            if (ecart(k, d) < 9)
                ++n;
        comptes.emplace_back(d, n);
    }
    std::stable_sort(comptes.begin(), comptes.end(), [](const auto& x, const auto& y) {
        return x.second != y.second ? x.second > y.second : x.first < y.first;
    });
    std::vector<std::int64_t> choisis;
    for (const auto& [d, n] : comptes) {
        if (n * 3 < l / 3 || choisis.size() >= 6)
            break;
        if (std::any_of(choisis.begin(), choisis.end(), [&](std::int64_t c) { return std::llabs(c - d) <= 32; }))
            continue;
        choisis.push_back(d);
    }

    // Fine pass on the chosen offsets: runs of words whose neighbourhood mostly agrees.
    struct Meilleur {
        std::int64_t d = 0, debut = 0, fin = 0;
        double score = 0;
    };
    std::optional<Meilleur> meilleur;
    std::vector<int> dist;
    std::vector<std::int64_t> cumul;
    for (const auto d : choisis) {
        const std::int64_t s0 = std::max<std::int64_t>(0, -d);
        const std::int64_t e0 = std::min(nb - d, na);
        const std::int64_t n = e0 - s0;
        if (n < 32)
            continue;
        dist.assign(static_cast<std::size_t>(n), 0);
        cumul.assign(static_cast<std::size_t>(n) + 1, 0);
        for (std::int64_t i = 0; i < n; ++i) {
            dist[static_cast<std::size_t>(i)] = ecart(s0 + i, d);
            cumul[static_cast<std::size_t>(i) + 1] = cumul[static_cast<std::size_t>(i)] + dist[static_cast<std::size_t>(i)];
        }
        const auto bon = [&](std::int64_t i) {
            const std::int64_t de = std::max<std::int64_t>(0, i - 16);
            const std::int64_t a_ = std::min(n, i + 16);
            const double moyenne = static_cast<double>(cumul[static_cast<std::size_t>(a_)] - cumul[static_cast<std::size_t>(de)]) /
                                   static_cast<double>(a_ - de);
            return moyenne <= 10.5;
        };
        std::int64_t i = 0;
        while (i < n) {
            if (!bon(i)) {
                ++i;
                continue;
            }
            std::int64_t e = i;
            std::int64_t justes = 0;
            while (e < n && bon(e)) {
                if (dist[static_cast<std::size_t>(e)] < 11)
                    ++justes;
                ++e;
            }
            if (!meilleur || e - i > meilleur->fin - meilleur->debut)
                meilleur = Meilleur{d, i + s0, e + s0, static_cast<double>(justes) / static_cast<double>(e - i)};
            i = e;
        }
    }
    if (!meilleur || meilleur->score < 0.6 || static_cast<double>(meilleur->fin - meilleur->debut) * a.pas < 15.0)
        return std::nullopt;
    PassageCommun p;
    p.debut_a = static_cast<double>(meilleur->debut) * a.pas + a.debut;
    p.fin_a = static_cast<double>(meilleur->fin) * a.pas + a.debut;
    p.debut_b = static_cast<double>(meilleur->d + meilleur->debut) * b.pas + b.debut;
    p.fin_b = static_cast<double>(meilleur->d + meilleur->fin) * b.pas + b.debut;
    p.score = meilleur->score;
    return p;
}

std::optional<PassageRetenu> reperes_consensus(std::span<const Passage> candidats)
{
    std::vector<std::size_t> groupe_gagnant;
    for (const auto& c : candidats) {
        std::vector<std::size_t> groupe;
        for (std::size_t j = 0; j < candidats.size(); ++j)
            if (std::fabs(candidats[j].debut - c.debut) <= 3.0 && std::fabs(candidats[j].fin - c.fin) <= 3.0)
                groupe.push_back(j);
        if (groupe.size() > groupe_gagnant.size())
            groupe_gagnant = std::move(groupe);
    }
    if (groupe_gagnant.empty())
        return std::nullopt;
    std::vector<double> debuts, fins;
    double score = std::nan("");
    for (const auto j : groupe_gagnant) {
        debuts.push_back(candidats[j].debut);
        fins.push_back(candidats[j].fin);
        score = std::fmax(score, candidats[j].score);
    }
    std::sort(debuts.begin(), debuts.end());
    std::sort(fins.begin(), fins.end());
    PassageRetenu r;
    r.debut = debuts[debuts.size() / 2];
    r.fin = fins[fins.size() / 2];
    r.nombre = static_cast<std::uint32_t>(groupe_gagnant.size());
    r.score = score;
    return r;
}

} // namespace zizuze::mediatheque::analyse
