// The plug-ins: single instance, window state, start at login, opener, notifications,
// update settings.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cadre/plugins/demarrage_auto.hpp"
#include "cadre/plugins/etat_fenetres.hpp"
#include "cadre/plugins/instance_unique.hpp"
#include "configuration/configuration.hpp"
#include "plateforme/lancement.hpp"
#include "essai.hpp"

using namespace zizuze;
using cadre::ReponseIpc;
using test::AppliEssai;

TEST(PluginInstanceUnique, LaSecondeInstanceRemetSesArgumentsEtSArrete)
{
    test::EnvironnementIsole env;
    auto prise = env.temporaire() / "instance.sock";
    std::promise<std::pair<std::vector<std::string>, std::string>> recu;
    std::optional<std::chrono::steady_clock::time_point> lance;
    test::ReglagesEssai r;
    r.constructeur = [&](cadre::Constructeur& c) {
        c.plugin(std::make_unique<cadre::PluginInstanceUnique>(
            [&](cadre::Application& a, std::vector<std::string> args, std::string dossier, auto lancement) {
                EXPECT_TRUE(a.est_fil_principal());
                lance = lancement;
                recu.set_value({std::move(args), std::move(dossier)});
            },
            prise));
    };
    AppliEssai premiere(std::move(r));

    bool fin = false;
    cadre::Constructeur seconde(std::make_unique<cadre::MoteurSansTete>());
    seconde.plugin(std::make_unique<cadre::PluginInstanceUnique>(nullptr, prise, [&] { fin = true; }));
    auto a = seconde.construire({});
    EXPECT_FALSE(a);
    EXPECT_TRUE(fin);
    auto futur = recu.get_future();
    ASSERT_EQ(futur.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [args, dossier] = futur.get();
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(std::filesystem::path(args[0]).filename(), std::filesystem::read_symlink("/proc/self/exe").filename())
        << "the program path comes first";
    EXPECT_EQ(dossier, std::filesystem::current_path().string());
    // The later launch's own start, not the instant its hand-over arrived.
    EXPECT_EQ(lance, plateforme::lancement_du_processus());
    EXPECT_LT(*lance, std::chrono::steady_clock::now() - std::chrono::milliseconds(10));

    // Once the first one has ended, a new launch becomes the instance.
    premiere.finir();
    EXPECT_FALSE(std::filesystem::exists(prise));
    cadre::Constructeur troisieme(std::make_unique<cadre::MoteurSansTete>());
    troisieme.plugin(std::make_unique<cadre::PluginInstanceUnique>(nullptr, prise, [] { FAIL(); }));
    EXPECT_TRUE(troisieme.construire({}));
}

TEST(PluginInstanceUnique, UnePriseLaisseeParUnProcessusTermineEstReprise)
{
    test::EnvironnementIsole env;
    auto prise = env.temporaire() / "vieille.sock";
    std::ofstream(prise) << "";
    cadre::Constructeur c(std::make_unique<cadre::MoteurSansTete>());
    c.plugin(std::make_unique<cadre::PluginInstanceUnique>(nullptr, prise, [] { FAIL(); }));
    auto a = c.construire({});
    ASSERT_TRUE(a) << a.error();
    for (auto* p : a->plugins())
        p->sortie(*a);
}

// File names need not be UTF-8 (a Latin-1 "é" is the single byte E9): the first instance
// gets the second launch's arguments and folder byte for byte.
TEST(PluginInstanceUnique, ArgumentsEtDossierRemisOctetPourOctet)
{
    test::EnvironnementIsole env;
    auto prise = env.temporaire() / "octets.sock";
    std::promise<std::pair<std::vector<std::string>, std::string>> recu;
    test::ReglagesEssai r;
    r.constructeur = [&](cadre::Constructeur& c) {
        c.plugin(std::make_unique<cadre::PluginInstanceUnique>(
            [&](cadre::Application&, std::vector<std::string> args, std::string dossier, auto) {
                recu.set_value({std::move(args), std::move(dossier)});
            },
            prise));
    };
    AppliEssai premiere(std::move(r));

    const std::vector<std::string> arguments = {"/usr/bin/brenza-desktop", "caf\xE9.pdf", "--groupe=pdf",
                                                "d\xC3\xA9j\xC3\xA0 vu.txt", std::string("a\0b", 3), ""};
    const std::string dossier = "/home/l\xE9on/t\xE9l\xE9" "chargements";
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un adr{};
    adr.sun_family = AF_UNIX;
    std::strncpy(adr.sun_path, prise.c_str(), sizeof adr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&adr), sizeof adr), 0) << std::strerror(errno);
    std::string m = cadre::message_seconde_instance(arguments, dossier);
    ASSERT_EQ(::send(fd, m.data(), m.size(), MSG_NOSIGNAL), static_cast<ssize_t>(m.size()));
    ::close(fd);

    auto futur = recu.get_future();
    ASSERT_EQ(futur.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [args, depuis] = futur.get();
    EXPECT_EQ(args, arguments);
    EXPECT_EQ(depuis, dossier);
}

// The start a hand-over gives: kept when it is past, the arrival when it is missing, not a
// number or still to come.
TEST(PluginInstanceUnique, LInstantDuLancementNeDepassePasLArrivee)
{
    test::EnvironnementIsole env;
    auto prise = env.temporaire() / "instant.sock";
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::chrono::steady_clock::time_point> lance;
    test::ReglagesEssai r;
    r.constructeur = [&](cadre::Constructeur& c) {
        c.plugin(std::make_unique<cadre::PluginInstanceUnique>(
            [&](cadre::Application&, std::vector<std::string>, std::string, auto lancement) {
                std::lock_guard g(m);
                lance = lancement;
                cv.notify_all();
            },
            prise));
    };
    AppliEssai premiere(std::move(r));
    using namespace std::chrono;
    auto ns = [](steady_clock::time_point t) { return duration_cast<nanoseconds>(t.time_since_epoch()).count(); };
    const auto passe = steady_clock::now() - seconds(5);
    struct Cas {
        const char* nom;
        nlohmann::json lance; // null: left out
        bool garde;
    };
    for (const Cas& c : {Cas{"passé", ns(passe), true}, Cas{"absent", nullptr, false},
                         Cas{"à venir", ns(steady_clock::now() + hours(1)), false}, Cas{"texte", "123", false}}) {
        SCOPED_TRACE(c.nom);
        {
            std::lock_guard g(m);
            lance.reset();
        }
        auto message = nlohmann::json::parse(cadre::message_seconde_instance({"p", "a.zip"}, "/"));
        if (!c.lance.is_null())
            message["lance"] = c.lance;
        const auto avant = steady_clock::now();
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un adr{};
        adr.sun_family = AF_UNIX;
        std::strncpy(adr.sun_path, prise.c_str(), sizeof adr.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&adr), sizeof adr), 0) << std::strerror(errno);
        const std::string texte = message.dump();
        ASSERT_EQ(::send(fd, texte.data(), texte.size(), MSG_NOSIGNAL), static_cast<ssize_t>(texte.size()));
        ::close(fd);
        std::unique_lock g(m);
        ASSERT_TRUE(cv.wait_for(g, seconds(10), [&] { return lance.has_value(); }));
        if (c.garde) {
            EXPECT_EQ(ns(*lance), ns(passe));
        } else {
            EXPECT_GE(*lance, avant);
            EXPECT_LE(*lance, steady_clock::now());
        }
    }
}

// Launches at the same moment: exactly one becomes the instance, and it receives the
// hand-over of every other one. Several rounds, each on a fresh socket path.
TEST(PluginInstanceUnique, LancementsSimultanesUneSeuleInstance)
{
    test::EnvironnementIsole env;
    constexpr int LANCEMENTS = 8;
    for (int tour = 0; tour < 15; ++tour) {
        auto prise = env.temporaire() / ("simultane-" + std::to_string(tour) + ".sock");
        std::atomic<int> passes{0};
        std::atomic<int> recus{0};
        std::barrier depart(LANCEMENTS);
        std::vector<std::optional<cadre::Application>> premieres(LANCEMENTS);
        std::vector<std::thread> fils;
        for (int i = 0; i < LANCEMENTS; ++i)
            fils.emplace_back([&, i] {
                cadre::Constructeur c(std::make_unique<cadre::MoteurSansTete>());
                c.plugin(std::make_unique<cadre::PluginInstanceUnique>(
                    [&](cadre::Application& a, std::vector<std::string>, std::string, auto) {
                        if (++recus == LANCEMENTS - 1)
                            a.quitter(0);
                    },
                    prise, [&] { ++passes; }));
                depart.arrive_and_wait();
                if (auto a = c.construire({}))
                    premieres[i] = std::move(*a);
            });
        for (auto& f : fils)
            f.join();
        int instances = 0;
        for (auto& a : premieres)
            instances += a.has_value();
        EXPECT_EQ(instances, 1) << "tour " << tour;
        EXPECT_EQ(passes, LANCEMENTS - instances) << "tour " << tour;
        for (auto& a : premieres) {
            if (!a)
                continue;
            // The loop ends once every hand-over has arrived (or after a while when some never do).
            std::atomic<bool> fini{false};
            std::thread garde([&] {
                for (int i = 0; i < 100 && !fini; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!fini)
                    a->quitter(1);
            });
            int code = a->executer([](cadre::Application&, cadre::EvenementExecution&) {});
            fini = true;
            garde.join();
            if (instances == 1) {
                EXPECT_EQ(code, 0) << "tour " << tour << " : " << recus << " remises reçues";
            }
        }
        if (instances != 1)
            break;
    }
}

TEST(PluginEtatFenetres, TailleEtPlaceRetrouveesSaufPourLesFenetresExclues)
{
    test::EnvironnementIsole env;
    auto fichier = env.donnees() / "com.brenza.desktop" / ".window-state.json";
    auto reglages = [&] {
        test::ReglagesEssai r;
        r.constructeur = [&](cadre::Constructeur& c) {
            c.plugin(
                std::make_unique<cadre::PluginEtatFenetres>(std::vector<std::string>{"vitre", "question"}, fichier));
        };
        return r;
    };
    {
        AppliEssai essai(reglages());
        for (const char* label : {"pdf-1", "question"}) {
            auto f = essai.fenetre(label);
            (void)f.appliquer(cadre::op::Redimensionner{{1000, 700}});
            (void)f.appliquer(cadre::op::Deplacer{{40, 50}});
            (void)f.appliquer(cadre::op::Maximiser{});
        }
        EXPECT_TRUE(essai.moteur().demander_fermeture("pdf-1").get());
        ASSERT_TRUE(std::filesystem::exists(fichier));
        EXPECT_EQ(std::filesystem::status(fichier).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    AppliEssai essai(reglages());
    essai.fenetre("pdf-1");
    essai.fenetre("question");
    auto pdf = essai.moteur().fenetre("pdf-1")->etat;
    EXPECT_EQ(pdf.taille, (cadre::Taille{1000, 700}));
    EXPECT_EQ(pdf.position, (cadre::Position{40, 50}));
    EXPECT_TRUE(pdf.maximisee);
    auto question = essai.moteur().fenetre("question")->etat;
    EXPECT_EQ(question.taille, (cadre::Taille{800, 600}));
    EXPECT_FALSE(question.maximisee);
}

// Two windows saved at one place (a note closed there, another dragged onto it): the first
// built gets the place, the second stays where its opener put it.
TEST(PluginEtatFenetres, UnePlaceDejaPriseNEstPasRendue)
{
    test::EnvironnementIsole env;
    auto fichier = env.donnees() / "com.brenza.desktop" / ".window-state.json";
    test::ecrire_fichier(fichier, R"({"note-a":{"x":100,"y":120,"largeur":300,"hauteur":330},)"
                                  R"("note-b":{"x":100,"y":120,"largeur":300,"hauteur":330},)"
                                  R"("note-c":{"x":101,"y":119,"largeur":300,"hauteur":330}})");
    test::ReglagesEssai r;
    r.constructeur = [&](cadre::Constructeur& c) {
        c.plugin(std::make_unique<cadre::PluginEtatFenetres>(std::vector<std::string>{}, fichier));
    };
    AppliEssai essai(std::move(r));
    essai.fenetre("note-a");
    essai.fenetre("note-b");
    essai.fenetre("note-c");
    EXPECT_EQ(essai.moteur().fenetre("note-a")->etat.position, (cadre::Position{100, 120}));
    EXPECT_NE(essai.moteur().fenetre("note-b")->etat.position, (cadre::Position{100, 120}));
    EXPECT_NE(essai.moteur().fenetre("note-c")->etat.position, (cadre::Position{101, 119}));
    auto* plugin = essai.appli().plugin<cadre::PluginEtatFenetres>();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->place_retenue(essai.appli(), "note-a"), (cadre::Position{100, 120})) << "its own place";
    EXPECT_EQ(plugin->place_retenue(essai.appli(), "note-b"), std::nullopt);
    EXPECT_EQ(plugin->place_retenue(essai.appli(), "inconnue"), std::nullopt);
}

TEST(PluginDemarrageAuto, EntreeXdgAvecLArgumentDeDemarrage)
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.plugin(std::make_unique<cadre::PluginDemarrageAuto>(std::vector<std::string>{"--demarrage-auto"}));
    };
    AppliEssai essai(std::move(r));
    auto* p = essai.appli().plugin<cadre::PluginDemarrageAuto>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->est_actif(), false);
    ASSERT_TRUE(p->activer());
    EXPECT_EQ(p->est_actif(), true);
    auto fichier = essai.env().config() / "autostart" / ".desktop";
    auto chemin = p->fichier();
    ASSERT_TRUE(chemin);
    std::ifstream f(*chemin);
    std::string texte((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(texte.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(texte.find(" --demarrage-auto\n"), std::string::npos) << texte;
    ASSERT_TRUE(p->desactiver());
    EXPECT_EQ(p->est_actif(), false);

    EXPECT_EQ(cadre::ligne_exec({"/opt/z/brenza-desktop", "--demarrage-auto"}), "/opt/z/brenza-desktop --demarrage-auto");
    EXPECT_EQ(cadre::ligne_exec({"/home/a b/z", "50%"}), R"("/home/a b/z" "50%%")");
    EXPECT_EQ(cadre::ligne_exec({"/x/$HOME\"q"}), R"("/x/\\$HOME\\"q")");

    // After an update replaced the program, the entry names the file now at its path.
    test::ecrire_fichier(essai.env().config() / "brenza", "");
    const std::string remplace = (essai.env().config() / "brenza").string();
    const std::string absent = (essai.env().config() / "absent").string();
    EXPECT_EQ(cadre::programme_en_place(remplace + " (deleted)"), remplace);
    EXPECT_EQ(cadre::programme_en_place(absent + " (deleted)"), absent + " (deleted)");
    EXPECT_EQ(cadre::programme_en_place(remplace), remplace);
    // The program proper is started through its launcher, when one stands beside it.
    const std::string propre = (essai.env().config() / "brenza-programme").string();
    const std::string seul = (essai.env().config() / "autre-programme").string();
    EXPECT_EQ(cadre::programme_en_place(propre), remplace);
    EXPECT_EQ(cadre::programme_en_place(propre + " (deleted)"), propre + " (deleted)");
    EXPECT_EQ(cadre::programme_en_place(seul), seul);
}

TEST(PluginOuvreur, OpenUrlSelonLesAdressesDeLaCapacite)
{
    AppliEssai essai;
    essai.fenetre("main");
    essai.fenetre("archives-1", true);
    essai.fenetre("controle-1");
    struct Cas {
        const char* fenetre;
        bool propre;
        const char* url;
        bool ouvert;
    } cas[] = {
        {"main", false, "https://exemple.org/a", true},  {"main", false, "mailto:a@b.c", true},
        {"main", false, "http://exemple.org/", false},    {"main", false, "tel:+33100", false},
        {"archives-1", true, "mailto:a@b.c", true},       {"controle-1", false, "mailto:a@b.c", false},
        {"controle-1", false, "https://exemple.org", true}, {"main", true, "https://exemple.org", false},
    };
    std::vector<std::string> attendues;
    for (const auto& c : cas) {
        auto r = essai.appeler(c.fenetre, "plugin:opener|open_url", nlohmann::json{{"url", c.url}},
                               c.propre ? AppliEssai::propre() : AppliEssai::site());
        EXPECT_EQ(r.sorte == ReponseIpc::Sorte::valeur, c.ouvert) << c.fenetre << " " << c.url << " " << r.erreur;
        if (c.ouvert)
            attendues.push_back(c.url);
    }
    EXPECT_EQ(essai.moteur().ouvertures(), attendues);
}

TEST(PluginOuvreur, RevealSelectionneLeFichier)
{
    AppliEssai essai;
    essai.fenetre("main");
    auto r = essai.appeler("main", "plugin:opener|reveal_item_in_dir", nlohmann::json{{"path", "/tmp/x/a.pdf"}});
    EXPECT_EQ(r.sorte, ReponseIpc::Sorte::valeur) << r.erreur;
    auto relatif = essai.appeler("main", "plugin:opener|reveal_item_in_dir", nlohmann::json{{"path", "x/a.pdf"}});
    EXPECT_EQ(relatif.erreur, "chemin absolu attendu");
    EXPECT_EQ(essai.moteur().revelations(), std::vector<std::string>{"/tmp/x/a.pdf"});
    EXPECT_TRUE(essai.moteur().ouvertures().empty());
}

TEST(PluginNotification, NotifyMontreLaNotification)
{
    AppliEssai essai;
    essai.fenetre("main");
    auto r = essai.appeler("main", "plugin:notification|notify",
                           nlohmann::json{{"options", {{"title", "Message"}, {"body", "Bonjour"}}}});
    EXPECT_EQ(r.sorte, ReponseIpc::Sorte::valeur) << r.erreur;
    ASSERT_EQ(essai.moteur().notifications().size(), 1u);
    EXPECT_EQ(essai.moteur().notifications()[0].titre, "Message");
    EXPECT_EQ(essai.appeler("main", "plugin:notification|is_permission_granted", nlohmann::json::object()).valeur, true);
    EXPECT_EQ(essai.appeler("main", "plugin:window|set_fullscreen", nlohmann::json{{"value", true}}).sorte,
              ReponseIpc::Sorte::erreur);
    essai.fenetre("image-1");
    EXPECT_EQ(essai.appeler("image-1", "plugin:window|set_fullscreen", nlohmann::json{{"value", true}}).sorte,
              ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(essai.moteur().fenetre("image-1")->etat.plein_ecran);
}

TEST(PluginMiseAJour, AdresseDeVerificationPourCetteVersion)
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.plugin(std::make_unique<cadre::PluginMiseAJour>()); };
    AppliEssai essai(std::move(r));
    auto* p = essai.appli().plugin<cadre::PluginMiseAJour>();
    ASSERT_NE(p, nullptr);
    auto adresses = p->adresses_pour("darwin", "x86_64", "1.1.81");
    ASSERT_EQ(adresses.size(), 1u);
    EXPECT_TRUE(adresses[0].ends_with("/api/versions/bureau/darwin/x86_64/1.1.81")) << adresses[0];
    EXPECT_EQ(p->cle_publique().size(), 152u);
}
