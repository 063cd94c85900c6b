#include "visio/visio.hpp"

#include "cadre/arguments.hpp"
#include "cadre/theme_enregistre.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "documents/editeur.hpp"
#include "jeux/identifiants.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zizuze::visio {

namespace {

std::expected<cadre::Fenetre, std::string> fenetre_vconv(const cadre::Extraction& x)
{
    if (!std::string_view(x.requete().fenetre).starts_with(PREFIXE_VCONV))
        return std::unexpected("réservé aux vidéos à part");
    return x.fenetre();
}

} // namespace

bool appel_id_valide(std::string_view id)
{
    return id.size() >= 6 && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
           });
}

void vconv_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto arguments = cadre::lire_parametres(x, cadre::requis<std::string>("id"), cadre::requis<std::string>("titre"));
        if (!arguments)
            return std::unexpected(arguments.error());
        auto& [id, titre] = *arguments;
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        if (!appel_id_valide(id))
            return std::unexpected("identifiant refusé");
        auto ouverte = documents::ouvrir_fenetre_editeur(x.appli(), std::string(PREFIXE_VCONV) + id,
                                                         "/video-conversation?v=" + id,
                                                         jeux::nettoyer_titre_page(titre), false, false);
        if (!ouverte)
            return std::unexpected(ouverte.error());
        if (ouverte->creee)
            cadre::appliquer_theme_enregistre(ouverte->fenetre);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void vconv_plein_ecran(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        auto f = fenetre_vconv(x);
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->appliquer(cadre::op::PleinEcran{*actif}); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void vconv_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto f = fenetre_vconv(x);
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::visio
