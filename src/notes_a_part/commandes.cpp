#include "notes_a_part/commandes.hpp"

#include "controle/etat.hpp"
#include "controle/session.hpp"
#include "fenetre_principale/fenetre_principale.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/pont.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/labels_documents.hpp"
#include "documents/etat.hpp"
#include "documents/messagerie.hpp"
#include "mini/etat.hpp"
#include "notes_a_part/etat.hpp"
#include "notes_a_part/fantome.hpp"
#include "notes_a_part/fenetres.hpp"
#include "notes_a_part/fichier.hpp"
#include "notes_a_part/menu.hpp"

namespace zizuze::notes_a_part {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

// The side windows that are not documents' and close at the end of a session.
constexpr std::string_view AUTRES_FIN_DE_SESSION[] = {"diaporama-", "mini-", "jeu-", "vconv-", "controle-"};

bool a_fermer_en_fin_de_session(const std::string& label)
{
    if (label == "main" || label == "controle-cadre")
        return false;
    if (const auto* l = coquille::labels_de_sorte(label))
        return l->fin_de_session;
    return std::any_of(std::begin(AUTRES_FIN_DE_SESSION), std::end(AUTRES_FIN_DE_SESSION),
                       [&](std::string_view p) { return label.starts_with(p); });
}

} // namespace

std::expected<std::string, std::string> note_de_l_appelant(std::string_view label)
{
    if (auto id = note_id_du_libelle(label))
        return *id;
    return std::unexpected("réservé aux notes à part");
}

void note_a_part_ouvrir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        auto ici = x.argument<bool>("ici");
        if (!ici)
            return std::unexpected(ici.error());
        auto ranger = x.argument<bool>("ranger");
        if (!ranger)
            return std::unexpected(ranger.error());
        const auto& label = x.requete().fenetre;
        if (label != "main" && label != "mini-notes")
            return std::unexpected("réservé à la fenêtre principale");
        if (!note_id_valide(*id))
            return std::unexpected("identifiant refusé");
        std::optional<Point> position = *ici ? position_souris() : std::nullopt;
        fantome_terminer();
        if (*ranger) {
            auto visibles = notes_a_part_visibles(x.appli());
            std::erase(visibles, *id);
            // This one and the 7 most recent stay in view; the hidden ones stay open.
            if (visibles.size() >= VISIBLES_MAX)
                for (std::size_t i = 0; i + (VISIBLES_MAX - 1) < visibles.size(); ++i)
                    if (auto f = x.appli().fenetre(libelle_note(visibles[i])))
                        (void)f->cacher();
        }
        if (auto r = lancer_ouverture_note(x.appli(), *id, position); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void note_a_part_rouvrir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto id = note_de_l_appelant(x.requete().fenetre);
        if (!id)
            return std::unexpected(id.error());
        std::string chemin = "/notes?id=" + *id;
        auto& appli = x.appli();
        if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE)) {
            std::string j = cadre::json_pour_script(chemin);
            (void)f->evaluer("if (typeof window.__zizuzeAller === 'function') window.__zizuzeAller(" + j +
                             "); else window.location.assign(" + j + ");");
            fenetre_principale::montrer_principale(appli);
        } else {
            auto d = appli.etat<documents::DocumentsAPart>();
            if (d && d->messagerie_fermee.load())
                documents::rouvrir_principale(appli, chemin);
            else
                fenetre_principale::montrer_principale(appli);
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void note_a_part_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto id = note_de_l_appelant(x.requete().fenetre);
        if (!id)
            return std::unexpected(id.error());
        noter_fermeture_demandee(x.appli(), *id);
        auto f = x.fenetre();
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->fermer(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void note_a_part_premier_plan(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        auto id = note_de_l_appelant(x.requete().fenetre);
        if (!id)
            return std::unexpected(id.error());
        if (auto f = x.fenetre())
            (void)f->appliquer(cadre::op::ToujoursDevant{*actif});
        if (auto etat = x.appli().etat<EtatNotesAPart>()) {
            auto g = etat->ouvertes.verrouiller();
            for (auto& n : *g)
                if (n.id == *id)
                    n.premier_plan = *actif;
            notes_a_part_sauver(*g);
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void note_a_part_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto id = note_de_l_appelant(x.requete().fenetre);
        if (!id)
            return std::unexpected(id.error());
        return cadre::ReponseIpc::json({{"premierPlan", note_premier_plan(x.appli(), *id)}});
    });
}

std::uint32_t fermer_fenetres_a_part(const cadre::Application& appli)
{
    if (auto etat = appli.etat<EtatNotesAPart>()) {
        etat->notes_menu.verrouiller()->clear();
        etat->fermetures_demandees.verrouiller()->clear();
        {
            auto g = etat->ouvertes.verrouiller();
            g->clear();
            notes_a_part_sauver(*g);
        }
        notes_a_part_annoncer(appli);
    }
    if (appli.etat<mini::EtatMini>())
        for (const auto& s : mini::SORTES)
            mini::mini_oublier(appli, s.sorte);
    std::uint32_t fermees = 0;
    for (const auto& label : appli.fenetres()) {
        if (!a_fermer_en_fin_de_session(label))
            continue;
        auto f = appli.fenetre(label);
        if (!f)
            continue;
        if (auto r = f->detruire(); r) {
            ++fermees;
        } else {
            fmt::print(stderr, "fin de session : fenêtre {} non fermée : {}\n", label, r.error());
            std::fflush(stderr);
        }
    }
    if (controle::session_armee.load())
        controle::terminer_prise_en_main(appli, "fin de session");
    return fermees;
}

void fenetres_a_part_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        return cadre::ReponseIpc::json(fermer_fenetres_a_part(x.appli()));
    });
}

} // namespace zizuze::notes_a_part
