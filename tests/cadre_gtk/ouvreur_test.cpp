// Revealing a file never hands anything but a folder to the default handler.
#include <gtest/gtest.h>

#include "cadre/gtk/ouvreur_linux.hpp"
#include "support/environnement.hpp"

namespace {

TEST(OuvreurLinux, RevelerRefuseUnParentQuiNEstPasUnDossier)
{
    zizuze::test::DossierTemporaire d("zizuze-ouvreur");
    zizuze::test::ecrire_fichier(d / "x.jar", "PK");
    struct Cas {
        std::string chemin;
        std::string erreur;
    } cas[] = {
        {(d / "x.jar/y").string(), "dossier introuvable : " + (d / "x.jar").string()},
        {(d / "absent/y").string(), "dossier introuvable : " + (d / "absent").string()},
        {"relatif/y", "chemin absolu attendu"},
    };
    for (const auto& c : cas) {
        auto r = zizuze::cadre::gtk::reveler_dans_dossier(c.chemin);
        ASSERT_FALSE(r) << c.chemin;
        EXPECT_EQ(r.error(), c.erreur);
    }
}

} // namespace
