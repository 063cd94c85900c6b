#include "documents/question.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/minuterie.hpp"
#include "cadre/theme_enregistre.hpp"
#include "coquille/fils/fenetres_differees.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "coquille/texte_dialogue.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/instantane.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/descriptions.hpp"
#include "navigation/navigation.hpp"

namespace zizuze::documents {

namespace {

constexpr std::uint32_t FOND_SOMBRE = 0x0B0B12;
// Decorated windows carry the application's menu bar above the page on this system.
constexpr double HAUTEUR_BARRE_MENU = 32.0;

std::optional<bool> theme_sombre()
{
    auto t = cadre::theme_enregistre();
    if (!t || *t == cadre::Theme::systeme)
        return std::nullopt;
    return *t == cadre::Theme::sombre;
}

} // namespace

std::string extension_de_nom(std::string_view nom)
{
    auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return {};
    std::string e(nom.substr(point + 1));
    if (e.empty() || e.size() > 8)
        return {};
    for (char& c : e) {
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) || u >= 0x80)
            return {};
        c = static_cast<char>(std::tolower(u));
    }
    return e;
}

std::string nom_musique(std::string_view titre)
{
    std::string_view t = coquille::rogner(titre);
    if (t.ends_with("ZIZUZE Musique"))
        t.remove_suffix(std::string_view("ZIZUZE Musique").size());
    t = coquille::rogner(t);
    if (t.ends_with("—"))
        t.remove_suffix(std::string_view("—").size());
    else if (t.ends_with("-"))
        t.remove_suffix(1);
    // The page's title, as the question window shows it: no control or format character.
    std::string r(coquille::rogner(coquille::texte_pour_dialogue(coquille::rogner(t), 120)));
    return r.empty() ? "ZIZUZE Musique" : r;
}

double hauteur_question(std::size_t documents)
{
    std::size_t n = std::clamp<std::size_t>(documents, 1, 5);
    return 236.0 + 37.0 * double(n);
}

nlohmann::json contenu_question(const cadre::Application& appli, const std::string& mode)
{
    std::map<std::string, EtatDocument> etats;
    if (auto d = appli.etat<DocumentsAPart>()) {
        auto g = d->etats.verrouiller();
        etats = *g;
    }
    nlohmann::json documents = nlohmann::json::array();
    for (const auto& label : fenetres_de_documents(appli)) {
        auto f = appli.fenetre(label);
        if (!f)
            continue;
        const auto* sorte = sorte_de_document(label);
        if (!sorte)
            continue;
        std::string titre;
        if (auto e = f->etat())
            titre = e->titre;
        std::string nom = sorte->nom_question ? sorte->nom_question(titre) : titre_de_document(titre);
        auto it = etats.find(label);
        nlohmann::json entree = {
            {"genre", sorte->identifiant()},
            {"nom", nom},
            {"extension",
             sorte->extension_question.empty() ? extension_de_nom(nom) : std::string(sorte->extension_question)},
            {"position", it != etats.end() && it->second.position ? *it->second.position : nlohmann::json()},
            {"modifie", (it != etats.end() && it->second.modifie) || travail_en_cours_contient(appli, label)},
            {"rouvrable", sorte->gardee_par_son_module ||
                              fiche_de_document(appli, label, sorte, std::nullopt).has_value()},
        };
        documents.push_back(std::move(entree));
    }
    auto sombre = theme_sombre();
    return {
        {"documents", std::move(documents)},
        {"mode", mode},
        {"langue", coquille::langue_interface(coquille::langue_systeme())},
        {"sombre", sombre ? nlohmann::json(*sombre) : nlohmann::json()},
        {"systeme", "mac"},
    };
}

void question_ouvrir(const cadre::Application& appli, const std::string& mode,
                     std::optional<coquille::Emetteur<bool>> reponse)
{
    auto d = appli.etat<DocumentsAPart>();
    if (!d) {
        if (reponse)
            reponse->envoyer(false);
        return;
    }
    nlohmann::json contenu = contenu_question(appli, mode);
    std::size_t n = contenu["documents"].size();
    std::optional<QuestionEnAttente> ancienne;
    {
        auto g = d->question.verrouiller();
        ancienne = std::exchange(*g, QuestionEnAttente{mode, std::move(contenu), std::move(reponse)});
    }
    if (ancienne && ancienne->reponse)
        ancienne->reponse->envoyer(false);
    appli.sur_fil_principal([appli, n, mode] { question_fil_fenetre(appli, n, mode); });
}

void question_fil_fenetre(const cadre::Application& appli, std::size_t documents, const std::string& mode)
{
    if (auto f = appli.fenetre("question")) {
        (void)f->evaluer("window.location.reload();");
        (void)f->montrer();
        (void)f->focus();
        return;
    }
    cadre::OptionsFenetre o;
    o.label = "question";
    o.url = "question.html?q=" + mode;
    o.page_propre = true;
    o.titre = "ZIZUZE";
    o.taille = cadre::Taille{480, hauteur_question(documents) + HAUTEUR_BARRE_MENU};
    o.centree = true;
    // Above the windows kept above others (side notes), which would cover its buttons, even
    // when the user clicks one of them.
    o.toujours_devant = true;
    o.au_dessus_du_programme = true;
    o.prendre_focus = true;
    o.couleur_fond = FOND_SOMBRE;
    o.navigation = navigation::navigation_question();
    // The page names the question in the user's language; the title bar says it too.
    o.titre_change = [appli](const std::string& titre) {
        if (titre.empty())
            return;
        if (auto f = appli.fenetre("question"))
            (void)f->appliquer(cadre::op::Titre{titre});
    };
    // The framework gives windows no icon of their own on this system: the default icon
    // is optional here, and nothing is refused.
    auto f = appli.creer_fenetre(std::move(o));
    if (!f) {
        fmt::print(stderr, "documents à part : question impossible ({})\n", f.error());
        std::optional<QuestionEnAttente> q;
        if (auto d = appli.etat<DocumentsAPart>()) {
            auto g = d->question.verrouiller();
            q = std::exchange(*g, std::nullopt);
        }
        if (q && q->reponse)
            q->reponse->envoyer(false);
        return;
    }
    cadre::appliquer_theme_enregistre(*f);
}

void question_repondre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto choix = x.argument<std::string>("choix");
        if (!choix)
            return std::unexpected(choix.error());
        auto retenir = x.optionnel<bool>("retenir");
        if (!retenir)
            return std::unexpected(retenir.error());
        if (fenetre->label() != "question")
            return std::unexpected("réservé à la question");
        auto d = x.etat<DocumentsAPart>();
        if (!d)
            return std::unexpected(d.error());
        std::optional<QuestionEnAttente> q;
        {
            auto g = (*d)->question.verrouiller();
            q = std::exchange(*g, std::nullopt);
        }
        const cadre::Application& appli = x.appli();
        if (appli.fenetre("question")) {
            auto r = cadre::sur_fil_principal_apres(appli, coquille::DELAI_FERMETURE_QUESTION, [appli] {
                if (auto f = appli.fenetre("question"))
                    (void)f->detruire();
            });
            if (!r)
                fmt::print(stderr, "documents à part : question non fermée ({})\n", r.error());
        }
        if (!q)
            return cadre::ReponseIpc::json(nullptr);
        if (q->mode == "maj") {
            if (q->reponse)
                q->reponse->envoyer(*choix == "redemarrer");
        } else if (auto c = choix_du_texte(*choix)) {
            if (retenir->value_or(false))
                ecrire_choix_quitter(*c);
            quitter_avec_choix(appli, *c);
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::documents
