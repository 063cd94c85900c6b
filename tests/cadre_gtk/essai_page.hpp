// One page in a window of a real GTK application, run until the page posts its results.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/moteur.hpp"
#include "site_local.hpp"
#include "support/environnement.hpp"

namespace zizuze::test {

struct EssaiPage {
    std::map<std::string, std::string> pages; // served by a local site; "/" opens first
    std::string label = "main";               // the window that shows "/"
    std::chrono::seconds delai{120};           // the application quits with code 3 past it
    bool brenza_url = true;                   // BRENZA_URL points at the local site
    std::unique_ptr<cadre::Moteur> moteur;    // the real GTK engine when none is given
    // The application under test: its states, plugins, schemes and IPC handler.
    std::function<void(cadre::Constructeur&)> construire;
    // Run in the set-up before the window opens (a state bound to its label, say).
    std::function<void(cadre::Application&)> avant_fenetre;
    std::function<void(cadre::Application&, cadre::EvenementExecution&)> evenements;
    // The page's other POSTs (path, body), on the site's thread.
    SiteLocal::Reception autres;
};

// The JSON the page posted to "/resultat", or why none came (the application could not start,
// or the delay passed first).
std::expected<nlohmann::json, std::string> executer_essai_page(EnvironnementIsole& env, EssaiPage essai);

} // namespace zizuze::test
