// Start-up steps of the archive windows (the child-account flag, the work-folder sweep),
// the verdict record and the shared lookups.
#include "commun.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "archives/antivirus.hpp"
#include "archives/mod/demarrage.hpp"
#include "archives/mod/fenetres.hpp"

using namespace zizuze;
using namespace zizuze::archives;
using namespace zizuze::archives::essai;

namespace {

void dater(const fs::path& p, std::chrono::system_clock::time_point t)
{
    auto s = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    struct timespec ts[2] = {{s / 1000000000, s % 1000000000}, {s / 1000000000, s % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

TEST(DemarrageArchives, CompteEnfantLuDuFichier)
{
    test::EnvironnementIsole env;
    auto chemin = chemin_archives_json();
    ASSERT_TRUE(chemin);
    EXPECT_EQ(*chemin, env.donnees() / "com.brenza.desktop/archives.json");
    fs::create_directories(chemin->parent_path());
    struct Cas {
        std::optional<std::string> contenu;
        bool avant, apres;
    };
    const Cas cas[] = {
        {std::nullopt, true, true},           {R"({"enfant":true})", false, true},
        {R"({"enfant":false})", true, false}, {R"({"enfant":"oui"})", true, false},
        {"[true]", true, false},              {"pas du json", true, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.contenu.value_or("(absent)"));
        fs::remove(*chemin);
        if (c.contenu)
            ecrire_fichier(*chemin, *c.contenu);
        Archives a;
        a.enfant = c.avant;
        charger_compte_enfant(a);
        EXPECT_EQ(a.enfant.load(), c.apres);
    }
}

TEST(DemarrageArchives, BalayageDesDossiersDeTravail)
{
    test::EnvironnementIsole env;
    EXPECT_EQ(dossier_travail_archives("apercus"), env.home() / ".cache/com.brenza.desktop/archives/apercus");
    auto dossier = dossier_travail_archives("recus");
    fs::create_directories(dossier / "vieux/sous");
    ecrire_fichier(dossier / "vieux/sous/f", "x");
    ecrire_fichier(dossier / "pile", "x");
    ecrire_fichier(dossier / "recent", "x");
    DossierTemporaire dehors;
    ecrire_fichier(dehors / "garde", "x");
    fs::create_directory_symlink(dehors.chemin(), dossier / "lien");
    auto maintenant = std::chrono::system_clock::now();
    auto jour = std::chrono::seconds(86400);
    dater(dossier / "vieux", maintenant - jour - std::chrono::seconds(1));
    dater(dossier / "pile", maintenant - jour);
    dater(dossier / "lien", maintenant - 2 * jour);
    nettoyer_dossier_travail(dossier, maintenant);
    EXPECT_EQ(arborescence(dossier), (std::vector<std::string>{"pile", "recent"}));
    EXPECT_TRUE(fs::exists(dehors / "garde"));
}

TEST(Analyse, IndisponibleEtJamaisRefusee)
{
    auto a = lancer_analyse("/x.zip");
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         ((*vue_analyse(a))["etat"] == "en-cours") && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(*vue_analyse(a), nlohmann::json::parse(R"({"etat":"indisponible","moteur":"gatekeeper","detail":"quarantaine conservée"})"));
    EXPECT_TRUE(refuser_si_menace(a));
    *a->etat.verrouiller() = Menace{"m", "d"};
    EXPECT_EQ(refuser_si_menace(a).error(), "menace:l'antivirus a trouvé une menace dans cette archive");
    auto vide = std::make_shared<Analyse>();
    EXPECT_EQ(*vue_analyse(vide), nlohmann::json::parse(R"({"etat":"en-cours","moteur":null})"));
}

TEST(FenetresArchives, GardeEtRequete)
{
    EXPECT_EQ(garde_fenetre_archives("archives-"), "");
    EXPECT_EQ(garde_fenetre_archives("archives-abc"), "abc");
    EXPECT_EQ(garde_fenetre_archives("archive").error(), "es:réservé aux fenêtres Archives");
    EXPECT_EQ(garde_fenetre_archives("main").error(), "es:réservé aux fenêtres Archives");
    EXPECT_EQ(requete_travail("lister", "/a/b.zip", std::nullopt).dump(), R"({"chemin":"/a/b.zip","mdp":null,"op":"lister"})");
    EXPECT_EQ(nom_de_fichier("/a/b.zip"), "b.zip");
    EXPECT_EQ(nom_de_fichier("/"), "");
}
