#include "coquille/dossiers_appli.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;
using namespace zizuze::coquille;
using zizuze::test::DossierTemporaire;
using zizuze::test::EnvironnementIsole;
using zizuze::test::ecrire_fichier;
using zizuze::test::lire_fichier;

namespace {

fs::path allumer_diagnostic(const EnvironnementIsole& env)
{
    fs::path d = env.donnees() / "zizuze";
    fs::create_directories(d);
    ecrire_fichier(d / "diagnostic", "");
    return d;
}

std::optional<std::string> lire_attribut(const fs::path& p)
{
    char v[256];
    ssize_t n = ::getxattr(p.c_str(), ATTRIBUT_QUARANTAINE, v, sizeof v);
    if (n < 0)
        return std::nullopt;
    return std::string(v, static_cast<std::size_t>(n));
}

} // namespace

TEST(DossiersAppli, DossiersDuProgramme)
{
    EnvironnementIsole env;
    EXPECT_EQ(dossier_appli(), env.donnees() / "zizuze");
    EXPECT_EQ(dossier_donnees_cadre(), env.donnees() / "com.brenza.desktop");
    for (std::optional<std::string> home : {std::optional<std::string>(""), std::optional<std::string>(),
                                            std::optional<std::string>("/home/\xFF")}) {
        env.definir("HOME", home);
        EXPECT_EQ(dossier_appli(), std::nullopt);
        EXPECT_EQ(dossier_donnees_cadre(), std::nullopt);
    }
}

TEST(DossiersAppli, DossiersTemporairesNommesSontPrives)
{
    EnvironnementIsole env;
    auto docs = dossier_documents();
    ASSERT_TRUE(docs) << docs.error();
    EXPECT_EQ(docs->filename(), "brenza-documents");
    struct stat st{};
    ASSERT_EQ(::lstat(docs->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(docs->parent_path().parent_path(), env.home().parent_path() / "run");  // inside $XDG_RUNTIME_DIR
    auto secours = dossier_de_secours();
    ASSERT_TRUE(secours);
    EXPECT_EQ(secours->parent_path(), docs->parent_path());

    // A link planted in place of the folder is refused, never followed.
    fs::remove_all(*docs);
    DossierTemporaire ailleurs;
    fs::create_directory_symlink(ailleurs.chemin(), *docs);
    EXPECT_FALSE(dossier_documents());
}

TEST(Diagnostic, InterrupteurEtFormat)
{
    EnvironnementIsole env;
    fs::path d = env.donnees() / "zizuze";
    journal_diagnostic("rien");
    EXPECT_FALSE(fs::exists(d));  // off: nothing created

    fs::create_directories(d / "diagnostic");  // a folder is not the switch
    EXPECT_FALSE(diagnostic_actif(d));
    journal_diagnostic("rien");
    EXPECT_FALSE(fs::exists(d / NOM_JOURNAL_DIAGNOSTIC));
    fs::remove(d / "diagnostic");

    allumer_diagnostic(env);
    EXPECT_TRUE(diagnostic_actif(d));
    // The wall clock the journal reads: time() reads a coarser one, up to a tick behind.
    auto secondes = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    auto avant = secondes();
    journal_diagnostic("contrôle : prise en main");
    journal_diagnostic("deux\nlignes");
    auto apres = secondes();
    std::string contenu = lire_fichier(d / NOM_JOURNAL_DIAGNOSTIC);
    ASSERT_EQ(contenu.front(), '[');
    auto fin = contenu.find("] ");
    long t = std::stol(contenu.substr(1, fin - 1));
    EXPECT_GE(t, avant);
    EXPECT_LE(t, apres);
    std::string prefixe = contenu.substr(0, fin + 2);
    EXPECT_EQ(contenu, prefixe + "contrôle : prise en main\n" + prefixe + "deux\nlignes\n");
    struct stat st{};
    ASSERT_EQ(::stat((d / NOM_JOURNAL_DIAGNOSTIC).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    env.definir("HOME", "");
    journal_diagnostic("sans maison");
    EXPECT_EQ(lire_fichier(d / NOM_JOURNAL_DIAGNOSTIC), contenu);
}

TEST(Diagnostic, RepartAuDelaDe256Kio)
{
    EnvironnementIsole env;
    fs::path journal = allumer_diagnostic(env) / NOM_JOURNAL_DIAGNOSTIC;
    ecrire_fichier(journal, std::string(262144, 'x'));
    journal_diagnostic("garde");
    std::string contenu = lire_fichier(journal);
    EXPECT_GT(contenu.size(), 262144u);
    EXPECT_EQ(contenu.substr(0, 262144), std::string(262144, 'x'));

    ecrire_fichier(journal, std::string(262145, 'x'));
    journal_diagnostic("neuf");
    contenu = lire_fichier(journal);
    EXPECT_EQ(contenu.front(), '[');
    EXPECT_EQ(contenu.substr(contenu.find("] ")), "] neuf\n");
}

TEST(Quarantaine, PoserEtRetirer)
{
    DossierTemporaire d;
    fs::path f = d / "facture \"mars\" l'an.pdf";
    ecrire_fichier(f, "x");
    if (::setxattr(f.c_str(), "user.zizuze.essai", "1", 1, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "ce système de fichiers n'a pas d'attributs utilisateur";

    auto avant = static_cast<unsigned long>(std::time(nullptr));
    poser_quarantaine(f);
    auto valeur = lire_attribut(f);
    ASSERT_TRUE(valeur);
    ASSERT_EQ(valeur->substr(0, 5), "0081;");
    ASSERT_EQ(valeur->substr(valeur->size() - 8), ";ZIZUZE;");
    std::string hexa = valeur->substr(5, valeur->size() - 13);
    EXPECT_EQ(hexa.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_GE(std::stoul(hexa, nullptr, 16), avant);

    testing::internal::CaptureStderr();
    retirer_quarantaine(f);
    retirer_quarantaine(f);  // no mark any more: nothing said
    retirer_quarantaine(fs::path(std::string((d / "x").string() + std::string("\0y", 2))));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(lire_attribut(f));

    poser_quarantaine(d / "absent");  // ignored
    testing::internal::CaptureStderr();
    retirer_quarantaine(d / "absent");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[fichiers] quarantaine non retirée (" + (d / "absent").string() + ") : ", 0), 0u) << err;
    EXPECT_NE(err.find("(os error 2)"), std::string::npos) << err;
}
