#include "essai_page.hpp"

#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"

namespace zizuze::test {

std::expected<nlohmann::json, std::string> executer_essai_page(EnvironnementIsole& env, EssaiPage essai)
{
    std::promise<nlohmann::json> resultat;
    auto futur = resultat.get_future();
    std::once_flag une_fois;
    std::mutex m_appli;
    std::optional<cadre::Application> appli_vue;
    SiteLocal site(std::move(essai.pages), [&](const std::string& chemin, const std::string& corps) {
        if (chemin != "/resultat") {
            if (essai.autres)
                essai.autres(chemin, corps);
            return;
        }
        std::call_once(une_fois, [&] {
            resultat.set_value(nlohmann::json::parse(corps, nullptr, false));
            std::lock_guard l(m_appli);
            if (appli_vue)
                appli_vue->quitter(0);
        });
    });
    const std::string origine = site.origine();
    if (essai.brenza_url)
        env.definir("BRENZA_URL", origine + "/");

    cadre::Constructeur c(essai.moteur ? std::move(essai.moteur) : cadre::creer_moteur_gtk());
    if (essai.construire)
        essai.construire(c);
    c.preparation([&essai, origine](cadre::Application& a) -> std::expected<void, std::string> {
        if (essai.avant_fenetre)
            essai.avant_fenetre(a);
        cadre::OptionsFenetre o;
        o.label = essai.label;
        o.url = origine + "/";
        auto f = a.creer_fenetre(std::move(o));
        if (!f)
            return std::unexpected(f.error());
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, origine);
    if (!contexte)
        return std::unexpected(contexte.error());
    auto appli = c.construire(std::move(*contexte));
    if (!appli)
        return std::unexpected(appli.error());
    {
        std::lock_guard l(m_appli);
        appli_vue = *appli;
    }
    // A stuck page must not hang the suite.
    std::thread garde([&] {
        if (futur.wait_for(essai.delai) != std::future_status::ready)
            appli->quitter(3);
    });
    int code = appli->executer([&essai](cadre::Application& a, cadre::EvenementExecution& e) {
        if (essai.evenements)
            essai.evenements(a, e);
    });
    garde.join();
    {
        std::lock_guard l(m_appli);
        appli_vue.reset();
    }
    if (code != 0)
        return std::unexpected("la page n'a pas rendu ses résultats (code " + std::to_string(code) + ")");
    return futur.get();
}

} // namespace zizuze::test
