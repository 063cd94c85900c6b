#include "documents/commandes.hpp"

#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/gardes.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/position.hpp"
#include "documents/releve.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/descriptions.hpp"

namespace zizuze::documents {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

std::expected<void, std::string> exiger_fenetre_de_document(const std::string& label)
{
    const auto* s = sorte_de_document(label);
    if (!s || s->gardee_par_son_module)
        return std::unexpected("réservé aux fenêtres de documents");
    return {};
}

// Keeps the window's position (cleaned) and modified flag; gives the cleaned position back.
std::optional<nlohmann::json> stocker_etat(DocumentsAPart& d, const std::string& label,
                                           const std::optional<nlohmann::json>& position, bool modifie)
{
    auto propre = position_nettoyer(position ? &*position : nullptr);
    auto g = d.etats.verrouiller();
    (*g)[label] = EtatDocument{propre, modifie};
    return propre;
}

// The calling document window's { position?, modifie } kept; a note for an update restart
// also carries { jeton, brouillon } (read in the order of its arguments) and is recorded.
Resultat recevoir_etat(cadre::Extraction& x, bool note)
{
    auto fenetre = x.fenetre();
    if (!fenetre)
        return std::unexpected(fenetre.error());
    std::optional<std::string> jeton;
    if (note) {
        auto j = x.argument<std::string>("jeton");
        if (!j)
            return std::unexpected(j.error());
        jeton = std::move(*j);
    }
    auto position = x.optionnel<nlohmann::json>("position");
    if (!position)
        return std::unexpected(position.error());
    auto modifie = x.argument<bool>("modifie");
    if (!modifie)
        return std::unexpected(modifie.error());
    bool brouillon = false;
    if (note) {
        auto b = x.argument<bool>("brouillon");
        if (!b)
            return std::unexpected(b.error());
        brouillon = *b;
    }
    auto d = cadre::etat_garde<DocumentsAPart>(x, exiger_fenetre_de_document);
    if (!d)
        return std::unexpected(d.error());
    auto propre = stocker_etat(**d, fenetre->label(), *position, *modifie);
    if (jeton)
        releve_noter(x.appli(), fenetre->label(), *jeton, NoteDocument{propre, *modifie, brouillon});
    return cadre::ReponseIpc::json(nullptr);
}

} // namespace

void travail_non_enregistre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        travail_en_cours_regler(x.appli(), fenetre->label(), *actif);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void document_position(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) { return recevoir_etat(x, false); });
}

void document_note(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) { return recevoir_etat(x, true); });
}

void fermeture_confirmee(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto quitter = x.argument<bool>("quitter");
        if (!quitter)
            return std::unexpected(quitter.error());
        confirmer_fermeture(x.appli(), fenetre->label(), *quitter);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void quitter_choix_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto r = cadre::fenetre_gardee(x, coquille::exiger_principale); !r)
            return std::unexpected(r.error());
        auto choix = lire_choix_quitter();
        return cadre::ReponseIpc::json(
            {{"choix", choix ? nlohmann::json(std::string(texte_choix(*choix))) : nlohmann::json()}});
    });
}

void quitter_choix_oublier(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto r = cadre::fenetre_gardee(x, coquille::exiger_principale); !r)
            return std::unexpected(r.error());
        ecrire_choix_quitter(std::nullopt);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::documents
