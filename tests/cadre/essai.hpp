// A small application on the headless backend, its loop on a thread of its own, for tests.
#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"
#include "cadre/sans_tete/moteur_sans_tete.hpp"
#include "support/environnement.hpp"

namespace zizuze::test {

inline constexpr const char* SITE_ESSAI = "https://127.0.0.1:8443";

struct ReglagesEssai {
    std::function<void(cadre::Constructeur&)> constructeur;
    std::function<void(cadre::Application&, cadre::EvenementExecution&)> execution;
    cadre::TablePages pages;
    bool etats_coquille = true; // PdfOuverts, Maj, DocumentsAPart
};

class AppliEssai {
public:
    explicit AppliEssai(ReglagesEssai r = {});
    ~AppliEssai();

    cadre::Application& appli() { return *appli_; }
    cadre::MoteurSansTete& moteur() { return *moteur_; }
    EnvironnementIsole& env() { return env_; }

    cadre::Fenetre fenetre(const std::string& label, bool page_propre = false);
    cadre::ReponseIpc appeler(const std::string& fenetre, const std::string& commande, coquille::CorpsIpc corps,
                              std::optional<cadre::OriginePage> origine = std::nullopt);
    // Ends the loop and answers the exit code.
    int finir(int code = 0);

    static cadre::OriginePage site(const std::string& chemin = "/");
    static cadre::OriginePage propre();

private:
    EnvironnementIsole env_;
    cadre::MoteurSansTete* moteur_ = nullptr;
    std::optional<cadre::Application> appli_;
    std::thread boucle_;
    std::future<int> code_;
    bool fini_ = false;
};

} // namespace zizuze::test
