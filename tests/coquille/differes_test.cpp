#include "coquille/fils/boucle_crochets.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/fils/entretien.hpp"
#include "coquille/fils/fenetres_differees.hpp"
#include "coquille/fils/veille_grace.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace zizuze::coquille;
using namespace std::chrono_literals;
using zizuze::test::EnvironnementIsole;

namespace {

struct Conversion {
    bool en_cours = true;
    std::optional<std::uint64_t> prets;
    std::uint64_t demande = 0;
    bool inactive = false;  // idle for 90 s: purged
    bool arretee = false;
};

struct FauxLecteur : ConversionsDuLecteur, TableConversions {
    bool partie_conversions = true;
    std::vector<Conversion> conversions;
    int passes = 0;
    bool verrou_tenu = false;

    bool sous_verrou(const std::function<void(TableConversions&)>& passe) override
    {
        if (!partie_conversions)
            return false;
        verrou_tenu = true;
        passe(*this);
        verrou_tenu = false;
        ++passes;
        return true;
    }
    void purger() override
    {
        EXPECT_TRUE(verrou_tenu);
        std::erase_if(conversions, [](const Conversion& c) { return c.inactive; });
    }
    std::size_t nombre() const override { return conversions.size(); }
    bool en_cours(std::size_t i) override { return conversions[i].en_cours; }
    std::optional<std::uint64_t> morceaux_prets(std::size_t i) override { return conversions[i].prets; }
    std::uint64_t dernier_demande(std::size_t i) const override { return conversions[i].demande; }
    void arreter(std::size_t i) override
    {
        EXPECT_TRUE(verrou_tenu);
        conversions[i].arretee = true;
    }
};

} // namespace

TEST(Entretien, ArreteLesConversionsTropEnAvance)
{
    FauxLecteur l;
    l.conversions = {
        {true, 70, 10, false, false},            // 60 ahead: kept
        {true, 71, 10, false, false},            // 61 ahead: stopped
        {false, 500, 0, false, false},           // already ended: left alone
        {true, std::nullopt, 0, false, false},   // nothing written yet
        {true, 500, 0, true, false},             // idle: purged before the check
        {true, 5, 10, false, false},             // behind the page
    };
    lecteur_entretien_tour(l);
    ASSERT_EQ(l.conversions.size(), 5u);
    std::vector<bool> arretees;
    for (const auto& c : l.conversions)
        arretees.push_back(c.arretee);
    EXPECT_EQ(arretees, (std::vector<bool>{false, true, false, false, false}));

    l.partie_conversions = false;
    lecteur_entretien_tour(l);
    EXPECT_EQ(l.passes, 1);
}

TEST(Entretien, BoucleJusquALArret)
{
    auto l = std::make_shared<FauxLecteur>();
    std::stop_source arret;
    std::thread t([&] { lecteur_entretien(l, arret.get_token(), 5ms); });
    const auto limite = std::chrono::steady_clock::now() + 60s;
    while (l->passes < 3 && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(1ms);
    arret.request_stop();
    t.join();
    EXPECT_GE(l->passes, 3);
}

namespace {

// What the window saw; kept by the test, since the thread releases the window itself.
struct Releve {
    std::chrono::milliseconds horloge{0};
    int plein_ecran_jusqua = 1000;   // answers "full screen" this many times
    int minimise_apres = 1000;       // minimised after this many requests
    bool erreur_plein_ecran = false;
    int questions_plein_ecran = 0;
    std::vector<std::chrono::milliseconds> demandes_minimiser;
    bool liberee = false;
};

struct FausseFenetre : FenetreJeu {
    std::shared_ptr<Releve> r;
    explicit FausseFenetre(std::shared_ptr<Releve> releve) : r(std::move(releve)) {}
    ~FausseFenetre() override { r->liberee = true; }

    std::expected<bool, std::string> est_plein_ecran() override
    {
        ++r->questions_plein_ecran;
        if (r->erreur_plein_ecran)
            return std::unexpected(std::string("fenêtre fermée"));
        return r->questions_plein_ecran <= r->plein_ecran_jusqua;
    }
    std::expected<void, std::string> minimiser() override
    {
        r->demandes_minimiser.push_back(r->horloge);
        return std::unexpected(std::string("refus ignoré"));
    }
    std::expected<bool, std::string> est_minimise() override
    {
        return static_cast<int>(r->demandes_minimiser.size()) >= r->minimise_apres;
    }
};

} // namespace

TEST(JeuReduire, AttendLaSortieDuPleinEcranPuisReduit)
{
    auto jouer = [](std::shared_ptr<Releve> r) {
        fil_jeu_reduire(std::make_shared<FausseFenetre>(r), [r](std::chrono::milliseconds d) { r->horloge += d; });
    };
    // Never leaves full screen: 40 questions, the first minimise request 2.4 s after the
    // start, ten requests in all, and the handle is released.
    auto r = std::make_shared<Releve>();
    jouer(r);
    EXPECT_EQ(r->questions_plein_ecran, 40);
    ASSERT_EQ(r->demandes_minimiser.size(), 10u);
    EXPECT_EQ(r->demandes_minimiser.front(), 2400ms);
    EXPECT_EQ(r->horloge, 2000ms + 10 * 550ms);
    EXPECT_TRUE(r->liberee);

    r = std::make_shared<Releve>();
    r->plein_ecran_jusqua = 2;
    r->minimise_apres = 3;
    jouer(r);
    EXPECT_EQ(r->questions_plein_ecran, 3);
    EXPECT_EQ(r->demandes_minimiser.size(), 3u);
    EXPECT_EQ(r->demandes_minimiser.front(), 150ms + 400ms);

    r = std::make_shared<Releve>();
    r->erreur_plein_ecran = true;
    r->minimise_apres = 1;
    jouer(r);
    EXPECT_EQ(r->questions_plein_ecran, 1);
    EXPECT_EQ(r->demandes_minimiser.size(), 1u);
}

TEST(FenetresDifferees, DetruireApresLeDelaiEtQuitter)
{
    std::vector<std::string> ordre;
    fil_detruire_fenetre(
        [&]() -> std::expected<void, std::string> {
            ordre.push_back("détruite");
            return std::unexpected(std::string("fenêtre déjà partie"));
        },
        DELAI_FERMETURE_QUESTION, [&](std::chrono::milliseconds d) { ordre.push_back(std::to_string(d.count())); });
    EXPECT_EQ(ordre, (std::vector<std::string>{"30", "détruite"}));
    EXPECT_EQ(DELAI_FERMETURE_CONTROLE, 2s);
    int quitte = 0;
    fil_quitter([&] { ++quitte; });
    EXPECT_EQ(quitte, 1);
}

namespace {

struct FausseVeille : VeilleGraceMusique, AccesGraceMusique {
    std::optional<HorlogeGrace::time_point> echeance_;
    std::uint32_t flux = 0;
    bool fil_actif = true;
    int appliquee = 0;
    bool sous_le_verrou = false;
    void sous_verrou(const std::function<void(AccesGraceMusique&)>& f) override
    {
        sous_le_verrou = true;
        f(*this);
        sous_le_verrou = false;
    }
    std::optional<HorlogeGrace::time_point> echeance() const override { return echeance_; }
    std::uint32_t flux_musique() const override { return flux; }
    void finir_grace() override
    {
        echeance_.reset();
        fil_actif = false;
    }
    void appliquer_musique() override
    {
        EXPECT_TRUE(sous_le_verrou);
        ++appliquee;
    }
};

} // namespace

TEST(GraceMusique, DormJusquALEcheanceSansTenirLeVerrou)
{
    HorlogeGrace::time_point t0{};
    auto v = std::make_shared<FausseVeille>();
    v->echeance_ = t0 + 30s;
    auto maintenant = t0;
    std::vector<HorlogeGrace::time_point> sommes;
    fil_delai_grace_musique(
        v, [&] { return maintenant; },
        [&](HorlogeGrace::time_point t) {
            EXPECT_FALSE(v->sous_le_verrou);
            sommes.push_back(t);
            // The deadline moves once while asleep (a stream ended again).
            if (sommes.size() == 1) {
                maintenant = t;
                v->echeance_ = t0 + 45s;
            } else {
                maintenant = t;
            }
        });
    EXPECT_EQ(sommes, (std::vector<HorlogeGrace::time_point>{t0 + 30s, t0 + 45s}));
    EXPECT_EQ(v->appliquee, 1);
    EXPECT_FALSE(v->fil_actif);
    EXPECT_EQ(v->echeance_, std::nullopt);

    // A stream in progress again, or no deadline: ends at once.
    for (int cas = 0; cas < 2; ++cas) {
        auto w = std::make_shared<FausseVeille>();
        if (cas == 0) {
            w->echeance_ = t0 + 30s;
            w->flux = 1;
        }
        fil_delai_grace_musique(w, [&] { return t0; }, [](auto) { FAIL() << "ne doit pas dormir"; });
        EXPECT_EQ(w->appliquee, 1);
        EXPECT_FALSE(w->fil_actif);
    }
}

namespace {

struct FausseBoucle : BoucleCrochets {
    std::atomic<int> tours{0};
    std::atomic<bool> arretee{false};
    std::chrono::seconds duree_demandee{0};
    Fin tourner(std::chrono::seconds duree) override
    {
        duree_demandee = duree;
        ++tours;
        if (arretee)
            return Fin::Autre;
        return Fin::SansSource;  // nothing attached yet
    }
    void arreter() override { arretee = true; }
};

} // namespace

TEST(BoucleCrochets, PublieeEtRelanceeSansSource)
{
    EnvironnementIsole env;
    auto boucle = std::make_shared<FausseBoucle>();
    std::stop_source arret;
    const auto lance = std::chrono::steady_clock::now();
    std::thread t([&] { fil_boucle_crochets([&] { return boucle; }, arret.get_token()); });
    auto attendue = attendre_boucle_crochets(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(attendue) << attendue.error();
    auto publiee = *attendue;
    EXPECT_EQ(publiee, boucle);
    // Without sources the loop is run again, every 200 ms at most: however late a busy machine
    // runs the thread, a second run comes, and never more runs than 200 ms spans allow.
    const auto limite = std::chrono::steady_clock::now() + 60s;
    while (boucle->tours.load() < 3 && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(20ms);
    arret.request_stop();
    t.join();
    const auto ecoule = std::chrono::steady_clock::now() - lance;
    EXPECT_GE(boucle->tours.load(), 3);
    EXPECT_LE(boucle->tours.load(), 1 + ecoule / 200ms);
    EXPECT_EQ(boucle->duree_demandee, std::chrono::seconds(1000000000));
    EXPECT_EQ(boucle_crochets_publiee(), nullptr);
    // A caller that took the loop still holds it after the thread let go.
    boucle.reset();
    EXPECT_EQ(publiee->tourner(std::chrono::seconds(1)), BoucleCrochets::Fin::Autre);

    // Nobody published a loop: the wait ends at its limit, says so and gives the reason.
    std::filesystem::create_directories(env.donnees() / "zizuze");
    zizuze::test::ecrire_fichier(env.donnees() / "zizuze/diagnostic", "");
    auto debut = std::chrono::steady_clock::now();
    auto manquante = attendre_boucle_crochets(debut + 300ms);
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 300ms);
    ASSERT_FALSE(manquante);
    EXPECT_EQ(manquante.error(), "boucle des crochets pas prête à temps");
    std::string journal = zizuze::test::lire_fichier(env.donnees() / "zizuze" / NOM_JOURNAL_DIAGNOSTIC);
    EXPECT_NE(journal.find("] X11 : boucle des crochets d'entrée indisponible\n"), std::string::npos) << journal;
}

TEST(BoucleCrochets, UnDepartSansBoucleEstRetenteEtLibereLAttente)
{
    EnvironnementIsole env;
    std::filesystem::create_directories(env.donnees() / "zizuze");
    zizuze::test::ecrire_fichier(env.donnees() / "zizuze/diagnostic", "");
    // A first start held back, then failing: the waiter hears it at once, not at its limit.
    std::promise<void> lacher;
    auto lache = lacher.get_future().share();
    lancer_fil_boucle_crochets([lache]() -> std::shared_ptr<BoucleCrochets> {
        lache.wait();
        return nullptr;
    });
    // Still running: a second start is not made.
    lancer_fil_boucle_crochets([]() -> std::shared_ptr<BoucleCrochets> {
        ADD_FAILURE() << "deuxième fil lancé";
        return nullptr;
    });
    EXPECT_FALSE(attendre_boucle_crochets(std::chrono::steady_clock::now() + 200ms));
    auto debut = std::chrono::steady_clock::now();
    std::thread t([&] {
        std::this_thread::sleep_for(100ms);
        lacher.set_value();
    });
    auto echec = attendre_boucle_crochets(debut + 30s);
    t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 10s);
    ASSERT_FALSE(echec);
    EXPECT_EQ(echec.error(), "affichage injoignable pour les crochets");
    // The failed start does not stand for the process: the next one builds its loop.
    auto boucle = std::make_shared<FausseBoucle>();
    lancer_fil_boucle_crochets([boucle]() -> std::shared_ptr<BoucleCrochets> { return boucle; });
    auto obtenue = attendre_boucle_crochets(std::chrono::steady_clock::now() + 30s);
    ASSERT_TRUE(obtenue) << obtenue.error();
    EXPECT_EQ(*obtenue, boucle);
}
