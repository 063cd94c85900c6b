// Starts the local server on one shared folder for the benchmark script and prints, on one
// line, the port, the reading token, an adult profile ticket and the file identifier of
// each given file; runs until its standard input closes.
#include "coquille/texte.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/contexte.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/reglages.hpp"
#include "ecrans/table_identifiants.hpp"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

using namespace zizuze::ecrans;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage : serveur_partage <dossier partagé> <nom de fichier>...\n";
        return 2;
    }
    const std::filesystem::path dossier = argv[1];
    Ecrans ecrans;
    std::array<std::uint8_t, 32> cle{};
    cle.fill(1);
    std::string ligne;
    {
        auto g = verrouiller_ecrans(ecrans).value();
        charger_reglages_ecrans(*g);
        g->reglages.actif = true;
        g->reglages.depot = false;
        g->reglages.dossiers = {DossierEcrans{"Banc", dossier, true, false}};
        if (!completer_cles_ecrans(*g))
            return 1;
        g->cle_billets->ecrire(CleBillets{cle, 0});
        demarrer_serveur_ecrans(*g);
        if (!g->serveur) {
            std::cerr << "serveur non démarré : " << g->erreur.value_or("") << "\n";
            return 1;
        }
        const auto t = static_cast<std::int64_t>(std::time(nullptr));
        const auto p = zizuze::coquille::base64url_sans_bourrage(
            nlohmann::json{{"v", 1}, {"i", t}, {"x", t + 36000}, {"e", false}}.dump());
        const auto s = zizuze::coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(p)});
        ligne = std::to_string(g->serveur->port) + " " + g->reglages.jetonLecture + " pb1." + p + "." +
                zizuze::coquille::base64url_sans_bourrage(s);
        auto table = g->serveur->contexte->identifiants->verrouiller();
        for (int i = 2; i < argc; ++i) {
            std::string virtuel = "Banc/";
            virtuel.append(argv[i]);
            ligne.push_back(' ');
            ligne.append(table->identifiant_de(virtuel));
        }
    }
    std::cout << ligne << std::endl;
    std::string rien;
    while (std::getline(std::cin, rien)) {
    }
    return 0;
}
