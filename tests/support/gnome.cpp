#include "support/gnome.hpp"

#include <chrono>

#include "support/lancement.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace zizuze::test {

std::optional<std::string> gnome_absent()
{
    for (const char* f : {"/usr/bin/mutter", "/usr/libexec/xdg-desktop-portal-gnome", "/usr/libexec/at-spi-bus-launcher"})
        if (!fs::exists(f))
            return std::string(f) + " absent : pas de bureau GNOME à lancer sur cette machine";
    return std::nullopt;
}

RunGnome lancer_sur_gnome(EnvironnementIsole& env, const std::string& scenario, int largeur, int hauteur)
{
    RunGnome r{std::nullopt, env.temporaire() / "reponses.jsonl", env.temporaire() / "scripts.jsonl", {}};
    const fs::path session = env.temporaire() / "gnome";
    env.definir("ZIZUZE_SANS_TETE_SCRIPTS", r.scripts.string());
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    env.definir("ZIZUZE_SANS_TETE_REPONSES", r.reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "dossier-choisi " + env.home().string() + "\n" + scenario);
    fs::create_directories(env.donnees() / "zizuze");
    ecrire_fichier(env.donnees() / "zizuze" / "diagnostic", "");

    const auto script = dossier_sources() / "tests" / "support" / "wayland" / "session_gnome.sh";
    Lancement appli({"/bin/bash", script.string(), session.string(),
                     std::to_string(largeur) + "x" + std::to_string(hauteur), programme_brenza().string()},
                    env.temporaire() / "programme.log");
    if (!appli.lance()) {
        r.diagnostic = "session GNOME non lancée";
        return r;
    }
    r.code = appli.fin(120s);
    if (!r.code)
        appli.arreter();
    r.diagnostic = appli.journal() + "\n--- journal ---\n";
    std::error_code ec;
    if (const auto j = env.donnees() / "zizuze" / "controle-diag.log"; fs::exists(j, ec))
        r.diagnostic += lire_fichier(j);
    for (const char* f : {"dialogue.log", "portail-gnome.log", "portail.log", "mutter.log"})
        if (fs::exists(session / f, ec)) {
            const auto texte = lire_fichier(session / f);
            r.diagnostic += std::string("\n--- ") + f + " ---\n" +
                            texte.substr(texte.size() - std::min<std::size_t>(texte.size(), 3000));
        }
    return r;
}

} // namespace zizuze::test
