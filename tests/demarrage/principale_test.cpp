// The main window: settings, close hides it, unread count from titles, navigation script.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include "../cadre/essai.hpp"
#include "demarrage/barre_etat.hpp"
#include "demarrage/principale.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "hors_ligne/etat.hpp"

using namespace zizuze;

namespace {
test::ReglagesEssai hors_ligne_principale()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<hors_ligne::HorsLigne>(); };
    return r;
}

template <class F>
bool attendre(F&& condition)
{
    for (const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < limite;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// From here on the calling thread can start no thread, as when the system has none left.
bool refuser_les_fils()
{
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter f[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_clone3
        // Without clone3 the C library falls back to clone.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog programme{static_cast<unsigned short>(std::size(f)), f};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programme) == 0;
}
} // namespace

TEST(Principale, CompteDesNonLus)
{
    struct Cas {
        const char* titre;
        std::uint32_t n;
    } cas[] = {{"(3) Messages", 3}, {"   (3) x", 3}, {"(99+) x", 99}, {"(+7)", 7},  {"(-1) x", 0},
               {"( 5) x", 0},       {"(abc)", 0},    {"() x", 0},      {"(4294967296)", 0},
               {"(4294967295)", 4294967295u},     {"x (3)", 0},        {"(3 x", 0}, {"", 0}};
    for (const auto& c : cas)
        EXPECT_EQ(demarrage::compter_non_lus(c.titre), c.n) << c.titre;
    EXPECT_EQ(demarrage::infobulle_non_lus(0), "Zizuze");
    EXPECT_EQ(demarrage::infobulle_non_lus(1), "Zizuze — 1 message non lu");
    EXPECT_EQ(demarrage::infobulle_non_lus(12), "Zizuze — 12 messages non lus");
}

TEST(Principale, ScriptAllerEchappeLaCible)
{
    EXPECT_EQ(fenetre_principale::script_aller("/a/b?x=1#c"),
              "(function(){var c=\"/a/b?x=1#c\";var e=new CustomEvent('zizuze:aller',{cancelable:true,detail:c});"
              "if(window.dispatchEvent(e)){window.location.assign(c);}})();");
    std::string s = fenetre_principale::script_aller("/\"');</script>\xE2\x80\xA8");
    EXPECT_NE(s.find("\\\""), std::string::npos);
    EXPECT_NE(s.find("\\u2028"), std::string::npos);
    EXPECT_EQ(s.find("\xE2\x80\xA8"), std::string::npos);
    // Text that is not UTF-8 falls back to the site's root.
    EXPECT_NE(fenetre_principale::script_aller("\xFF").find("var c=\"/\""), std::string::npos);
}

TEST(Principale, FenetreReglagesFermetureEtNouvelleFenetre)
{
    test::AppliEssai essai(hors_ligne_principale());
    auto& m = essai.moteur();
    auto f = demarrage::creer_fenetre_principale(essai.appli(), std::string(test::SITE_ESSAI) + "/", false);
    ASSERT_TRUE(f) << f.error();
    auto enr = m.fenetre("main");
    ASSERT_TRUE(enr);
    EXPECT_EQ(enr->description.options.titre, "Zizuze");
    EXPECT_EQ(enr->description.options.taille, (cadre::Taille{1280, 820}));
    EXPECT_EQ(enr->description.options.taille_min, (cadre::Taille{900, 600}));
    EXPECT_TRUE(enr->description.options.centree);
    EXPECT_FALSE(enr->description.options.glisser_deposer);
    EXPECT_FALSE(enr->etat.visible);
    EXPECT_EQ(*essai.appli().etat<hors_ligne::HorsLigne>()->dernier_echec.verrouiller(),
              std::string(test::SITE_ESSAI) + "/");

    fenetre_principale::montrer_principale(essai.appli());
    EXPECT_TRUE(m.fenetre("main")->etat.visible);
    EXPECT_FALSE(m.demander_fermeture("main").get());
    ASSERT_TRUE(attendre([&] { return !m.fenetre("main")->etat.visible; }));
    ASSERT_TRUE(m.fenetre("main"));

    // A new-window request for a site page sends the main window there.
    m.sur_boucle([&] {
        auto o = m.fenetre("main")->description.options;
        o.nouvelle_fenetre(std::string(test::SITE_ESSAI) + "/a/b?x=1#c");
        o.nouvelle_fenetre("https://foreign.example/y");
    });
    auto scripts = m.fenetre("main")->scripts;
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts.back(), fenetre_principale::script_aller("/a/b?x=1#c"));
    EXPECT_TRUE(m.fenetre("main")->etat.visible);
    EXPECT_EQ(m.ouvertures(), std::vector<std::string>{"https://foreign.example/y"});
}

TEST(Principale, TitresInfobulleBadgeEtAttention)
{
    test::AppliEssai essai(hors_ligne_principale());
    auto& m = essai.moteur();
    ASSERT_TRUE(demarrage::menu_barre_etat(essai.appli()));
    auto f = demarrage::creer_fenetre_principale(essai.appli(), std::string(test::SITE_ESSAI) + "/", true);
    ASSERT_TRUE(f);
    m.donner_focus("main", false);

    m.titre_page("main", "(2) ZIZUZE");
    ASSERT_TRUE(attendre([&] { return m.fenetre("main")->badge == 2; }));
    EXPECT_EQ(m.icone("brenza")->infobulle, "Zizuze — 2 messages non lus");
    EXPECT_EQ(m.fenetre("main")->attentions, 0); // the first title never asks for attention
    EXPECT_TRUE(essai.appli().etat<hors_ligne::HorsLigne>()->site_vu.load());

    m.titre_page("main", "(5) ZIZUZE");
    ASSERT_TRUE(attendre([&] { return m.fenetre("main")->attentions == 1; }));
    m.titre_page("main", "(3) ZIZUZE");
    ASSERT_TRUE(attendre([&] { return m.icone("brenza")->infobulle == "Zizuze — 3 messages non lus"; }));
    m.titre_page("main", "ZIZUZE");
    ASSERT_TRUE(attendre([&] { return !m.fenetre("main")->badge; }));
    EXPECT_EQ(m.icone("brenza")->infobulle, "Zizuze");
    EXPECT_EQ(m.fenetre("main")->attentions, 1);
}

TEST(Principale, AllerDansPrincipaleGardeCheminRequeteEtFragment)
{
    test::AppliEssai essai(hors_ligne_principale());
    auto& m = essai.moteur();
    ASSERT_TRUE(demarrage::creer_fenetre_principale(essai.appli(), std::string(test::SITE_ESSAI) + "/", true));
    struct Cas {
        const char* suite;
        const char* cible;
    } cas[] = {
        {"/a/b?x=1#c", "/a/b?x=1#c"},
        {"/a#b?c", "/a#b?c"}, // a "?" in the fragment is not a query
        {"/a?#", "/a?#"},
        {"/a?x=1", "/a?x=1"},
        {"", "/"}, // no path: the root, not "" (which would reload the page)
        {"?x", "/?x"},
        {"#f", "/#f"},
    };
    for (const auto& c : cas) {
        m.sur_boucle([&] { fenetre_principale::aller_dans_principale(essai.appli(), std::string(test::SITE_ESSAI) + c.suite); });
        auto f = m.fenetre("main");
        ASSERT_TRUE(f && !f->scripts.empty());
        EXPECT_EQ(f->scripts.back(), fenetre_principale::script_aller(c.cible)) << c.suite;
    }
    m.sur_boucle([&] { fenetre_principale::aller_dans_principale(essai.appli(), "pas une adresse"); });
    EXPECT_EQ(m.fenetre("main")->scripts.back(), fenetre_principale::script_aller("/"));
}

TEST(PrincipaleDeathTest, SansFilDesNonLusLeProcessusSArrete)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::AppliEssai essai(hors_ligne_principale());
            if (!refuser_les_fils()) {
                std::fputs("filtre des fils indisponible\n", stderr);
                std::_Exit(0);
            }
            (void)demarrage::creer_fenetre_principale(essai.appli(), std::string(test::SITE_ESSAI) + "/", true);
            std::_Exit(0);
        },
        "fil non créé");
}
