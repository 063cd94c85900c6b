#include "documents/editeur.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "coquille/texte.hpp"
#include "documents/sortes/descriptions.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "navigation/navigation.hpp"

namespace zizuze::documents {

namespace {

constexpr const char* PAGE_HORS_LIGNE = "hors-ligne/editeur.html";

std::optional<cadre::Taille> zone_principale(const cadre::Application& appli)
{
    auto ecrans = appli.ecrans();
    if (!ecrans || ecrans->empty())
        return std::nullopt;
    const auto& e = ecrans->front(); // primary first
    if (e.zone_travail.largeur <= 0 || e.zone_travail.hauteur <= 0)
        return std::nullopt;
    return e.zone_travail;
}

} // namespace

cadre::Taille taille_editeur(const std::optional<cadre::Taille>& zone)
{
    if (!zone)
        return {1200, 860};
    return {std::min(1500.0, std::max(720.0, 0.85 * zone->largeur)),
            std::min(1100.0, std::max(520.0, 0.9 * zone->hauteur))};
}

std::expected<FenetreEditeur, std::string> ouvrir_fenetre_editeur(const cadre::Application& appli,
                                                                  const std::string& label, const std::string& page,
                                                                  std::string_view nom, bool hors_ligne, bool cachee)
{
    // The document kinds are all known before the first of their windows.
    clore_enregistrement_des_sortes();
    if (auto f = appli.fenetre(label)) {
        (void)f->restaurer();
        (void)f->focus();
        return FenetreEditeur{*f, false};
    }
    std::string base = coquille::url_du_site();
    auto analysee = cadre::analyser_url(base);
    if (!analysee)
        return std::unexpected("adresse invalide : " + base);
    std::string hote = analysee->hote;

    cadre::OptionsFenetre o;
    o.label = label;
    if (hors_ligne) {
        o.url = std::string(PAGE_HORS_LIGNE) + page;
        o.page_propre = true;
    } else {
        o.url = base + page;
        if (!cadre::analyser_url(o.url))
            return std::unexpected("adresse invalide : " + o.url);
    }
    o.titre = coquille::titre_fenetre(nom);
    o.taille = taille_editeur(zone_principale(appli));
    o.taille_min = cadre::Taille{420, 360};
    o.centree = true;
    o.visible = !cachee;
    o.couleur_fond = FOND_EDITEUR;
    o.navigation = [appli, hote, hors_ligne](const std::string& adresse) {
        return editeur_navigation(appli, hote, hors_ligne, adresse);
    };
    o.fenetre_liee = [appli, label, hote](const std::string& adresse) {
        return editeur_nouvelle_fenetre(appli, label, hote, adresse);
    };
    o.nouvelle_fenetre = [appli, label, hote](const std::string& adresse) {
        (void)editeur_nouvelle_fenetre(appli, label, hote, adresse);
    };
    auto f = appli.creer_fenetre(std::move(o));
    if (!f)
        return std::unexpected(f.error());
    return FenetreEditeur{*f, true};
}

bool editeur_navigation(const cadre::Application& appli, const std::string& hote, bool hors_ligne,
                        const std::string& adresse)
{
    using navigation::Decision;
    if (!hors_ligne) {
        if (navigation::politique_url(adresse, hote) == Decision::dedans)
            return true;
        navigation::ouvrir_dehors(appli, adresse, hote);
        return false;
    }
    if (navigation::origine_locale(adresse))
        return true;
    if (navigation::politique_url(adresse, hote) != Decision::dedans) {
        navigation::ouvrir_dehors(appli, adresse, hote);
        return false;
    }
    auto a = cadre::analyser_url(adresse);
    if (a && (a->schema == "about" || a->schema == "blob"))
        return false; // not loaded in an offline editor window
    // A site page from the offline editor goes to the main window.
    fenetre_principale::aller_dans_principale(appli, adresse);
    return false;
}

std::optional<cadre::Ecran> ecran_du_diaporama(const std::vector<cadre::Ecran>& ecrans,
                                               const std::optional<cadre::Ecran>& courant)
{
    if (!courant)
        return ecrans.empty() ? std::nullopt : std::optional(ecrans.front());
    for (const auto& e : ecrans)
        if (e.position != courant->position)
            return e;
    return std::nullopt;
}

std::optional<cadre::OptionsFenetre> editeur_nouvelle_fenetre(const cadre::Application& appli,
                                                              const std::string& label, const std::string& hote,
                                                              const std::string& adresse)
{
    if (adresse != "about:blank") {
        if (navigation::politique_url(adresse, hote) != navigation::Decision::dedans)
            navigation::ouvrir_dehors(appli, adresse, hote);
        else
            fenetre_principale::aller_dans_principale(appli, adresse);
        return std::nullopt;
    }
    if (label.size() < 7 || !label.starts_with("office-"))
        return std::nullopt;
    static std::atomic<std::uint32_t> compteur{0};
    std::uint32_t n = compteur.fetch_add(1);

    // The opener's display: the one that holds the middle of its window.
    auto ecrans = appli.ecrans();
    std::optional<cadre::Ecran> courant, choisi;
    if (ecrans) {
        if (auto f = appli.fenetre(label))
            if (auto e = f->etat()) {
                double cx = e->position.x + e->taille.largeur / 2, cy = e->position.y + e->taille.hauteur / 2;
                for (const auto& ec : *ecrans)
                    if (cx >= ec.position.x && cx < ec.position.x + ec.taille.largeur && cy >= ec.position.y &&
                        cy < ec.position.y + ec.taille.hauteur) {
                        courant = ec;
                        break;
                    }
            }
        choisi = ecran_du_diaporama(*ecrans, courant);
    }
    cadre::OptionsFenetre o;
    o.label = prefixe_diaporamas(label) + std::to_string(n);
    o.url = adresse;
    o.titre = "Diaporama — ZIZUZE";
    if (choisi) {
        // Toolkit units already, so no scale factor to divide by.
        o.position = choisi->position;
        o.taille = choisi->taille;
        o.plein_ecran = true;
    }
    return o;
}

std::string prefixe_diaporamas(std::string_view label)
{
    return "diaporama-" + std::string(label) + "-";
}

void detruire_diaporamas(const cadre::Application& appli, std::string_view label)
{
    std::string prefixe = prefixe_diaporamas(label);
    for (const auto& l : appli.fenetres())
        if (l.starts_with(prefixe))
            if (auto f = appli.fenetre(l))
                (void)f->detruire();
}

} // namespace zizuze::documents
