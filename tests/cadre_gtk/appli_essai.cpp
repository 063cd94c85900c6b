// A small application on the GTK backend for the launch tests: single instance, one main
// window on the local root page. The folder $ZIZUZE_ESSAI_DOSSIER receives "fenetres.txt"
// (one line per window made), "pret" once the page has loaded, and "recu.json" with what
// a second launch handed over, every text as its byte values (the instance then quits with
// status 0).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "cadre/plugins/instance_unique.hpp"
#include "configuration/configuration.hpp"

using namespace zizuze;

int main()
{
    const char* d = std::getenv("ZIZUZE_ESSAI_DOSSIER");
    if (!d)
        return 2;
    std::string dossier = d;
    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.plugin(std::make_unique<cadre::PluginInstanceUnique>(
        [dossier](cadre::Application& a, std::vector<std::string> arguments, std::string depuis, auto) {
            // File names need not be UTF-8: each text is written as its byte values.
            auto octets = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
            nlohmann::json args = nlohmann::json::array();
            for (const auto& x : arguments)
                args.push_back(octets(x));
            std::ofstream(dossier + "/recu.json") << nlohmann::json{{"arguments", args}, {"dossier", octets(depuis)}}.dump();
            a.quitter(0);
        }));
    c.preparation([dossier](cadre::Application& a) -> std::expected<void, std::string> {
        std::ofstream(dossier + "/fenetres.txt", std::ios::app) << getpid() << '\n';
        cadre::OptionsFenetre o;
        o.label = "main";
        o.url = "index.html";
        o.page_propre = true;
        o.titre = "Zizuze";
        o.taille = cadre::Taille{800, 600};
        o.centree = true;
        o.chargement = [dossier](cadre::Chargement ch, const std::string&) {
            if (ch == cadre::Chargement::termine)
                std::ofstream(dossier + "/pret") << "pret\n";
        };
        auto f = a.creer_fenetre(std::move(o));
        if (!f)
            return std::unexpected(f.error());
        return {};
    });
    auto contexte = configuration::contexte_genere({});
    if (!contexte) {
        std::fprintf(stderr, "%s\n", contexte.error().c_str());
        return 1;
    }
    auto appli = c.construire(std::move(*contexte));
    if (!appli) {
        std::fprintf(stderr, "%s\n", appli.error().c_str());
        return 1;
    }
    return appli->executer([](cadre::Application&, cadre::EvenementExecution&) {});
}
