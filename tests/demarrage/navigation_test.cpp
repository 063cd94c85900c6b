// The navigation policy: inside, outside and refused addresses, and the main window's
// handlers on the headless backend.
#include <gtest/gtest.h>

#include "../cadre/essai.hpp"
#include "demarrage/principale.hpp"
#include "hors_ligne/etat.hpp"
#include "navigation/navigation.hpp"

using namespace zizuze;
using navigation::Decision;

TEST(Navigation, PolitiqueDesAdresses)
{
    const std::string site = "site.example";
    struct Cas {
        const char* adresse;
        Decision attendu;
    } cas[] = {
        {"tel:+33123456789", Decision::dehors},
        {"mailto:a@b.fr", Decision::dehors},
        // The scheme is what comes before the first colon: spaces after it do not matter.
        {"tel:+33 1 23 45 67 89", Decision::dehors},
        {"TEL:+33 1", Decision::dehors},
        {"mailto:a@b.fr?subject=Bonjour à tous", Decision::dehors},
        {"tel:", Decision::dehors},
        {" tel:1", Decision::refusee},
        {"t el:1", Decision::refusee},
        {"https://site.example/a b", Decision::refusee},
        {"https://foreign.example/a b", Decision::refusee},
        {"https://site.example/messages", Decision::dedans},
        {"https://brenza.com/", Decision::dedans},
        {"https://www.brenza.com/x", Decision::dedans},
        {"https://xbrenza.com/", Decision::dehors},
        {"https://a.zizuze.com/", Decision::dedans},
        {"http://foreign.example/", Decision::dehors},
        {"https://foreign.example/page?x=1", Decision::dehors},
        {"about:blank", Decision::dedans},
        {"about:srcdoc", Decision::dedans},
        {"about:config", Decision::refusee},
        {"blob:https://site.example/123e4567", Decision::dedans},
        {"blob:https://foreign.example/1", Decision::refusee},
        {"blob:null/1", Decision::refusee},
        // The engine reads a backslash as "/" before the query: the host is the one before it.
        {"https://evil.example\\@site.example/", Decision::dehors},
        {"https://evil.example\\.site.example/", Decision::dehors},
        {"http://site.example\\@evil.example/", Decision::dedans},
        {"https://site.example\\a\\b", Decision::dedans},
        {"https://site.example/a?b=\\@evil.example", Decision::dedans},
        {"blob:https://evil.example\\@site.example/1", Decision::refusee},
        {"ftp://site.example/", Decision::refusee},
        {"file:///etc/passwd", Decision::refusee},
        {"data:text/html,x", Decision::refusee},
        {"javascript:alert(1)", Decision::refusee},
        {"zizuze-appli://localhost/", Decision::refusee},
        {"", Decision::refusee},
    };
    for (const auto& c : cas)
        EXPECT_EQ(navigation::politique_url(c.adresse, site), c.attendu) << c.adresse;
}

TEST(Navigation, OrigineLocaleEtHttpDuSiteEnHttps)
{
    EXPECT_TRUE(navigation::origine_locale("zizuze-appli://localhost/hors-ligne/index.html"));
    EXPECT_FALSE(navigation::origine_locale("zizuze-appli://autre/"));
    EXPECT_FALSE(navigation::origine_locale("https://localhost/"));
    EXPECT_EQ(navigation::adresse_securisee("http://site.example/a?b#c", "site.example"), "https://site.example/a?b#c");
    EXPECT_EQ(navigation::adresse_securisee("http://foreign.example/", "site.example"), "http://foreign.example/");
    EXPECT_EQ(navigation::adresse_securisee("https://site.example/", "site.example"), "https://site.example/");
}

namespace {
test::ReglagesEssai avec_hors_ligne()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<hors_ligne::HorsLigne>(); };
    return r;
}
} // namespace

TEST(Navigation, FenetrePrincipaleGardeLeSiteEtOuvreLeResteDehors)
{
    test::AppliEssai essai(avec_hors_ligne());
    auto& m = essai.moteur();
    auto f = demarrage::creer_fenetre_principale(essai.appli(), std::string(test::SITE_ESSAI) + "/", true);
    ASSERT_TRUE(f) << f.error();
    auto hl = essai.appli().etat<hors_ligne::HorsLigne>();

    EXPECT_TRUE(m.naviguer("main", std::string(test::SITE_ESSAI) + "/contacts").get());
    EXPECT_EQ(hl->navigations.load(), 1u);
    EXPECT_FALSE(m.naviguer("main", "https://foreign.example/x").get());
    EXPECT_FALSE(m.naviguer("main", "tel:123").get());
    EXPECT_FALSE(m.naviguer("main", "tel:+33 1 23").get());
    EXPECT_FALSE(m.naviguer("main", "file:///etc/passwd").get());
    // Local pages only while the offline screen is shown.
    EXPECT_FALSE(m.naviguer("main", "zizuze-appli://localhost/hors-ligne/index.html").get());
    hl->ecran_local = true;
    EXPECT_TRUE(m.naviguer("main", "zizuze-appli://localhost/hors-ligne/index.html").get());
    // Blanks are escaped for the system's opener, which takes only well-formed addresses.
    EXPECT_EQ(m.ouvertures(),
              (std::vector<std::string>{"https://foreign.example/x", "tel:123", "tel:+33%201%2023"}));
}
