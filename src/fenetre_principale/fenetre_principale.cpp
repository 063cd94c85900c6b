#include "fenetre_principale/fenetre_principale.hpp"

#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/interfaces.hpp"
#include "cadre/url.hpp"

namespace zizuze::fenetre_principale {

namespace {

std::mutex& verrou_crochets()
{
    static auto* const m = new std::mutex;
    return *m;
}

// Never destroyed, as every hook table.
Crochets& crochets()
{
    static auto* const c = new Crochets;
    return *c;
}

const cadre::InterfaceAttendue attendue{"fenetre_principale::Crochets"};

// A copy taken under the lock: a hook runs without it (it may build windows and wait).
Crochets crochets_copie()
{
    std::lock_guard g(verrou_crochets());
    return crochets();
}

// The path, query and fragment of an address ("https://h/a?b#c" gives "/a?b#c"; a host
// without a path gives "/"); "/" for text that is not an address.
std::string cible_de_l_adresse(std::string_view adresse)
{
    auto a = cadre::analyser_url(adresse);
    if (!a)
        return "/";
    std::string cible = a->chemin;
    // An address with a host and no path is at the root; "" would reload the page.
    if (cible.empty() && a->a_autorite)
        cible = "/";
    // Only a "?" before the fragment starts a query (an empty one counts too).
    if (adresse.substr(0, adresse.find('#')).find('?') != std::string_view::npos)
        cible += "?" + a->requete;
    if (adresse.find('#') != std::string_view::npos)
        cible += "#" + a->fragment;
    return cible;
}

} // namespace

void installer_crochets(Crochets c)
{
    cadre::interface_remise("fenetre_principale::Crochets",
                            {{"creer", static_cast<bool>(c.creer)}, {"creer_icone", static_cast<bool>(c.creer_icone)}});
    std::lock_guard g(verrou_crochets());
    crochets() = std::move(c);
}

std::expected<cadre::Fenetre, std::string> creer_principale(const cadre::Application& appli,
                                                            const std::string& adresse, bool visible)
{
    auto c = crochets_copie();
    if (!c.creer)
        return std::unexpected(std::string("fenêtre principale : aucune construction installée"));
    return c.creer(appli, adresse, visible);
}

std::expected<void, std::string> creer_icone_barre(const cadre::Application& appli)
{
    auto c = crochets_copie();
    if (!c.creer_icone)
        return std::unexpected(std::string("icône de la barre d'état : aucune construction installée"));
    return c.creer_icone(appli);
}

void signaler_fenetre_devant(const cadre::Fenetre& fenetre, bool devant)
{
    const char* v = devant ? "true" : "false";
    (void)fenetre.evaluer(fmt::format("window.__zizuzeFenetreDevant={};         "
                                      "window.dispatchEvent(new CustomEvent('zizuze:fenetre-devant',{{detail:{}}}));",
                                      v, v));
}

std::string script_aller(std::string_view cible)
{
    std::string litteral;
    try {
        litteral = nlohmann::json(std::string(cible)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        litteral = "\"/\"";
    }
    // Kept intact inside a script: the two line separators that JSON leaves raw.
    std::string sur;
    for (std::size_t i = 0; i < litteral.size(); ++i) {
        if (litteral.compare(i, 3, "\xE2\x80\xA8") == 0) {
            sur += "\\u2028";
            i += 2;
        } else if (litteral.compare(i, 3, "\xE2\x80\xA9") == 0) {
            sur += "\\u2029";
            i += 2;
        } else {
            sur += litteral[i];
        }
    }
    return fmt::format("(function(){{var c={};var e=new CustomEvent('zizuze:aller',{{cancelable:true,detail:c}});"
                       "if(window.dispatchEvent(e)){{window.location.assign(c);}}}})();",
                       sur);
}

void montrer_principale(const cadre::Application& appli)
{
    if (auto f = appli.fenetre(LABEL_PRINCIPALE)) {
        (void)f->montrer();
        (void)f->restaurer();
        (void)f->focus();
        return;
    }
    // Closed by a quit choice while documents stayed open: the icon and the window come back.
    if (auto c = crochets_copie(); c.rouvrir)
        (void)c.rouvrir(appli, std::nullopt);
}

void aller_dans_principale(const cadre::Application& appli, const std::string& adresse)
{
    std::string cible = cible_de_l_adresse(adresse);
    if (auto f = appli.fenetre(LABEL_PRINCIPALE)) {
        (void)f->evaluer(script_aller(cible));
        montrer_principale(appli);
        return;
    }
    // Closed by a quit choice: rebuilt on the site's page for the target.
    if (auto c = crochets_copie(); c.rouvrir && c.rouvrir(appli, std::move(cible)))
        return;
    montrer_principale(appli);
}

} // namespace zizuze::fenetre_principale
