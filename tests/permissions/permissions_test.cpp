// The permission commands as the main page calls them: granted on an X11 display that has
// XShm and XTest, refused without a display; the microphone follows the sound server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"
#include "permissions/permissions.hpp"

using namespace zizuze;
using namespace std::chrono_literals;

namespace {

std::string reponse(const cadre::ReponseIpc& r)
{
    if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
        return "erreur : " + r.erreur;
    if (r.sorte == cadre::ReponseIpc::Sorte::texte_json)
        return r.texte_json;
    return r.valeur.dump();
}

// Straight to the dispatcher (for commands that the manifest keeps from pages).
std::string aiguiller(test::AppliEssai& essai, const std::string& fenetre, const std::string& commande,
                      nlohmann::json corps)
{
    std::promise<cadre::ReponseIpc> p;
    auto f = p.get_future();
    cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { p.set_value(r); }), {}};
    appel.requete.commande = commande;
    appel.requete.fenetre = fenetre;
    appel.requete.corps = std::move(corps);
    EXPECT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
    return reponse(f.get());
}

std::string etat_attendu(const std::string& ecran)
{
    const std::string camera = permissions::camera_disponible() ? "autorise" : "refuse";
    return R"({"mac":true,"micro":"refuse","camera":")" + camera + R"(","ecran":")" + ecran +
           R"(","accessibilite":")" + ecran + R"("})";
}

} // namespace

TEST(Permissions, AccordeesSousX11RefuseesSansAffichage)
{
    test::AppliEssai essai;
    // No sound server here: the microphone is refused, never waited for.
    essai.env().definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    essai.fenetre("main");
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "à lancer sous Xvfb";
    EXPECT_TRUE(permissions::x11_capture_et_injection());
    EXPECT_FALSE(permissions::micro_disponible());

    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_etat", nlohmann::json::object())),
              etat_attendu("autorise"));
    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_demander", nlohmann::json{{"quoi", "ecran"}})), "\"autorise\"");
    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_demander", nlohmann::json{{"quoi", "micro"}})), "\"refuse\"");

    essai.env().definir("DISPLAY", std::nullopt);
    EXPECT_FALSE(permissions::x11_capture_et_injection());
    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_etat", nlohmann::json::object())),
              etat_attendu("refuse"));
    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_demander", nlohmann::json{{"quoi", "accessibilite"}})),
              "\"refuse\"");
}

TEST(Permissions, FenetreEtSorteVerifiees)
{
    test::AppliEssai essai;
    essai.fenetre("main");
    essai.fenetre("pdf-1");
    const std::string principale = "erreur : réservé à la fenêtre principale";
    const std::string inconnue = "erreur : autorisation inconnue";
    struct Cas {
        std::string fenetre, commande;
        nlohmann::json corps;
        std::string attendu;
    } cas[] = {
        {"pdf-1", "permissions_mac_etat", nlohmann::json::object(), principale},
        {"pdf-1", "permissions_mac_demander", {{"quoi", "micro"}}, principale},
        {"pdf-1", "permissions_mac_reglages", {{"quoi", "Micro"}}, principale},
        {"main", "permissions_mac_demander", {{"quoi", "Micro"}}, inconnue},
        {"main", "permissions_mac_reglages", {{"quoi", "tout"}}, inconnue},
        {"main", "permissions_windows_reglages", {{"quoi", "ecran"}}, inconnue},
        {"main", "permissions_windows_reglages", {{"quoi", "micro"}}, "erreur : réservé à Windows"},
        {"pdf-1", "permissions_windows_reglages", {{"quoi", "micro"}}, principale},
    };
    // The window label is the command's own check, behind the access check of pages.
    for (const auto& c : cas)
        EXPECT_EQ(aiguiller(essai, c.fenetre, c.commande, c.corps), c.attendu)
            << c.fenetre << " " << c.commande << " " << c.corps.dump();
    EXPECT_EQ(aiguiller(essai, "main", "permissions_windows_etat", nlohmann::json::object()),
              R"({"windows":false,"micro":"non_applicable","camera":"non_applicable","micros":-1})");
    EXPECT_EQ(aiguiller(essai, "pdf-1", "permissions_windows_etat", nlohmann::json::object()), principale);
}

TEST(Permissions, ReglagesDuBureau)
{
    // The program's threads may block signals and ignore SIGPIPE: the settings start clean.
    sigset_t terme, avant;
    sigemptyset(&terme);
    sigaddset(&terme, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terme, &avant);
    auto pipe_avant = std::signal(SIGPIPE, SIG_IGN);
    test::AppliEssai essai;
    essai.fenetre("main");
    // A desktop that we do not know: nothing to open.
    essai.env().definir("XDG_CURRENT_DESKTOP", "Inconnu");
    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_reglages", nlohmann::json{{"quoi", "micro"}})),
              "erreur : Réglages Système introuvable");

    // GNOME, with a settings program of our own on PATH that notes its arguments.
    auto dossier = essai.env().home() / "bin";
    std::filesystem::create_directories(dossier);
    auto trace = essai.env().home() / "reglages.txt";
    auto signaux = essai.env().home() / "signaux.txt";
    test::ecrire_fichier(dossier / "gnome-control-center",
                         "#!/bin/sh\ngrep -E '^Sig(Blk|Ign):' /proc/self/status > '" + signaux.string() +
                             "'\necho \"$@\" > '" + trace.string() + "'\n");
    ::chmod((dossier / "gnome-control-center").c_str(), 0755);
    essai.env().definir("PATH", dossier.string() + ":/usr/bin:/bin");
    essai.env().definir("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_reglages", nlohmann::json{{"quoi", "micro"}})), "null");
    auto fin = std::chrono::steady_clock::now() + 10s;
    std::error_code ec;
    while (std::filesystem::file_size(trace, ec) == 0 || ec) {
        if (std::chrono::steady_clock::now() >= fin)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(test::lire_fichier(trace), "microphone\n");
    // Nothing blocked or ignored that would keep it from being stopped, or a pipe from ending it.
    std::vector<std::string> retenus;
    std::istringstream lignes(test::lire_fichier(signaux));
    for (std::string ligne; std::getline(lignes, ligne);) {
        const auto masque = std::strtoull(ligne.c_str() + 7, nullptr, 16);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            if ((masque >> (sig - 1)) & 1)
                retenus.push_back(ligne.substr(0, 6) + " " + sigabbrev_np(sig));
    }
    EXPECT_EQ(retenus, std::vector<std::string>{}) << test::lire_fichier(signaux);

    // GNOME without its settings program.
    essai.env().definir("PATH", (essai.env().home() / "vide").string());
    EXPECT_EQ(reponse(essai.appeler("main", "permissions_mac_reglages", nlohmann::json{{"quoi", "camera"}})),
              "erreur : Réglages Système introuvable");    std::signal(SIGPIPE, pipe_avant);
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
}
