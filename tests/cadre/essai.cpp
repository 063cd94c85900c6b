#include "essai.hpp"

#include <gtest/gtest.h>

#include "appli/aiguilleur.hpp"
#include "appli/barre_theme.hpp"
#include "appli/pdf_ouverts.hpp"
#include "cadre/plugins/garde_dialogues.hpp"
#include "cadre/plugins/ouvreur.hpp"
#include "cadre/theme_enregistre.hpp"
#include "configuration/configuration.hpp"
#include "documents/etat.hpp"
#include "maj/etat.hpp"

namespace zizuze::test {

AppliEssai::AppliEssai(ReglagesEssai r)
{
    auto m = std::make_unique<cadre::MoteurSansTete>();
    moteur_ = m.get();
    cadre::Constructeur c(std::move(m));
    if (r.etats_coquille)
        c.gerer<appli::PdfOuverts>().gerer<maj::Maj>().gerer<documents::DocumentsAPart>();
    c.plugin(std::make_unique<cadre::PluginDialogue>())
        .plugin(std::make_unique<cadre::PluginGardeDialogues>())
        .plugin(std::make_unique<cadre::PluginOuvreur>())
        .plugin(std::make_unique<cadre::PluginNotification>());
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    cadre::installer_theme_enregistre(appli::theme_enregistre);
    if (r.constructeur)
        r.constructeur(c);
    auto contexte = configuration::contexte_pour_origine(std::move(r.pages), SITE_ESSAI);
    if (!contexte)
        throw std::runtime_error(contexte.error());
    auto a = c.construire(std::move(*contexte));
    if (!a)
        throw std::runtime_error(a.error());
    appli_ = *a;
    std::promise<int> promesse;
    code_ = promesse.get_future();
    boucle_ = std::thread([this, p = std::move(promesse), e = std::move(r.execution)]() mutable {
        p.set_value(appli_->executer(e ? e : [](cadre::Application&, cadre::EvenementExecution&) {}));
    });
    moteur_->attendre_pret();
}

AppliEssai::~AppliEssai()
{
    if (!fini_)
        finir(0);
}

int AppliEssai::finir(int code)
{
    fini_ = true;
    appli_->quitter(code);
    boucle_.join();
    return code_.get();
}

cadre::Fenetre AppliEssai::fenetre(const std::string& label, bool page_propre)
{
    cadre::OptionsFenetre o;
    o.label = label;
    o.url = page_propre ? "/index.html" : std::string(SITE_ESSAI) + "/";
    o.page_propre = page_propre;
    auto f = appli_->creer_fenetre(std::move(o));
    if (!f)
        throw std::runtime_error(f.error());
    return *f;
}

cadre::ReponseIpc AppliEssai::appeler(const std::string& fenetre, const std::string& commande,
                                      coquille::CorpsIpc corps, std::optional<cadre::OriginePage> origine)
{
    cadre::RequeteIpc r;
    r.commande = commande;
    r.fenetre = fenetre;
    r.webview = fenetre;
    r.origine = origine.value_or(site());
    r.corps = std::move(corps);
    return moteur_->invoquer(std::move(r)).get();
}

cadre::OriginePage AppliEssai::site(const std::string& chemin)
{
    return {false, std::string(SITE_ESSAI) + chemin};
}

cadre::OriginePage AppliEssai::propre()
{
    return {true, cadre::Application::url_page_propre("/index.html")};
}

} // namespace zizuze::test
