#include "visionneuse/visionneuse.hpp"

#include "coquille/dossiers_appli.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/texte.hpp"
#include "documents/editeur.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zizuze::visionneuse {

namespace {

// The page's hook when it has one; otherwise the page closes its window itself.
constexpr const char* SCRIPT_FERMETURE =
    "(function(){if(typeof window.__pemFermer==='function'){window.__pemFermer();}"
    "else if(window.__ZIZUZE__){window.__ZIZUZE__.invoke('controle_fermer_fenetre');}})();";

std::expected<cadre::Fenetre, std::string> fenetre_visionneuse(const cadre::Extraction& x)
{
    if (!std::string_view(x.requete().fenetre).starts_with(PREFIXE_VISIONNEUSE))
        return std::unexpected("réservé aux fenêtres de prise en main");
    return x.fenetre();
}

void suivre(const cadre::Fenetre& fenetre)
{
    const cadre::Application appli = fenetre.appli();
    const std::string label = fenetre.label();
    fenetre.sur_evenement([appli, label](cadre::EvenementFenetre& e) {
        if (e.sorte != cadre::EvenementFenetre::Sorte::fermeture_demandee)
            return;
        e.empecher();
        auto f = appli.fenetre(label);
        if (!f)
            return;
        if (!f->evaluer(SCRIPT_FERMETURE)) {
            (void)f->detruire();
            return;
        }
        try {
            std::thread([f = *f] {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                (void)f.detruire();
            }).detach();
        } catch (const std::system_error&) {
            // Without the timer the page still closes its window itself.
        }
    });
}

} // namespace

bool appareil_id_valide(std::string_view id)
{
    return id.size() >= 8 && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
           });
}

std::string nettoyer_nom_appareil(std::string_view nom)
{
    const std::string propre = coquille::caracteres_visibles(nom, 60);
    auto t = std::string(coquille::rogner(propre));
    return t.empty() ? "PC" : t;
}

std::string encoder_composant_url(std::string_view texte)
{
    static constexpr char hexa[] = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : texte) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hexa[c >> 4];
            r += hexa[c & 15];
        }
    }
    return r;
}

void controle_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto id = x.argument<std::string>("appareilId");
        if (!id)
            return std::unexpected(id.error());
        auto nom = x.argument<std::string>("nom");
        if (!nom)
            return std::unexpected(nom.error());
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        if (!appareil_id_valide(*id))
            return std::unexpected("identifiant refusé");
        const std::string propre = nettoyer_nom_appareil(*nom);
        const std::string page = "/controle?appareil=" + encoder_composant_url(*id) + "&nom=" + encoder_composant_url(propre);
        auto ouverte = documents::ouvrir_fenetre_editeur(x.appli(), std::string(PREFIXE_VISIONNEUSE) + *id, page, propre,
                                                         false, false);
        if (!ouverte)
            return std::unexpected(ouverte.error());
        if (ouverte->creee) {
            coquille::journal_diagnostic("prise en main : fenêtre ouverte pour « " + propre + " »");
            suivre(ouverte->fenetre);
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void controle_plein_ecran(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        auto f = fenetre_visionneuse(x);
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->appliquer(cadre::op::PleinEcran{*actif}); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void controle_fermer_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto f = fenetre_visionneuse(x);
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::visionneuse
