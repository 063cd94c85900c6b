#include "impression/commandes.hpp"

#include <future>
#include <memory>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "coquille/ipc.hpp"
#include "impression/operation.hpp"
#include "impression/titre.hpp"

namespace zizuze::impression {

namespace {

using Resultat = std::expected<void, std::string>;

// The job's result, or "receiving on a closed channel" when the job ended without one.
Resultat attendre_impression(std::future<Resultat> recepteur)
{
    try {
        return recepteur.get();
    } catch (const std::future_error&) {
        return std::unexpected("receiving on a closed channel");
    }
}

} // namespace

void imprimer_pdf(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (auto v = verifier_pdf_impression(*octets); !v)
            return std::unexpected(v.error());
        DemandeImpression demande;
        demande.fenetre = x.requete().fenetre;
        demande.titre = titre_impression(coquille::entete_texte(x.requete().entetes, "x-brenza-nom"));
        demande.octets = std::move(*octets);
        // The job owns the request and the sending end; the command keeps the receiving end.
        auto envoi = std::make_shared<std::promise<Resultat>>();
        auto recepteur = envoi->get_future();
        cadre::Application appli = x.appli();
        appli.sur_fil_principal([envoi, demande = std::move(demande)]() mutable {
            envoi->set_value(imprimer_pdf_fenetre(demande));
        });
        auto resultat = cadre::attendre_bloquant(
            appli, [r = std::make_shared<std::future<Resultat>>(std::move(recepteur))]() {
                return attendre_impression(std::move(*r));
            });
        if (!resultat) {
            fmt::print(stderr, "impression : {}\n", resultat.error());
            return std::unexpected(resultat.error());
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::impression
