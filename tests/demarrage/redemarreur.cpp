// The running program at the moment an update restarts it: an application on the headless
// backend whose update context is the program's own (maj::contexte_de, with the program's
// restart), the installed program being the one ZIZUZE_ESSAI_REDEMARRAGE names. It asks the
// update's restart, whose exec replaces this process by that program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "cadre/essai.hpp"
#include "maj/contexte.hpp"
#include "maj/installation.hpp"

using namespace zizuze;

int main()
{
    const char* cible = std::getenv("ZIZUZE_ESSAI_REDEMARRAGE");
    if (!cible || *cible != '/') {
        std::fprintf(stderr, "ZIZUZE_ESSAI_REDEMARRAGE : le programme à relancer (chemin absolu)\n");
        return 2;
    }
    const std::filesystem::path programme(cible);
    std::optional<test::AppliEssai> essai;
    essai.emplace();
    auto c = maj::contexte_de(essai->appli());
    c.dossier_installe = programme.parent_path();
    c.executable = programme.filename().string();
    maj::maj_lancer_redemarrage(c, false);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::fprintf(stderr, "redémarrage non fait : %s\n", cible);
    return 1;
}
