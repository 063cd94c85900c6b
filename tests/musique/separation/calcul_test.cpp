// The separation's computation: the models run by OpenCV against numpy, the spectral chain's
// sizes, masks and reconstruction, and the four-channel WAV encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "modeles_essai.hpp"
#include "musique/separation/inference.hpp"
#include "musique/separation/spectre.hpp"
#include "musique/separation/wav.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::musique::separation;
namespace fs = std::filesystem;

namespace {

// Identity "models" as functions: fast enough for long inputs.
std::expected<std::vector<float>, std::string> copie(std::span<const float> e) { return std::vector<float>(e.begin(), e.end()); }

std::vector<std::uint8_t> stereo(const std::vector<std::int16_t>& gauche, const std::vector<std::int16_t>& droite)
{
    std::vector<std::uint8_t> o(4 * gauche.size());
    for (std::size_t i = 0; i < gauche.size(); ++i) {
        std::memcpy(&o[4 * i], &gauche[i], 2);
        std::memcpy(&o[4 * i + 2], &droite[i], 2);
    }
    return o;
}

std::vector<std::int16_t> ton(std::size_t n, std::initializer_list<double> frequences)
{
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0;
        for (double f : frequences)
            s += 8000 * std::sin(2 * M_PI * f * static_cast<double>(i) / 44100.0);
        v[i] = static_cast<std::int16_t>(s);
    }
    return v;
}

// Correlation of a stem with a pure tone, over the middle of the signal.
double energie_a(const std::vector<float>& s, double f)
{
    double re = 0, im = 0;
    for (std::size_t i = s.size() / 4; i < 3 * s.size() / 4; ++i) {
        re += s[i] * std::cos(2 * M_PI * f * static_cast<double>(i) / 44100.0);
        im += s[i] * std::sin(2 * M_PI * f * static_cast<double>(i) / 44100.0);
    }
    return std::hypot(re, im) / static_cast<double>(s.size() / 2);
}

class ModelesOnnx : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dossier_ = new test::DossierTemporaire("separation-modeles");
        test::faire_modeles_essai(dossier_->chemin());
    }
    static void TearDownTestSuite() { delete dossier_; }
    static fs::path modele(const char* nom) { return dossier_->chemin() / nom; }
    static test::DossierTemporaire* dossier_;
};
test::DossierTemporaire* ModelesOnnx::dossier_ = nullptr;

} // namespace

TEST_F(ModelesOnnx, OpenCvDonneLaSortieDeNumpy)
{
    auto entree = test::lire_flottants(modele("complet_entree.f32"));
    auto attendu = test::lire_flottants(modele("complet_sortie.f32"));
    ASSERT_EQ(entree.size(), VALEURS_BLOC);

    auto complet = charger_modele(modele("complet.onnx"));
    ASSERT_TRUE(complet) << complet.error();
    auto sortie = executer_modele(**complet, entree);
    ASSERT_TRUE(sortie) << sortie.error();
    ASSERT_EQ(sortie->size(), VALEURS_BLOC);
    double ecart = 0;
    for (std::size_t i = 0; i < VALEURS_BLOC; ++i)
        ecart = std::max(ecart, std::abs(static_cast<double>((*sortie)[i]) - attendu[i]));
    EXPECT_LE(ecart, 3e-6);
    // A second run on the same prepared network gives the same values.
    auto encore = executer_modele(**complet, entree);
    ASSERT_TRUE(encore);
    EXPECT_EQ(*encore, *sortie);

    auto identite = charger_modele(modele("identite.onnx"));
    ASSERT_TRUE(identite) << identite.error();
    auto meme = executer_modele(**identite, entree);
    ASSERT_TRUE(meme) << meme.error();
    EXPECT_EQ(*meme, entree);
}

TEST_F(ModelesOnnx, ErreursDeChargementEtDeSortie)
{
    auto moitie = charger_modele(modele("moitie.onnx"));
    ASSERT_TRUE(moitie) << moitie.error();
    std::vector<float> bloc(VALEURS_BLOC, 0.25f);
    auto r = executer_modele(**moitie, bloc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "sortie du modèle : 524288 valeurs au lieu de 1048576");

    auto identite = charger_modele(modele("identite.onnx"));
    ASSERT_TRUE(identite);
    EXPECT_FALSE(executer_modele(**identite, std::span<const float>(bloc).first(1000)));

    test::ecrire_fichier(modele("abime.onnx"), "ceci n'est pas un modèle");
    for (const char* nom : {"abime.onnx", "absent.onnx"}) {
        auto m = charger_modele(modele(nom));
        ASSERT_FALSE(m) << nom;
        const auto prefixe = "modèle " + modele(nom).string() + " illisible : ";
        EXPECT_TRUE(m.error().starts_with(prefixe)) << m.error();
        EXPECT_GT(m.error().size(), prefixe.size()) << "la raison d'OpenCV manque";
    }
}

TEST(SpectreSeparation, TramesBlocsEtProgres)
{
    struct Cas {
        std::size_t octets;
        std::uint64_t trames, longueur;
        std::vector<std::uint64_t> rapports;
    } cas[] = {
        {0, 3, 6144, {3}},
        {5, 3, 6144, {3}}, // one frame, the fifth byte ignored
        {4 * 44100, 46, 50176, {46}},
        {4 * 522239, 512, 527360, {512}},
        {4 * 522240, 513, 528384, {512, 513}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.octets);
        const std::size_t n = c.octets / 4;
        EXPECT_EQ(nombre_trames(n), c.trames);
        EXPECT_EQ(longueur_completee(n), c.longueur);
        std::vector<std::uint8_t> pcm(c.octets, 1);
        std::vector<std::uint64_t> rapports;
        int appels = 0;
        auto compter = [&](std::span<const float> e) { ++appels; return copie(e); };
        auto r = separer_pistes_avec(pcm, compter, compter, nullptr, [&](std::uint64_t faites, std::uint64_t total) {
            EXPECT_EQ(total, c.trames);
            rapports.push_back(faites);
        });
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(rapports, c.rapports);
        EXPECT_EQ(appels, static_cast<int>(2 * c.rapports.size()));
        for (const auto& canal : r->canaux)
            EXPECT_EQ(canal.size(), n);
    }
}

TEST(SpectreSeparation, MasquesEtReconstruction)
{
    const std::size_t n = 3 * 44100;
    // Left: 440 Hz (bin 41) and 5 kHz (bin 464); right: 660 Hz and 7 kHz.
    auto gauche = ton(n, {440, 5000}), droite = ton(n, {660, 7000});
    auto pcm = stereo(gauche, droite);

    // Equal answers: each stem is half the input, and together they give it back.
    auto moities = separer_pistes_avec(pcm, copie, copie, nullptr, nullptr);
    ASSERT_TRUE(moities);
    double ecart_moitie = 0, ecart_somme = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            const float x = static_cast<float>(c == 0 ? gauche[i] : droite[i]) / 32768.0f;
            ecart_moitie = std::max({ecart_moitie, double(std::abs(moities->canaux[c][i] - x / 2)),
                                     double(std::abs(moities->canaux[c + 2][i] - x / 2))});
            ecart_somme = std::max(ecart_somme, double(std::abs(moities->canaux[c][i] + moities->canaux[c + 2][i] - x)));
        }
    EXPECT_LT(ecart_moitie, 1e-5);
    EXPECT_LT(ecart_somme, 1e-5);

    // A "voice" model that keeps the bins under 200 only: the low tones go to the voice, the
    // high ones to the accompaniment, on each channel.
    auto bas = [](std::span<const float> e) {
        std::vector<float> v(e.begin(), e.end());
        for (std::size_t i = 0; i < v.size(); ++i)
            if (i % 1024 >= 200)
                v[i] = 0;
        return std::expected<std::vector<float>, std::string>(std::move(v));
    };
    auto haut = [](std::span<const float> e) {
        std::vector<float> v(e.begin(), e.end());
        for (std::size_t i = 0; i < v.size(); ++i)
            if (i % 1024 < 200)
                v[i] = 0;
        return std::expected<std::vector<float>, std::string>(std::move(v));
    };
    auto r = separer_pistes_avec(pcm, bas, haut, nullptr, nullptr);
    ASSERT_TRUE(r);
    const double basses[2] = {440, 660}, hautes[2] = {5000, 7000};
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const auto& acc = r->canaux[c];
        const auto& voix = r->canaux[c + 2];
        EXPECT_GT(energie_a(voix, basses[c]), 0.11); // the whole tone: 8000 / 32768 / 2
        EXPECT_LT(energie_a(voix, hautes[c]), 0.01);
        EXPECT_GT(energie_a(acc, hautes[c]), 0.11);
        EXPECT_LT(energie_a(acc, basses[c]), 0.01);
        EXPECT_LT(energie_a(voix, basses[1 - c]), 0.01); // channels stay apart
        for (std::size_t i = 0; i < n; i += 97)
            EXPECT_NEAR(acc[i] + voix[i], static_cast<float>(c == 0 ? gauche[i] : droite[i]) / 32768.0f, 1e-5);
    }

    // Masks that follow each channel's own magnitudes: the voice answers them, the
    // accompaniment a constant 1, so loud bins go to the voice and quiet ones to the
    // accompaniment. A channel reading the other's magnitudes would send its tones away.
    auto un = [](std::span<const float> e) {
        return std::expected<std::vector<float>, std::string>(std::vector<float>(e.size(), 1.0f));
    };
    auto fort = separer_pistes_avec(pcm, copie, un, nullptr, nullptr);
    ASSERT_TRUE(fort);
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        for (double f : {basses[c], hautes[c]}) {
            EXPECT_GT(energie_a(fort->canaux[c + 2], f), 0.11);
            EXPECT_LT(energie_a(fort->canaux[c], f), 0.01);
        }
    }
}

TEST(SpectreSeparation, ArretEtErreurDuModele)
{
    auto pcm = test::pcm_essai(600000); // two blocks
    int appels = 0;
    bool arret = false;
    // Asked during the first block: noticed before the second.
    auto arreter = [&](std::span<const float> e) { ++appels; arret = true; return copie(e); };
    auto r = separer_pistes_avec(pcm, arreter, copie, [&] { return arret; }, nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "séparation arrêtée");
    EXPECT_EQ(appels, 1);

    // Asked during the last block: nothing follows, the result is whole.
    arret = false;
    auto court = test::pcm_essai(1000);
    auto fini = separer_pistes_avec(court, arreter, copie, [&] { return arret; }, nullptr);
    ASSERT_TRUE(fini);
    EXPECT_EQ(fini->canaux[0].size(), 1000u);

    auto panne = [](std::span<const float>) -> std::expected<std::vector<float>, std::string> {
        return std::unexpected(std::string("sortie du modèle : 3 valeurs au lieu de 1048576"));
    };
    auto e = separer_pistes_avec(court, copie, panne, nullptr, nullptr);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "sortie du modèle : 3 valeurs au lieu de 1048576");
}

TEST(WavQuatreCanaux, EnteteEtEchantillons)
{
    Pistes vide;
    auto o = wav_quatre_canaux(vide);
    ASSERT_TRUE(o);
    const std::uint8_t attendu[68] = {
        'R', 'I', 'F', 'F', 60, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0, 0xFE, 0xFF, 4, 0,
        0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 16, 0, 22, 0, 16, 0, 0x33, 0, 0, 0,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
        'd', 'a', 't', 'a', 0, 0, 0, 0};
    ASSERT_EQ(o->size(), 68u);
    EXPECT_EQ(std::memcmp(o->data(), attendu, 68), 0);

    Pistes mille;
    for (auto& c : mille.canaux)
        c.assign(1000, 0.0f);
    auto m = wav_quatre_canaux(mille);
    ASSERT_TRUE(m);
    std::uint32_t riff, donnees;
    std::memcpy(&riff, m->data() + 4, 4);
    std::memcpy(&donnees, m->data() + 64, 4);
    EXPECT_EQ(riff, 8060u);
    EXPECT_EQ(donnees, 8000u);

    struct Cas {
        float v;
        std::int16_t attendu;
    } cas[] = {{1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16384}, {-0.5f, -16384}, {0.0f, 0}, {3.0f, 32767},
               {-7.0f, -32767}, {NAN, 0}, {INFINITY, 32767}, {1.0f / 65534.0f, 1}, {0.49f / 32767.0f, 0}};
    for (const auto& c : cas)
        EXPECT_EQ(echantillon_16(c.v), c.attendu) << c.v;

    // Channel order within a frame: accompaniment L, R, voice L, R.
    Pistes ordre;
    for (std::size_t s = 0; s < 4; ++s)
        ordre.canaux[s] = {static_cast<float>(s + 1) / 32767.0f};
    auto w = wav_quatre_canaux(ordre);
    ASSERT_TRUE(w);
    std::int16_t e[4];
    std::memcpy(e, w->data() + 68, 8);
    EXPECT_EQ((std::vector<std::int16_t>(e, e + 4)), (std::vector<std::int16_t>{1, 2, 3, 4}));
}
