// The set-up hook in a real GTK window under Xvfb: the main window loads a local site at
// 1280x820, its title reaches the unread-messages thread, and a screenshot shows the page.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../cadre_gtk/site_local.hpp"
#include "appli/pdf_ouverts.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/preparation.hpp"
#include "documents/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "maj/etat.hpp"
#include "support/environnement.hpp"

using namespace zizuze;

TEST(FenetreGtk, SiteChargeDansLaFenetrePrincipale)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>(3) ZIZUZE</title></head>"
                                "<body style='margin:0;background:#123456;height:100vh'></body></html>"}},
                         [](const std::string&, const std::string&) {});
    env.definir("BRENZA_URL", site.origine() + "/");

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<appli::PdfOuverts>().gerer<hors_ligne::HorsLigne>().gerer<maj::Maj>().gerer<documents::DocumentsAPart>();
    c.preparation([](cadre::Application& a) {
        return demarrage::preparer_application_avec(a, {"brenza-desktop"}, "/");
    });
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();

    std::optional<cadre::EtatFenetre> etat;
    bool site_vu = false;
    std::string pixel;
    std::thread controle([&, a = *appli] {
        auto hl = a.etat<hors_ligne::HorsLigne>();
        for (int i = 0; i < 600 && !hl->site_vu.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        site_vu = hl->site_vu.load();
        if (auto f = a.fenetre("main")) {
            if (auto e = f->etat())
                etat = *e;
        }
        if (site_vu && test::outil_present("import") && test::outil_present("convert")) {
            test::DossierTemporaire d("zizuze-capture");
            auto image = (d / "ecran.png").string();
            for (int essai = 0; essai < 40 && pixel != "srgb(18,52,86)"; ++essai) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (test::executer({"import", "-window", "root", image}).code != 0)
                    break;
                pixel = test::executer({"convert", image, "-format", "%[pixel:p{960,540}]", "info:"}).sortie;
            }
        }
        a.quitter(0);
    });
    int code = appli->executer(demarrage::traiter_evenement_execution);
    controle.join();
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(site_vu) << "le titre de la page n'est pas arrivé";
    ASSERT_TRUE(etat);
    EXPECT_TRUE(etat->visible);
    EXPECT_EQ(etat->taille, (cadre::Taille{1280, 820}));
    EXPECT_TRUE(etat->url.starts_with(site.origine())) << etat->url;
    if (!pixel.empty()) {
        EXPECT_EQ(pixel, "srgb(18,52,86)");
    }
}
