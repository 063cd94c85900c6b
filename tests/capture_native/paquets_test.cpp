// Packet layout, the session sink, sizing rules, the probe summary, cursor pixels and the
// sound conversion: the parts that need neither a screen nor a sound server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "capture_native/curseur.hpp"
#include "capture_native/ecran_x11.hpp"
#include "capture_native/image_yuv.hpp"
#include "capture_native/paquets.hpp"
#include "capture_native/puits.hpp"
#include "capture_native/session.hpp"
#include "capture_native/son.hpp"
#include "capture_native/son_systeme.hpp"
#include "capture_native/sonde.hpp"
#include "support/environnement.hpp"
#include "coquille/dossiers_appli.hpp"

using namespace zizuze::capture_native;
using namespace std::chrono_literals;
using json = nlohmann::json;

TEST(Paquets, CadresEtNal)
{
    std::uint8_t neuf[9] = {};
    auto p = encadrer_paquet(3, neuf);
    ASSERT_EQ(p.size(), 14u);
    EXPECT_EQ((Octets{p.begin(), p.begin() + 5}), (Octets{3, 9, 0, 0, 0}));
    Octets cent(100, 0xAB);
    auto v = paquet_video(1, 7, 0x0102030405060708ull, 99, cent);
    ASSERT_EQ(v.size(), 5u + 17u + 100u);
    EXPECT_EQ(v[5], 1);
    EXPECT_EQ(v[6], 7);
    EXPECT_EQ(v[10], 0x08);
    auto pos = paquet_position(-1, -2, true);
    EXPECT_EQ((Octets{pos.begin() + 5, pos.end()}), (Octets{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 1}));

    EXPECT_EQ(avcc_vers_annexe_b(Octets{0, 0, 0, 2, 0xAA, 0xBB}), (Octets{0, 0, 0, 1, 0xAA, 0xBB}));
    EXPECT_FALSE(avcc_vers_annexe_b(Octets{0, 0, 0, 5, 0xAA, 0xBB}));
    EXPECT_FALSE(avcc_vers_annexe_b(Octets{0, 0, 1}));
    EXPECT_EQ(avcc_vers_annexe_b(Octets{}), Octets{});
    Octets flux{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x65, 3};
    EXPECT_EQ(types_nal(flux), (std::vector<std::uint8_t>{7, 8, 5}));
    EXPECT_TRUE(contient_idr(flux));
    EXPECT_TRUE(contient_sps(flux));
    EXPECT_FALSE(contient_idr(Octets{0, 0, 1, 0x41, 0, 0, 1}));
}

TEST(Puits, LectureEtDebordement)
{
    PuitsPaquets puits{std::make_shared<FilePaquets>(), std::make_shared<OrdresEncodeur>()};
    std::atomic<bool> arret{false};
    auto debut = Horloge::now();
    // Empty: at once with 0, at most a second with 5000.
    EXPECT_TRUE(lire_paquets(*puits.file, arret, debut, 0).empty());
    auto t0 = Horloge::now();
    EXPECT_TRUE(lire_paquets(*puits.file, arret, debut, 5000).empty());
    EXPECT_LT(Horloge::now() - t0, 4s); // not the 5 s asked (a busy machine may add to the second)

    // A waiting read wakes when the session stops.
    std::thread reveil([&] {
        std::this_thread::sleep_for(100ms);
        arret = true;
        reveiller_lecteurs(*puits.file);
    });
    t0 = Horloge::now();
    EXPECT_TRUE(lire_paquets(*puits.file, arret, debut, 1000).empty());
    EXPECT_LT(Horloge::now() - t0, 700ms);
    reveil.join();
    arret = false;

    // A packet larger than 4 MiB goes alone, behind the read-time packet.
    Octets gros(LECTURE_OCTETS_MAX + 10, 0);
    pousser_paquet(puits, paquet_video(0, 1, 0, 0, gros));
    pousser_paquet(puits, paquet_position(1, 2, true));
    auto r = lire_paquets(*puits.file, arret, debut, 0);
    ASSERT_EQ(r.size(), 13u + 5 + 17 + gros.size());
    EXPECT_EQ(r[0], PAQUET_HEURE_LECTURE);
    EXPECT_EQ(r[13], PAQUET_VIDEO);
    EXPECT_EQ(lire_paquets(*puits.file, arret, debut, 0).size(), 13u + 14u);

    // Past 24 MiB video goes, pointer packets stay, and a key frame is asked.
    Octets mio(1 << 20, 0);
    pousser_paquet(puits, paquet_position(5, 5, false));
    for (int i = 0; i < 24; ++i)
        pousser_paquet(puits, paquet_video(0, i, 0, 0, mio));
    EXPECT_TRUE(puits.ordres->image_cle);
    r = lire_paquets(*puits.file, arret, debut, 0);
    ASSERT_EQ(r.size(), 13u + 14u);
    EXPECT_EQ(r[13], PAQUET_POSITION);
}

TEST(Reglages, TaillesEtBornes)
{
    EXPECT_EQ(taille_encodee(1920, 1080, 720), (std::pair<std::uint32_t, std::uint32_t>{1280, 720}));
    EXPECT_EQ(taille_encodee(2880, 1800, 720), (std::pair<std::uint32_t, std::uint32_t>{1152, 720}));
    EXPECT_EQ(taille_encodee(1920, 1080, 1200), (std::pair<std::uint32_t, std::uint32_t>{1920, 1080}));
    EXPECT_EQ(taille_encodee(1365, 768, std::nullopt), (std::pair<std::uint32_t, std::uint32_t>{1364, 768}));
    auto g = lire_reglages(json{{"hauteurMax", 100}, {"ips", 240}, {"debitKbps", -3}});
    EXPECT_EQ(g.hauteur_max, 240u);
    EXPECT_EQ(g.ips, 120u);
    EXPECT_EQ(g.debit_kbps, 12000u);
    EXPECT_EQ(lire_reglages(json{{"ips", 0}, {"debitKbps", "800"}}).ips, 5u);
    EXPECT_EQ(lire_reglages(json::array()).ips, 30u);

    std::vector<EcranCapture> ecrans{{0, 0, 1920, 1080, true}, {1920, 0, 1280, 1024, false}};
    EXPECT_EQ(ecran_de_zone(ecrans, {1921, 1, 1279, 1023}), 1u);
    EXPECT_FALSE(ecran_de_zone(ecrans, {0, 0, 960, 1080}));

    std::string longue(300, 'a');
    longue.insert(10, "\x01\x1f");
    longue.insert(20, "\xc2\x85"); // U+0085, a C1 control
    EXPECT_EQ(nettoyer_raison(longue), std::string(200, 'a'));
    EXPECT_EQ(nettoyer_raison("é\tà"), "éà");
}

TEST(Sonde, ResumeEtDossier)
{
    json r{{"capture", {{"ok", true}, {"largeur", 1920}, {"hauteur", 1080}, {"images_par_seconde", 30},
                        {"images", 90}, {"duree_ms", 3000}}},
           {"encodeurs", {{{"codec", "h264"}, {"fournisseur", "x"}, {"nom", "y"}}, {{"codec", "hevc"}}}}};
    EXPECT_EQ(resume_sonde(r),
              "capture native : OK 1920x1080 30 img/s (90 img en 3000 ms) ; encodeurs matériels : [h264 x (y), hevc ? (?)]");
    EXPECT_EQ(resume_sonde(sonder_capture_native()),
              "capture native : ÉCHEC nullxnull null img/s (null img en null ms) erreur=Windows seulement pour "
              "l'instant ; encodeurs matériels : []");

    // The folder lives in the data folder whatever the working directory.
    zizuze::test::EnvironnementIsole env;
    zizuze::test::DossierTemporaire cwd;
    auto avant = std::filesystem::current_path();
    std::filesystem::current_path(cwd.chemin());
    EXPECT_TRUE(preparer_dossier_capture_native());
    std::filesystem::current_path(avant);
    EXPECT_TRUE(std::filesystem::is_directory(env.donnees() / "zizuze" / "capture_native"));
    EXPECT_FALSE(std::filesystem::exists(cwd / "zizuze"));
}

TEST(Curseur, PixelsDroitsEtBornes)
{
    // Premultiplied half-transparent red comes back straight; an opaque pixel is kept.
    std::vector<unsigned long> px{0x80800000ul, 0xFF00FF00ul};
    auto c = curseur_depuis_argb(px, 2, 1, 5, 9);
    EXPECT_EQ(c.point_x, 1u);
    EXPECT_EQ(c.point_y, 0u);
    EXPECT_EQ(c.rgba, (std::vector<std::uint8_t>{255, 0, 0, 0x80, 0, 255, 0, 255}));
    std::vector<unsigned long> grand(300 * 300, 0xFFFFFFFFul);
    auto g = curseur_depuis_argb(grand, 300, 300, 0, 0);
    EXPECT_EQ(g.largeur, 256u);
    EXPECT_EQ(g.rgba.size(), 256u * 256 * 4);
}

namespace {

Asbd flottant(double f, std::uint32_t canaux, bool plans)
{
    Asbd a;
    a.frequence = f;
    a.format = FORMAT_LPCM;
    a.drapeaux = DRAPEAU_FLOTTANT | (plans ? DRAPEAU_PLANS : 0);
    a.canaux = canaux;
    a.bits = 32;
    return a;
}

} // namespace

TEST(Son, ConversionEtPaquet)
{
    std::mutex m;
    std::vector<float> g(1024), d(1024);
    for (int i = 0; i < 1024; ++i) {
        g[i] = float(i);
        d[i] = -float(i);
    }
    Plan deux[] = {{g.data(), g.size()}, {d.data(), d.size()}};
    ConversionSon c;
    auto r = convertir_bloc_son(flottant(48000, 2, true), deux, m, c);
    ASSERT_EQ(r.issue, ResultatSon::Issue::echantillons);
    ASSERT_EQ(r.echantillons.size(), 2048u);
    EXPECT_EQ(paquet_son(r.echantillons, 0).size(), 8210u);
    EXPECT_FALSE(c.etabli);

    r = convertir_bloc_son(flottant(44100, 2, true), deux, m, c);
    EXPECT_EQ(r.echantillons.size(), 1114u * 2);
    r = convertir_bloc_son(flottant(48000.4, 2, true), deux, m, c); // counts as 48 000: state untouched
    EXPECT_EQ(r.echantillons.size(), 2048u);
    r = convertir_bloc_son(flottant(44099.5, 2, true), deux, m, c); // counts as 44 100: continues
    ASSERT_EQ(r.echantillons.size(), 1115u * 2);
    // Its first frame lies between the last frame of the block before and the first of this one.
    EXPECT_GT(r.echantillons[0], 0.f);
    EXPECT_LT(r.echantillons[0], 1023.f);
    r = convertir_bloc_son(flottant(32000, 2, true), deux, m, c);
    EXPECT_EQ(c.frequence_source, 32000u);
    EXPECT_EQ(r.echantillons[0], 0.f); // fresh state: starts from silence

    // Mono gives every sample twice; six channels keep the first two.
    Plan un[] = {{g.data(), 4}};
    r = convertir_bloc_son(flottant(48000, 1, false), un, m, c);
    EXPECT_EQ(r.echantillons, (std::vector<float>{0, 0, 1, 1, 2, 2, 3, 3}));
    Plan six[] = {{g.data(), 13}};
    r = convertir_bloc_son(flottant(48000, 6, false), six, m, c);
    EXPECT_EQ(r.echantillons, (std::vector<float>{0, 1, 6, 7}));

    // Refused: integers, and rates that round below 1000 Hz (0 Hz would never end).
    Asbd entier = flottant(44100, 2, false);
    entier.drapeaux = 12;
    entier.bits = 16;
    EXPECT_EQ(convertir_bloc_son(entier, un, m, c).issue, ResultatSon::Issue::refuse);
    EXPECT_EQ(convertir_bloc_son(flottant(0.4, 2, false), un, m, c).issue, ResultatSon::Issue::refuse);
    EXPECT_EQ(convertir_bloc_son(flottant(500, 2, false), un, m, c).issue, ResultatSon::Issue::refuse);
    entier.octets_par_paquet = entier.octets_par_image = 4;
    entier.images_par_paquet = 1;
    EXPECT_EQ(texte_asbd(entier), "Asbd { frequence: 44100.0, format: 1819304813, drapeaux: 12, octets_par_paquet: 4, "
                                  "images_par_paquet: 1, octets_par_image: 4, canaux: 2, bits: 16, reserve: 0 }");
}

TEST(ImageYuv, CouleursALaTailleNativeEtReduite)
{
    // Pure red (BGRX), at native size and halved: BT.601 limited range either way.
    for (std::uint32_t cote : {2u, 4u}) {
        std::vector<std::uint8_t> bgrx(std::size_t(cote) * cote * 4);
        for (std::size_t i = 0; i < bgrx.size(); i += 4) {
            bgrx[i] = 0;
            bgrx[i + 1] = 0;
            bgrx[i + 2] = 255;
        }
        auto img = bgrx_vers_yuv(bgrx.data(), cote * 4, cote, cote, 2, 2);
        EXPECT_EQ(img.y, (std::vector<std::uint8_t>(4, 82))) << cote;
        EXPECT_EQ(img.u, (std::vector<std::uint8_t>{90})) << cote;
        EXPECT_EQ(img.v, (std::vector<std::uint8_t>{240})) << cote;
    }
}

namespace {

// The reference: each target pixel the exact average of the source area it covers, each source
// pixel weighed by the part of it inside that area, in doubles.
std::vector<double> moyenne_exacte(const std::vector<std::uint8_t>& bgrx, std::uint32_t l, std::uint32_t h,
                                   std::uint32_t lo, std::uint32_t ho, int canal)
{
    std::vector<double> r(std::size_t(lo) * ho);
    const double px = double(l) / lo, py = double(h) / ho;
    for (std::uint32_t ty = 0; ty < ho; ++ty)
        for (std::uint32_t tx = 0; tx < lo; ++tx) {
            double somme = 0, aire = 0;
            for (auto sy = std::uint32_t(ty * py); sy < h && sy < (ty + 1) * py; ++sy)
                for (auto sx = std::uint32_t(tx * px); sx < l && sx < (tx + 1) * px; ++sx) {
                    double a = (std::min(sx + 1.0, (tx + 1) * px) - std::max(double(sx), tx * px)) *
                               (std::min(sy + 1.0, (ty + 1) * py) - std::max(double(sy), ty * py));
                    somme += a * bgrx[(std::size_t(sy) * l + sx) * 4 + std::size_t(canal)];
                    aire += a;
                }
            r[std::size_t(ty) * lo + tx] = somme / aire;
        }
    return r;
}

} // namespace

TEST(ImageYuv, ReductionEgaleALaMoyenneDesSurfaces)
{
    // Grey levels (B = G = R) make luma a plain function of the averaged level: 16 + 219 v / 255.
    struct Cas {
        std::uint32_t l, h, lo, ho;
    } cas[] = {
        {1920, 1080, 1280, 720}, // the usual call: height capped at 720
        {1366, 768, 1280, 720},  // a ratio close to 1
        {1365, 768, 1364, 768},  // odd width: one column less
        {2880, 1800, 1152, 720}, // 2.5 to 1
        {640, 480, 426, 240},
    };
    std::uint32_t graine = 7;
    for (const auto& c : cas) {
        std::vector<std::uint8_t> bgrx(std::size_t(c.l) * c.h * 4);
        for (std::size_t i = 0; i < bgrx.size(); i += 4) {
            graine = graine * 1103515245u + 12345u;
            // Noise on a ramp: both the edges of each span and its inside count.
            auto v = static_cast<std::uint8_t>(((i / 4) % c.l * 255 / c.l + (graine >> 24) / 4) % 256);
            bgrx[i] = bgrx[i + 1] = bgrx[i + 2] = v;
            bgrx[i + 3] = 0xAA; // the unused byte never leaks in
        }
        auto img = bgrx_vers_yuv(bgrx.data(), c.l * 4, c.l, c.h, c.lo, c.ho);
        ASSERT_EQ(img.y.size(), std::size_t(c.lo) * c.ho);
        auto exacte = moyenne_exacte(bgrx, c.l, c.h, c.lo, c.ho, 1);
        int pire = 0;
        for (std::size_t i = 0; i < img.y.size(); ++i) {
            double y = 16 + 219 * exacte[i] / 255;
            pire = std::max(pire, int(std::lround(std::abs(img.y[i] - y) * 100)));
        }
        EXPECT_LE(pire, 200) << c.l << "x" << c.h << " -> " << c.lo << "x" << c.ho << " : écart "
                             << pire / 100.0;
        // Grey has no colour.
        for (std::size_t i = 0; i < img.u.size(); ++i)
            ASSERT_TRUE(img.u[i] >= 127 && img.u[i] <= 129 && img.v[i] >= 127 && img.v[i] <= 129)
                << c.l << "x" << c.h << " " << i << " " << int(img.u[i]) << " " << int(img.v[i]);
    }
    // The same image into a reused one gives the same planes.
    std::vector<std::uint8_t> bgrx(1920u * 1080 * 4, 0x40);
    ImageYuv reutilisee;
    bgrx_vers_yuv(bgrx.data(), 1920 * 4, 1920, 1080, 1280, 720, reutilisee);
    bgrx_vers_yuv(bgrx.data(), 1920 * 4, 1920, 1080, 1280, 720, reutilisee);
    auto neuve = bgrx_vers_yuv(bgrx.data(), 1920 * 4, 1920, 1080, 1280, 720);
    EXPECT_EQ(reutilisee.y, neuve.y);
    EXPECT_EQ(reutilisee.u, neuve.u);
}

TEST(Son, FileDeCinquanteEtFormatSignaleUneFois)
{
    zizuze::test::EnvironnementIsole env;
    auto dossier = env.donnees() / "zizuze";
    std::filesystem::create_directories(dossier);
    zizuze::test::ecrire_fichier(dossier / "diagnostic", "");
    EtatCaptureNative etat;
    auto c = std::make_shared<ContexteSon>();
    c->tampon = std::make_shared<TamponSon>();
    etat.contexte_son = c;

    std::vector<float> s(8, 0.25f);
    Plan p[] = {{s.data(), s.size()}};
    for (int i = 0; i < 60; ++i)
        recevoir_son(etat, flottant(48000, 2, false), p, c->debut + std::chrono::microseconds(i * 100));
    EXPECT_EQ(c->tampon->paquets.size(), 50u);
    EXPECT_EQ(c->tampon->jetes, 10u);

    Asbd entier = flottant(44100, 2, false);
    entier.drapeaux = 12;
    entier.bits = 16;
    for (int i = 0; i < 3; ++i)
        recevoir_son(etat, entier, p, Horloge::now());
    EXPECT_EQ(c->tampon->paquets.size(), 50u);
    auto journal = zizuze::test::lire_fichier(dossier / "controle-diag.log");
    auto premiere = journal.find("son du PC : format inattendu Asbd { frequence: 44100.0");
    ASSERT_NE(premiere, std::string::npos) << journal;
    EXPECT_EQ(journal.find("format inattendu", premiere + 30), std::string::npos);
}

TEST(Session, OrdresEtArret)
{
    EtatCaptureNative etat;
    EXPECT_EQ(regler_capture(etat, json{{"imageCle", true}}).error(), "aucune capture en cours");
    SessionCapture s;
    s.id = 4;
    s.debut = Horloge::now();
    s.file = std::make_shared<FilePaquets>();
    s.arret = std::make_shared<std::atomic<bool>>(false);
    s.ordres = std::make_shared<OrdresEncodeur>();
    etat.session = s;
    struct Cas {
        json ordres;
        bool cle;
        std::optional<std::uint32_t> debit;
    } cas[] = {
        {{{"debitKbps", 100}}, false, 300},
        {{{"debitKbps", 900000}}, false, 200000},
        {{{"debitKbps", -5}}, false, std::nullopt},
        {{{"debitKbps", "800"}}, false, std::nullopt},
        {{{"ips", 10}}, false, std::nullopt},
        {{{"imageCle", 1}}, false, std::nullopt},
        {{{"imageCle", true}, {"debitKbps", 800}}, true, 800},
        {json::array({1}), false, std::nullopt},
    };
    for (const auto& c : cas) {
        s.ordres->image_cle = false;
        s.ordres->debit_kbps.reset();
        ASSERT_TRUE(regler_capture(etat, c.ordres)) << c.ordres;
        EXPECT_EQ(s.ordres->image_cle, c.cle) << c.ordres;
        EXPECT_EQ(s.ordres->debit_kbps, c.debit) << c.ordres;
    }
    EXPECT_EQ(session_a_lire(etat, 5).error(), "une autre capture est en cours");
    EXPECT_TRUE(session_a_lire(etat, 4));
    arreter_session_capture(etat, "demandé par la page", 3); // another number: nothing
    EXPECT_TRUE(etat.session);
    arreter_session_capture(etat, "demandé par la page", 4);
    EXPECT_FALSE(etat.session);
    EXPECT_TRUE(s.arret->load());
}
