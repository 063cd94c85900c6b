#include "appli/commandes_coquille.hpp"

#include <fstream>
#include <iterator>

#include "appli/barre_theme.hpp"
#include "appli/pdf_ouverts.hpp"
#include "cadre/aiguillage.hpp"
#include "cadre/gardes.hpp"
#include "cadre/arguments.hpp"
#include "configuration/configuration.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/texte.hpp"
#include "documents/etat.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::appli {

using cadre::Extraction;
using cadre::ReponseIpc;
using Resultat = std::expected<ReponseIpc, std::string>;

void version_pelto(cadre::Appel& appel)
{
    appel.reponse.valeur(std::string(configuration::VERSION));
}

void fenetre_theme(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        auto p = cadre::lire_parametres(x, cadre::fenetre_appelante, cadre::facultatif<bool>("sombre"),
                                        cadre::facultatif<std::string>("fond"), cadre::facultatif<std::string>("texte"));
        if (!p)
            return std::unexpected(p.error());
        auto& [fenetre, sombre, fond, texte] = *p;

        BarreTheme b;
        b.theme = !sombre ? cadre::Theme::systeme : *sombre ? cadre::Theme::sombre : cadre::Theme::clair;
        if (fond)
            b.fond = couleur_hex(*fond);
        if (texte)
            b.texte = couleur_hex(*texte);
        (void)fenetre.theme(theme_force(b.theme));
        if (fenetre.label() == "main") {
            if (auto chemin = chemin_barre_theme()) {
                // Failures are neither answered nor logged.
                (void)plateforme::creer_dossiers_prives(chemin->parent_path());
                (void)plateforme::remplacer_fichier(*chemin, ecrire_barre_theme(b));
            }
        }
        return ReponseIpc::json(nullptr);
    });
}

void fenetre_protegee(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        auto p = cadre::lire_parametres(x, cadre::fenetre_appelante, cadre::requis<bool>("actif"));
        if (!p)
            return std::unexpected(p.error());
        auto& [fenetre, actif] = *p;
        if (auto r = fenetre.proteger_contenu(actif); !r)
            return std::unexpected(r.error());
        return ReponseIpc::json(nullptr);
    });
}

void messagerie_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto docs = cadre::etat_garde<documents::DocumentsAPart>(x, coquille::exiger_document_a_part);
        if (!docs)
            return std::unexpected(docs.error());
        return ReponseIpc::json({{"ouverte", !(*docs)->messagerie_fermee.load()}});
    });
}

void question_contenu(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (fenetre->label() != "question")
            return std::unexpected("réservé à la question");
        auto docs = x.etat<documents::DocumentsAPart>();
        if (!docs)
            return std::unexpected(docs.error());
        auto g = (*docs)->question.verrouiller();
        if (!*g)
            return std::unexpected("aucune question");
        return ReponseIpc::json((*g)->contenu);
    });
}

void prendre_document_ouvert(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](Extraction& x) -> Resultat {
        auto file = x.etat<PdfOuverts>();
        if (!file)
            return std::unexpected(file.error());
        std::optional<DocumentOuvert> d;
        {
            auto g = (*file)->file.verrouiller();
            if (!g.empoisonne() && !g->empty()) {
                d = std::move(g->front());
                g->pop_front();
            }
        }
        std::vector<std::uint8_t> octets;
        if (d) {
            auto n = static_cast<std::uint32_t>(d->nom.size());
            for (int i = 0; i < 4; ++i)
                octets.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
            // GCC 12 at -O2 sees the range insertions write into a region of size 0 once the vector
            // grew by push_back (false -Wstringop-overflow, GCC bug 106199).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
            octets.insert(octets.end(), d->nom.begin(), d->nom.end());
            octets.insert(octets.end(), d->octets.begin(), d->octets.end());
#pragma GCC diagnostic pop
        }
        return ReponseIpc::brut(std::move(octets));
    });
}

} // namespace zizuze::appli
