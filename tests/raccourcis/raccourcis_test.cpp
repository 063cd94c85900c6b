// Site links among launch arguments, and the desktop-shortcut commands as pages call them.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"
#include "raccourcis/raccourcis.hpp"

using namespace zizuze;
using raccourcis::raccourci_des_arguments;

namespace {

std::string nom_trouve(const std::vector<std::string>& arguments)
{
    auto r = raccourci_des_arguments(arguments);
    return r ? r->nom : "(aucun)";
}

} // namespace

TEST(Raccourcis, TableDeQuaranteCinqNomsUniques)
{
    // The build's own games come from its settings; a list of two shows the game rows.
    const std::string_view jeux[] = {"sudoku", "puissance-4"};
    auto t = raccourcis::construire_table(jeux);
    ASSERT_EQ(t.size(), 18u);
    EXPECT_EQ(t[16], (raccourcis::RaccourciSite{"jeu-sudoku", "/games?jeu=sudoku"}));
    EXPECT_EQ(t[17], (raccourcis::RaccourciSite{"jeu-puissance-4", "/games?jeu=puissance-4"}));
    EXPECT_GE(raccourcis::table_raccourcis().size(), 16u);
    std::set<std::string> noms;
    for (const auto& r : t) {
        EXPECT_TRUE(noms.insert(r.nom).second) << r.nom;
        EXPECT_TRUE(r.chemin.starts_with('/')) << r.nom;
        if (r.nom.starts_with("jeu-")) {
            EXPECT_EQ(r.chemin, "/games?jeu=" + r.nom.substr(4));
        }
    }
    EXPECT_EQ(t[0], (raccourcis::RaccourciSite{"chat", "/chat"}));
    EXPECT_EQ(t[15], (raccourcis::RaccourciSite{"tournaments", "/tournaments"}));
    EXPECT_EQ(raccourcis::raccourci_chercher(""), std::nullopt);
    EXPECT_EQ(raccourcis::raccourci_chercher("Chat"), std::nullopt);
}

TEST(Raccourcis, LienDesArguments)
{
    const std::string p = "/usr/bin/brenza-desktop";
    struct Cas {
        std::vector<std::string> arguments;
        std::string attendu;
    } cas[] = {
        {{p, "zizuze://ouvrir/chat/"}, "chat"},
        {{p, "zizuze://ouvrir/chat///"}, "chat"},
        {{p, "  zizuze://ouvrir/agenda \t"}, "agenda"},
        {{p, "\u00a0zizuze://ouvrir/agenda\u2003"}, "agenda"},
        {{p, "ZIZUZE://OUVRIR/chat"}, "(aucun)"},
        {{p, "zizuze://ouvrir/Chat"}, "(aucun)"},
        {{p, "zizuze://ouvrir/chat?x=1"}, "(aucun)"},
        {{p, "zizuze://ouvrir/"}, "(aucun)"},
        {{"zizuze://ouvrir/chat"}, "(aucun)"},
        {{}, "(aucun)"},
        {{p, "--demarrage-auto", "zizuze://ouvrir/inconnu", "zizuze://ouvrir/notes", "zizuze://ouvrir/chat"}, "notes"},
        {{p, "zizuze://ouvrir/games"}, "games"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(nom_trouve(c.arguments), c.attendu) << ::testing::PrintToString(c.arguments);
}

TEST(Raccourcis, AdresseSurLeSite)
{
    auto chat = *raccourcis::raccourci_chercher("chat");
    const std::string_view jeux[] = {"sudoku"};
    auto jeu = raccourcis::construire_table(jeux).back();
    EXPECT_EQ(raccourcis::adresse_du_raccourci("https://exemple.fr", chat), "https://exemple.fr/chat");
    // The link's path replaces the site address's own path.
    EXPECT_EQ(raccourcis::adresse_du_raccourci("https://exemple.fr:8443/app/", jeu),
              "https://exemple.fr:8443/games?jeu=sudoku");
    EXPECT_EQ(raccourcis::adresse_du_raccourci("pas une adresse", chat), std::nullopt);
}

namespace {

cadre::ReponseIpc creer(test::AppliEssai& essai, coquille::EntetesIpc entetes, const std::string& fenetre = "main")
{
    cadre::RequeteIpc r;
    r.commande = "raccourci_creer";
    r.fenetre = fenetre;
    r.webview = fenetre;
    r.origine = test::AppliEssai::site();
    r.corps = std::vector<std::uint8_t>{1, 2, 3};
    r.entetes = std::move(entetes);
    return essai.moteur().invoquer(std::move(r)).get();
}

std::string erreur(const cadre::ReponseIpc& r)
{
    return r.sorte == cadre::ReponseIpc::Sorte::erreur ? r.erreur : "(pas une erreur) " + r.valeur.dump();
}

} // namespace

TEST(Raccourcis, CommandesDesPages)
{
    test::AppliEssai essai;
    essai.fenetre("main");
    auto possible = essai.appeler("main", "raccourci_possible", nlohmann::json::object());
    ASSERT_EQ(possible.sorte, cadre::ReponseIpc::Sorte::valeur) << possible.erreur;
    EXPECT_EQ(possible.valeur, false);

    const std::string titre = "Mes%20notes";
    struct Cas {
        coquille::EntetesIpc entetes;
        std::string attendu;
    } cas[] = {
        {{{"x-zizuze-cible", "notes"}, {"x-zizuze-emplacement", "Bureau"}, {"x-zizuze-titre", titre}},
         "emplacement inconnu"},
        {{{"x-zizuze-emplacement", "bureau"}, {"x-zizuze-titre", titre}}, "cible inconnue"},
        {{{"x-zizuze-cible", "notes\x01"}, {"x-zizuze-emplacement", "bureau"}}, "cible inconnue"},
        {{{"x-zizuze-cible", "notes"}}, "emplacement inconnu"},
        {{{"x-zizuze-cible", "notes"}, {"x-zizuze-emplacement", "demarrer"}, {"x-zizuze-titre", titre}},
         "raccourcis disponibles sous Windows seulement"},
        {{{"x-zizuze-cible", "games"}, {"x-zizuze-emplacement", "bureau"}},
         "raccourcis disponibles sous Windows seulement"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(erreur(creer(essai, c.entetes)), c.attendu) << ::testing::PrintToString(c.entetes);
    // No check of the calling window of its own: the dispatcher answers another label alike.
    std::promise<cadre::ReponseIpc> p;
    auto f = p.get_future();
    cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { p.set_value(r); }), {}};
    appel.requete.commande = "raccourci_creer";
    appel.requete.fenetre = "note-1";
    appel.requete.entetes = {{"x-zizuze-cible", "chat"}, {"x-zizuze-emplacement", "bureau"}};
    ASSERT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
    EXPECT_EQ(erreur(f.get()), "raccourcis disponibles sous Windows seulement");
}
