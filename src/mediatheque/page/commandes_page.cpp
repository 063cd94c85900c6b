#include "mediatheque/page/commandes_page.hpp"

#include "cadre/arguments.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/systeme.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "mediatheque/page/dictee_page.hpp"
#include "mediatheque/page/resumes_ia.hpp"
#include "mediatheque/page/taches_page.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace zizuze::mediatheque {

using Json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;
using Contexte = std::shared_ptr<ContexteMediatheque>;

namespace {

// The keys several of the page's commands share.
constexpr auto ID_TACHE = cadre::requis<std::string>("id");
constexpr auto NUMERO_MORCEAU = cadre::requis<std::uint64_t>("n");
constexpr auto TEXTE_RENDU = cadre::facultatif<std::string>("texte");

} // namespace

void mediatheque_tache_suivante(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction&, Contexte c) -> Resultat {
        return cadre::ReponseIpc::json(tache_page_suivante(*c));
    });
}

void mediatheque_tache_morceau(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        auto p = cadre::lire_parametres(x, ID_TACHE, NUMERO_MORCEAU);
        if (!p)
            return std::unexpected(p.error());
        auto& [id, n] = *p;
        // ffmpeg runs off the command thread, the library lock released.
        auto wav = cadre::attendre_bloquant(x.appli(), [c, id = std::move(id), n = n]() {
            return tache_page_morceau(*c, id, n);
        });
        if (!wav)
            return std::unexpected(wav.error());
        return cadre::ReponseIpc::brut(std::vector<std::uint8_t>(wav->begin(), wav->end()));
    });
}

void mediatheque_tache_segments(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        auto p = cadre::lire_parametres(x, ID_TACHE, NUMERO_MORCEAU, cadre::facultatif<Json>("segments"));
        if (!p)
            return std::unexpected(p.error());
        auto& [id, n, segments] = *p;
        auto r = tache_page_segments(*c, id, n, segments.value_or(Json()));
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void mediatheque_tache_echec(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        auto p = cadre::lire_parametres(x, ID_TACHE, cadre::requis<std::string>("message"));
        if (!p)
            return std::unexpected(p.error());
        auto& [id, message] = *p;
        tache_page_echec(*c, id, message);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void mediatheque_dictee_attendre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        // A refused call does not count as the page's presence.
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        // Up to 25 s: a blocking worker waits, never the runtime.
        auto r = cadre::attendre_bloquant(x.appli(), []() -> std::expected<Json, std::string> {
            return dictee_page_attendre(mediatheque::dictee::pont_dictee());
        });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void mediatheque_dictee_rendre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        auto p = cadre::lire_parametres(x, ID_TACHE, TEXTE_RENDU, cadre::facultatif<std::string>("erreur"));
        if (!p)
            return std::unexpected(p.error());
        auto& [id, texte, erreur] = *p;
        dictee_page_rendre(mediatheque::dictee::pont_dictee(), id, texte, erreur);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void mediatheque_resume_ia_suivant(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction&, Contexte c) -> Resultat {
        return cadre::ReponseIpc::json(resume_ia_suivant(*c, coquille::maintenant_ms()));
    });
}

void mediatheque_resume_ia_rendre(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, Contexte c) -> Resultat {
        auto p = cadre::lire_parametres(x, ID_TACHE, TEXTE_RENDU);
        if (!p)
            return std::unexpected(p.error());
        auto& [id, texte] = *p;
        const std::string nom_pc = coquille::nom_du_pc();
        // The catalogue rebuild and the cache save take their time: off the command thread.
        auto r = cadre::attendre_bloquant(x.appli(), [c, id = std::move(id), texte = std::move(texte), nom_pc]() {
            return resume_ia_rendre(*c, id, texte, nom_pc, coquille::maintenant_ms());
        });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::mediatheque
