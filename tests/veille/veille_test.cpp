// Keeping the computer awake, against logind (python3-dbusmock's template, reached as the
// system bus, able to refuse on demand) and a stand-in screensaver, both on this test's
// private session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <gio/gio.h>

#include "../cadre/essai.hpp"
#include "coquille/dossiers_appli.hpp"
#include "demarrage/execution.hpp"
#include "veille/veille.hpp"

extern char** environ;

using namespace zizuze;
using namespace std::chrono_literals;

namespace {

bool attendre(const std::function<bool()>& condition, std::chrono::milliseconds delai = 10s)
{
    auto fin = std::chrono::steady_clock::now() + delai;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= fin)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

GDBusConnection* bus()
{
    static GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return c;
}

bool nom_present(const char* nom)
{
    GVariant* r = g_dbus_connection_call_sync(bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", nom),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!r)
        return false;
    gboolean present = false;
    g_variant_get(r, "(b)", &present);
    g_variant_unref(r);
    return present;
}

// Inhibitors that logind lists, -1 when it does not answer.
int inhibiteurs_logind()
{
    GVariant* r = g_dbus_connection_call_sync(bus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "ListInhibitors", nullptr,
                                              G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                              nullptr);
    if (!r)
        return -1;
    GVariant* liste = g_variant_get_child_value(r, 0);
    int n = static_cast<int>(g_variant_n_children(liste));
    for (int i = 0; i < n; ++i) {
        const char *quoi = nullptr, *qui = nullptr, *pourquoi = nullptr, *mode = nullptr;
        guint32 uid = 0, pid = 0;
        g_variant_get_child(liste, i, "(&s&s&s&suu)", &quoi, &qui, &pourquoi, &mode, &uid, &pid);
        EXPECT_STREQ(quoi, "sleep:idle");
        EXPECT_STREQ(mode, "block");
    }
    g_variant_unref(liste);
    g_variant_unref(r);
    return n;
}

struct CompteEcran {
    int actifs = -1;
    int appels = -1;
};

CompteEcran cookies_ecran()
{
    GVariant* r = g_dbus_connection_call_sync(bus(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                              "org.zizuze.Essai", "Compte", nullptr, G_VARIANT_TYPE("(uu)"),
                                              G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!r)
        return {};
    guint32 a = 0, b = 0;
    g_variant_get(r, "(uu)", &a, &b);
    g_variant_unref(r);
    return {static_cast<int>(a), static_cast<int>(b)};
}

pid_t lancer(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The mock writes every call it gets on its standard output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

// The two services, started once for the whole test program.
class Services : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(session, nullptr) << "à lancer sous dbus-run-session";
        // logind lives on the system bus: here it is the same private bus.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
        const char* logind = std::getenv("ZIZUZE_LOGIND_FAUX");
        ASSERT_NE(logind, nullptr);
        logind_ = lancer({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", logind});
        const char* ecran = std::getenv("ZIZUZE_ECRAN_FAUX");
        ASSERT_NE(ecran, nullptr);
        ecran_ = lancer({"/usr/bin/python3", ecran});
        ASSERT_GT(logind_, 0);
        ASSERT_GT(ecran_, 0);
        ASSERT_TRUE(attendre([] { return nom_present("org.freedesktop.login1"); }));
        ASSERT_TRUE(attendre([] { return nom_present("org.freedesktop.ScreenSaver"); }));
    }
    void TearDown() override
    {
        for (pid_t p : {logind_, ecran_}) {
            if (p <= 0)
                continue;
            kill(p, SIGTERM);
            int statut = 0;
            waitpid(p, &statut, 0);
        }
    }

private:
    pid_t logind_ = -1;
    pid_t ecran_ = -1;
};

const auto* const services = ::testing::AddGlobalTestEnvironment(new Services);

// A monotonic clock that moves only when the test says so.
class HorlogeEssai final : public veille::HorlogeVeille {
public:
    veille::Horloge::time_point maintenant() override
    {
        std::lock_guard l(m_);
        return t_;
    }
    void dormir_jusqua(veille::Horloge::time_point t) override
    {
        std::unique_lock l(m_);
        ++dormeurs_;
        cv_.notify_all();
        cv_.wait(l, [&] { return t_ >= t; });
        --dormeurs_;
    }
    void avancer(std::chrono::seconds d)
    {
        std::lock_guard l(m_);
        t_ += d;
        cv_.notify_all();
    }
    bool attendre_dormeur()
    {
        std::unique_lock l(m_);
        return cv_.wait_for(l, 10s, [&] { return dormeurs_ > 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    veille::Horloge::time_point t_{std::chrono::hours(1)};
    int dormeurs_ = 0;
};

cadre::ReponseIpc bloquer(test::AppliEssai& essai, const std::string& fenetre, const std::string& raison,
                          bool actif)
{
    return essai.appeler(fenetre, "veille_bloquer", nlohmann::json{{"raison", raison}, {"actif", actif}});
}

std::string reponse(const cadre::ReponseIpc& r)
{
    return r.sorte == cadre::ReponseIpc::Sorte::erreur ? "erreur : " + r.erreur : r.valeur.dump();
}

bool inhibiteurs(int logind, int ecran)
{
    return attendre([&] { return inhibiteurs_logind() == logind && cookies_ecran().actifs == ecran; });
}

// logind refuses its next `n` Inhibit calls.
bool logind_refuse(guint32 n)
{
    GVariant* r = g_dbus_connection_call_sync(bus(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.DBus.Mock", "RefuserInhibit", g_variant_new("(u)", n),
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!r)
        return false;
    g_variant_unref(r);
    return true;
}

// The diagnostic log, switched on for the test; `compter` counts a line's occurrences.
class Journal {
public:
    Journal()
    {
        auto dossier = coquille::dossier_appli();
        EXPECT_TRUE(dossier);
        if (!dossier)
            return;
        dossier_ = *dossier;
        test::ecrire_fichier(dossier_ / "diagnostic", "");
    }
    std::string texte() const
    {
        std::error_code ec;
        if (!std::filesystem::exists(dossier_ / coquille::NOM_JOURNAL_DIAGNOSTIC, ec))
            return {};
        return test::lire_fichier(dossier_ / coquille::NOM_JOURNAL_DIAGNOSTIC);
    }
    int compter(std::string_view motif) const
    {
        auto t = texte();
        int n = 0;
        for (auto p = t.find(motif); p != std::string::npos; p = t.find(motif, p + 1))
            ++n;
        return n;
    }

private:
    std::filesystem::path dossier_;
};

} // namespace

TEST(Veille, AppelTenuParDeuxFenetresJusquALaDerniere)
{
    test::AppliEssai essai;
    auto a = essai.fenetre("main");
    auto b = essai.fenetre("controle-1");
    const int appels_avant = cookies_ecran().appels;

    EXPECT_EQ(reponse(bloquer(essai, "main", "musique", true)), "erreur : raison inconnue : musique");
    EXPECT_EQ(reponse(bloquer(essai, "main", "Appel", true)), "erreur : raison inconnue : Appel");
    EXPECT_EQ(reponse(bloquer(essai, "main", "controle", false)), "false");
    ASSERT_TRUE(inhibiteurs(0, 0));

    EXPECT_EQ(reponse(bloquer(essai, "main", "appel", true)), "true");
    EXPECT_EQ(reponse(bloquer(essai, "main", "appel", true)), "true");
    EXPECT_EQ(reponse(bloquer(essai, "controle-1", "appel", true)), "true");
    EXPECT_EQ(reponse(bloquer(essai, "controle-1", "controle", true)), "true");
    // One inhibitor of each kind for the whole process.
    ASSERT_TRUE(inhibiteurs(1, 1)) << inhibiteurs_logind() << " " << cookies_ecran().actifs;
    EXPECT_EQ(cookies_ecran().appels, appels_avant + 1);
    EXPECT_TRUE(veille::veille_raison_active("appel"));

    // b lets "appel" go but still holds "controle".
    EXPECT_EQ(reponse(bloquer(essai, "controle-1", "appel", false)), "true");
    ASSERT_TRUE(a.detruire());
    EXPECT_TRUE(inhibiteurs(1, 1));
    EXPECT_FALSE(veille::veille_raison_active("appel"));
    EXPECT_TRUE(veille::veille_raison_active("controle"));

    // The last window goes without giving its reason back: logind sees its descriptor closed.
    ASSERT_TRUE(b.detruire());
    EXPECT_TRUE(inhibiteurs(0, 0)) << inhibiteurs_logind() << " " << cookies_ecran().actifs;
    EXPECT_FALSE(veille::veille_raison_active("controle"));
    auto etat = veille::veille_processus()->copie();
    EXPECT_TRUE(etat.fenetres_suivies.empty());

    // A window of the same label later is watched again.
    auto a2 = essai.fenetre("main");
    EXPECT_EQ(reponse(bloquer(essai, "main", "controle", true)), "true");
    EXPECT_TRUE(inhibiteurs(1, 1));
    // The application's exit gives everything back.
    cadre::EvenementExecution sortie;
    sortie.sorte = cadre::EvenementExecution::Sorte::sortie;
    demarrage::traiter_evenement_execution(essai.appli(), sortie);
    EXPECT_TRUE(inhibiteurs(0, 0));
    EXPECT_FALSE(veille::veille_raison_active("controle"));
}

TEST(Veille, MusiqueSansEcranEtDelaiDeGrace)
{
    auto horloge = std::make_shared<HorlogeEssai>();
    auto v = std::make_shared<veille::Veille>(veille::inhibiteurs_dbus(), horloge);
    v->musique_regler(true); // the default already: nothing happens
    EXPECT_TRUE(inhibiteurs(0, 0));

    v->musique_debut();
    v->musique_debut();
    EXPECT_EQ(v->musique_active(), 2u);
    // Music keeps the system awake and lets the display sleep.
    ASSERT_TRUE(inhibiteurs(1, 0));
    v->delai_grace_musique(false); // a stream that was never counted
    EXPECT_EQ(v->musique_active(), 2u);
    v->delai_grace_musique(true);
    v->delai_grace_musique(true);
    EXPECT_FALSE(v->raison_active("musique"));
    ASSERT_TRUE(horloge->attendre_dormeur());
    EXPECT_TRUE(v->copie().grace_en_cours);

    // A new stream 60 s later: held without a gap; the grace thread ends at its old deadline.
    horloge->avancer(60s);
    v->musique_debut();
    EXPECT_TRUE(inhibiteurs(1, 0));
    horloge->avancer(60s);
    EXPECT_TRUE(attendre([&] { return !v->copie().grace_en_cours; }));
    EXPECT_TRUE(v->copie().assertion_musique.has_value());
    EXPECT_TRUE(inhibiteurs(1, 0));

    v->delai_grace_musique(true);
    ASSERT_TRUE(horloge->attendre_dormeur());
    horloge->avancer(119s);
    ASSERT_TRUE(horloge->attendre_dormeur());
    EXPECT_TRUE(inhibiteurs(1, 0));
    horloge->avancer(1s);
    EXPECT_TRUE(inhibiteurs(0, 0));
    EXPECT_TRUE(attendre([&] { return !v->copie().grace_en_cours; }));

    // Switched off, streams are counted but hold nothing; switched on, held at once.
    v->musique_regler(false);
    v->musique_debut();
    EXPECT_EQ(v->musique_active(), 1u);
    EXPECT_FALSE(v->copie().assertion_musique.has_value());
    v->musique_regler(true);
    EXPECT_TRUE(inhibiteurs(1, 0));

    // Everything given back during a grace delay: released at once.
    v->delai_grace_musique(true);
    ASSERT_TRUE(horloge->attendre_dormeur());
    v->tout_rendre();
    EXPECT_TRUE(inhibiteurs(0, 0));
    horloge->avancer(120s);
    EXPECT_TRUE(attendre([&] { return !v->copie().grace_en_cours; }));
}

TEST(Veille, MusiqueEtAppelPartagentLInhibiteurSysteme)
{
    auto v = std::make_shared<veille::Veille>(veille::inhibiteurs_dbus(), std::make_shared<HorlogeEssai>());
    v->musique_debut();
    ASSERT_TRUE(inhibiteurs(1, 0));
    ASSERT_EQ(v->bloquer("appel", "appel", true, nullptr), true);
    // The call adds the display; the system stays on the one descriptor.
    ASSERT_TRUE(inhibiteurs(1, 1));
    ASSERT_EQ(v->bloquer("appel", "appel", false, nullptr), false);
    EXPECT_TRUE(inhibiteurs(1, 0));
    v->tout_rendre();
    EXPECT_TRUE(inhibiteurs(0, 0));
}

TEST(Veille, LogindRefuseUneFoisPuisAccepte)
{
    test::EnvironnementIsole env;
    Journal journal;
    auto v = std::make_shared<veille::Veille>(veille::inhibiteurs_dbus(), std::make_shared<HorlogeEssai>());

    // Music: a refusal holds nothing and says so; the next stream asks again and holds.
    ASSERT_TRUE(logind_refuse(1));
    v->musique_debut();
    EXPECT_FALSE(v->copie().assertion_musique.has_value());
    EXPECT_TRUE(inhibiteurs(0, 0));
    EXPECT_EQ(journal.compter("veille : blocage (musique) impossible : logind : "), 1) << journal.texte();
    EXPECT_EQ(journal.compter("inhibition refusée\n"), 2) << journal.texte(); // and the notice of the absence
    EXPECT_EQ(journal.compter("veille : ordinateur gardé éveillé (musique"), 0) << journal.texte();
    v->musique_debut();
    EXPECT_TRUE(v->copie().assertion_musique.has_value());
    EXPECT_TRUE(inhibiteurs(1, 0));
    EXPECT_EQ(journal.compter("veille : ordinateur gardé éveillé (musique écoutée par un téléphone)"), 1)
        << journal.texte();
    v->tout_rendre();
    EXPECT_TRUE(inhibiteurs(0, 0));

    // A call with logind refusing still holds the display; logind is asked again only once
    // nothing is held any more.
    ASSERT_TRUE(logind_refuse(1));
    EXPECT_EQ(v->bloquer("main", "appel", true, nullptr), true);
    auto a = v->copie().assertion_appel;
    ASSERT_TRUE(a.has_value());
    EXPECT_FALSE(a->systeme);
    EXPECT_TRUE(a->ecran);
    EXPECT_TRUE(inhibiteurs(0, 1));
    EXPECT_EQ(v->bloquer("main", "appel", false, nullptr), false);
    EXPECT_TRUE(inhibiteurs(0, 0));
    EXPECT_EQ(v->bloquer("main", "appel", true, nullptr), true);
    EXPECT_TRUE(inhibiteurs(1, 1));
    v->tout_rendre();
    EXPECT_TRUE(inhibiteurs(0, 0));
}

namespace {

// Services that are not there.
class SansService final : public veille::Inhibiteurs {
public:
    std::expected<void, std::string> prendre(veille::Inhibiteur, std::string_view) override
    {
        ++demandes;
        if (revenus)
            return {};
        return std::unexpected("service absent");
    }
    void rendre(veille::Inhibiteur) override { ++rendus; }
    int demandes = 0;
    int rendus = 0;
    bool revenus = false;
};

} // namespace

TEST(Veille, ServiceAbsentSignaleUneFoisSansGener)
{
    test::EnvironnementIsole env;
    auto dossier = coquille::dossier_appli();
    ASSERT_TRUE(dossier);
    test::ecrire_fichier(*dossier / "diagnostic", "");
    auto sans = std::make_shared<SansService>();
    veille::Veille v(sans, std::make_shared<HorlogeEssai>());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v.bloquer("main", "appel", true, nullptr), true);
        EXPECT_TRUE(v.raison_active("appel"));
        EXPECT_EQ(v.bloquer("main", "appel", false, nullptr), false);
    }
    EXPECT_GT(sans->demandes, 0);
    EXPECT_EQ(sans->rendus, 0);
    auto journal = test::lire_fichier(*dossier / coquille::NOM_JOURNAL_DIAGNOSTIC);
    auto compter = [&](std::string_view motif) {
        int n = 0;
        for (auto p = journal.find(motif); p != std::string::npos; p = journal.find(motif, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(compter("veille : logind indisponible : service absent"), 1) << journal;
    EXPECT_EQ(compter("veille : économiseur d'écran indisponible : service absent"), 1) << journal;
    // Nothing was held: never said to be, each request asked again.
    EXPECT_EQ(compter("veille : ordinateur gardé éveillé (appel ou prise en main)"), 0) << journal;
    EXPECT_EQ(compter("veille : blocage impossible : logind : service absent ; économiseur d'écran : service absent"),
              3)
        << journal;
    EXPECT_EQ(sans->demandes, 6);
    EXPECT_FALSE(v.copie().assertion_appel.has_value());

    // The services come back: the next request holds them, and the end gives them back.
    sans->revenus = true;
    EXPECT_EQ(v.bloquer("main", "appel", true, nullptr), true);
    EXPECT_TRUE(v.copie().assertion_appel.has_value());
    EXPECT_EQ(v.bloquer("main", "appel", false, nullptr), false);
    EXPECT_EQ(sans->rendus, 2);
    journal = test::lire_fichier(*dossier / coquille::NOM_JOURNAL_DIAGNOSTIC);
    EXPECT_EQ(compter("veille : ordinateur gardé éveillé (appel ou prise en main)"), 1) << journal;
    EXPECT_EQ(compter("veille : ordinateur rendu à sa mise en veille habituelle"), 1) << journal;
}
