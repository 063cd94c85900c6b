// Side notes without a display: identifiers and labels, the notes file (its exact form,
// its loading rules, and a writer killed mid-write), titles and texts, the cascade and the
// placement at the pointer, the tray submenu, and the commands through the dispatcher on
// the headless backend (two-step close, always-on-top, end of session, ghost reports).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "demarrage/barre_etat.hpp"
#include "notes_a_part/commandes.hpp"
#include "notes_a_part/etat.hpp"
#include "notes_a_part/fantome.hpp"
#include "notes_a_part/fenetres.hpp"
#include "notes_a_part/fichier.hpp"
#include "notes_a_part/menu.hpp"
#include "notes_a_part/textes.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::notes_a_part;
using namespace std::chrono_literals;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The document kinds as the program registers them at start.
[[maybe_unused]] const bool sortes_branchees = appli::brancher_sortes_documents().has_value();

const std::string ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string ID_B = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
const std::string ID_C = "a1b2c3d4-0000-4000-8000-000000000001";

std::string lire(const fs::path& p)
{
    return test::lire_fichier(p);
}

bool attendre_court(const std::function<bool()>& c, std::chrono::milliseconds delai = 5s)
{
    auto fin = std::chrono::steady_clock::now() + delai;
    while (!c()) {
        if (std::chrono::steady_clock::now() > fin)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

cadre::Ecran ecran(double x, double y, double l, double h, double echelle = 1)
{
    cadre::Ecran e;
    e.zone_position = {x, y};
    e.zone_travail = {l, h};
    e.position = {0, 0};
    e.taille = {x + l, y + h};
    e.echelle = echelle;
    return e;
}

} // namespace

TEST(NotesAPart, IdentifiantsEtLibelles)
{
    EXPECT_TRUE(note_id_valide(ID_A));
    EXPECT_TRUE(note_id_valide(ID_B));
    std::string accent = ID_A.substr(0, 34) + "é";
    ASSERT_EQ(accent.size(), 36u);
    for (const std::string& refuse :
         std::vector<std::string>{ID_A.substr(1), ID_A + "0", "0f8fad5bd-9cb-469f-a165-70867728950e",
                                  "0f8fad5g-d9cb-469f-a165-70867728950e", accent, "{" + ID_A + "}",
                                  std::string(" ") + ID_A.substr(1)})
        EXPECT_FALSE(note_id_valide(refuse)) << refuse;
    EXPECT_EQ(note_id_du_libelle("note-" + ID_B), ID_B);
    for (const std::string& l : std::vector<std::string>{"note-", "Note-" + ID_A, "notes-" + ID_A, "mini-notes"})
        EXPECT_FALSE(note_id_du_libelle(l)) << l;
}

TEST(NotesAPart, FichierLectureEtForme)
{
    struct Cas {
        std::string texte;
        std::vector<NoteOuverte> attendu;
    } cas[] = {
        {R"({"ouvertes":[{"id":")" + ID_A + R"("}]})", {{ID_A, true}}},
        {R"({"ouvertes":[{"id":")" + ID_A + R"(","premierPlan":"false"}]})", {{ID_A, true}}},
        {R"({"ouvertes":[{"id":")" + ID_A + R"(","premierPlan":false},{"id":")" + ID_A +
             R"(","premierPlan":true},{"id":"x"},3,{"id":")" + ID_B + R"(","premierPlan":null,"autre":1}]})",
         {{ID_A, false}, {ID_B, true}}},
        {R"({"ouvertes":[")" + ID_A + R"("]})", {}},
        {R"([{"ouvertes":[]}])", {}},
        {"", {}},
        {"{\"ouvertes\":[{\"id\":\"\xff\"}]}", {}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(lire_notes_a_part(c.texte), c.attendu) << c.texte;

    EXPECT_EQ(texte_notes_a_part({{ID_A, true}, {ID_B, false}}),
              R"({"ouvertes":[{"id":")" + ID_A + R"(","premierPlan":true},{"id":")" + ID_B +
                  R"(","premierPlan":false}]})");

    // The first save creates the data folder; an empty list stays a file.
    test::EnvironnementIsole env;
    auto chemin = chemin_notes_a_part();
    ASSERT_TRUE(chemin);
    EXPECT_EQ(chemin->parent_path(), env.donnees() / "com.brenza.desktop");
    notes_a_part_sauver({});
    EXPECT_EQ(lire(*chemin), R"({"ouvertes":[]})");
    test::ecrire_fichier(*chemin, R"({"ouvertes":[{"id":"bad"},{"id":")" + ID_C + R"("}]})");
    EXPECT_EQ(notes_a_part_charger(), (std::vector<NoteOuverte>{{ID_C, true}}));
}

// A writer killed at any moment leaves the old list or the new one, whole.
TEST(NotesAPart, EcritureInterrompueJamaisTronquee)
{
    test::EnvironnementIsole env;
    std::vector<NoteOuverte> courte{{ID_A, true}}, longue;
    for (int i = 0; i < 400; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, i);
        longue.push_back({id, i % 2 == 0});
    }
    notes_a_part_sauver(courte);
    auto chemin = *chemin_notes_a_part();
    std::mt19937 hasard(42);
    for (int essai = 0; essai < 30; ++essai) {
        pid_t enfant = fork();
        ASSERT_GE(enfant, 0);
        if (enfant == 0) {
            for (;;) {
                notes_a_part_sauver(longue);
                notes_a_part_sauver(courte);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + hasard() % 20000));
        kill(enfant, SIGKILL);
        int statut = 0;
        waitpid(enfant, &statut, 0);
        auto lu = lire_notes_a_part(lire(chemin));
        EXPECT_TRUE(lu == courte || lu == longue) << "essai " << essai << " : " << lu.size() << " notes";
    }
    // Temporary files of killed writers never pass for the list.
    EXPECT_EQ(lire_notes_a_part(lire(chemin)).empty(), false);
}

TEST(NotesAPart, TitresEtTextes)
{
    const auto& fr = textes_pour_langue("fr");
    struct Cas {
        std::string entree, attendu;
    } propres[] = {
        {"  un\tdeux\nx  ", "un deux x"},
        {"\u00a0 \u3000", "Sans titre"},
        {std::string(61, 'a'), std::string(59, 'a') + "…"},
        {std::string(60, 'b'), std::string(60, 'b')},
        {"é\u0085\u009fà", "é à"},
    };
    for (const auto& c : propres)
        EXPECT_EQ(titre_note_propre(c.entree, fr.sans_titre), c.attendu) << c.entree;

    Cas titres[] = {
        {"ZIZUZE — Courses  ", "Courses"}, {"ZIZUZE - Courses", "Courses"}, {"Courses", "ZIZUZE — Note"},
        {"ZIZUZE — https://x", "ZIZUZE — Note"}, {"ZIZUZE —", "ZIZUZE — Note"}, {"ZIZUZE", "ZIZUZE"},
        {"", "ZIZUZE — Note"},
    };
    for (const auto& c : titres)
        EXPECT_EQ(titre_fenetre_note(c.entree, fr), c.attendu) << c.entree;

    EXPECT_STREQ(textes_pour_langue("it").titre, "Note");
    EXPECT_STREQ(textes_pour_langue("it").note, "Nota");
    EXPECT_STREQ(textes_pour_langue("DE-ch").titre, "Notizen");
    EXPECT_STREQ(textes_pour_langue("en_GB").ranger, "Put away all separate notes");
    EXPECT_STREQ(textes_pour_langue("pt").nouvelle, "Nouvelle note à part");
    EXPECT_STREQ(textes_pour_langue("").ouvrir, "Ouvrir la note à part");
}

TEST(NotesAPart, CascadeEtPlacement)
{
    auto e = ecran(0, 25, 1440, 875);
    EXPECT_EQ(emplacement_cascade(e, 0), (cadre::Position{1116, 49}));
    EXPECT_EQ(emplacement_cascade(e, 1), (cadre::Position{1116, 393}));
    EXPECT_EQ(emplacement_cascade(e, 2), (cadre::Position{802, 49}));
    // Lower than two margins and a row: one row; columns past the left edge stay on it.
    auto bas = ecran(100, 0, 700, 300);
    EXPECT_EQ(emplacement_cascade(bas, 1), (cadre::Position{162, 24}));
    EXPECT_EQ(emplacement_cascade(bas, 5), (cadre::Position{100, 24}));
    // The pointer at the work area's bottom-right corner: the window's corner sits there.
    auto haut = ecran(0, 25, 1440, 875, 2);
    EXPECT_EQ(placement_au_point(haut, {2880, 1800}, {600, 660}), (cadre::Position{1140, 570}));
    EXPECT_EQ(placement_au_point(haut, {400, 400}, {600, 660}), (cadre::Position{140, 183}));
}

TEST(NotesAPart, SousMenuEtPastille)
{
    const auto& fr = textes_pour_langue("fr");
    json douze = json::array();
    douze.push_back({{"id", "pas-un-id"}, {"titre", "x"}});
    for (int i = 0; i < 12; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
        douze.push_back(json::array({id, " Note\t" + std::to_string(i), i == 0 ? json("#0F0") : json(nullptr)}));
    }
    auto notes = notes_du_menu(douze, fr);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 10u);
    EXPECT_EQ(notes->front().titre, "Note 0");
    EXPECT_EQ(notes->front().couleur, (Couleur{0, 255, 0}));
    EXPECT_EQ(notes->back().id, "00000009-0000-4000-8000-000000000000");
    EXPECT_FALSE(notes_du_menu(json::array({{{"id", ID_A}}}), fr));
    EXPECT_FALSE(notes_du_menu(json::object(), fr));
    EXPECT_FALSE(notes_du_menu(json::array({json::array({ID_A, "t"})}), fr));

    auto vide = entrees_sous_menu({}, {}, fr);
    ASSERT_EQ(vide.size(), 6u);
    EXPECT_EQ(vide[0].id, "notea-titre");
    EXPECT_FALSE(vide[0].actif);
    EXPECT_EQ(vide[1].sorte, cadre::ElementMenu::Sorte::separateur);
    EXPECT_FALSE(vide[4].actif);
    EXPECT_FALSE(vide[5].actif);
    auto deux = entrees_sous_menu({{ID_A, "A", {}}, {ID_B, "", {}}}, {ID_B}, fr);
    EXPECT_EQ(deux[1].texte, "A");
    EXPECT_EQ(deux[2].texte, "✓ Sans titre");
    EXPECT_EQ(deux[2].id, "notea-ouvrir:" + ID_B);
    EXPECT_TRUE(deux[7].actif);
    // Each note shows its colour swatch; the headings and actions have none.
    auto colorees = entrees_sous_menu({{ID_A, "A", Couleur{1, 2, 3}}, {ID_B, "B", {}}}, {}, fr);
    for (const auto& [i, couleur] : {std::pair{1, std::optional<Couleur>(Couleur{1, 2, 3})}, std::pair{2, std::optional<Couleur>()}}) {
        ASSERT_TRUE(colorees[i].icone) << i;
        const auto p = pastille(couleur);
        EXPECT_EQ(colorees[i].icone->largeur, 16u);
        EXPECT_EQ(colorees[i].icone->hauteur, 16u);
        EXPECT_EQ(colorees[i].icone->rgba, std::vector<std::uint8_t>(p.begin(), p.end())) << i;
    }
    EXPECT_FALSE(colorees[0].icone);
    EXPECT_FALSE(colorees[4].icone);

    EXPECT_FALSE(couleur_hex("0F0"));
    auto p = pastille(couleur_hex("#0F0"));
    auto px = [&](int x, int y) { return std::vector<int>(&p[(y * 16 + x) * 4], &p[(y * 16 + x) * 4 + 4]); };
    EXPECT_EQ(px(8, 8), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(px(8, 0), (std::vector<int>{0, 191, 0, 255}));
    EXPECT_EQ(px(1, 1)[3], 0);
    EXPECT_EQ(pastille(couleur_hex("vert"))[8 * 64 + 32], 0x8E);
}

TEST(NotesAPart, CommandesSurLeMoteurSansTete)
{
    test::AppliEssai essai;
    essai.env().definir("BRENZA_URL", test::SITE_ESSAI);
    essai.env().definir("LANG", "fr_FR.UTF-8");
    essai.env().definir("LANGUAGE", std::nullopt);
    essai.env().definir("LC_ALL", std::nullopt);
    auto& a = essai.appli();
    auto chemin = *chemin_notes_a_part();
    test::ecrire_fichier(chemin, texte_notes_a_part({{ID_B, false}}));
    ASSERT_TRUE(demarrage::menu_barre_etat(a));
    essai.fenetre("main");

    // Only the main page sends the list; the tray's submenu then holds it.
    json liste = {{"notes", {{{"id", ID_A}, {"titre", "Courses"}, {"couleur", "#123456"}},
                             {{"id", ID_B}, {"titre", "Idées"}}}}};
    EXPECT_EQ(essai.appeler("mini-notes", "notes_a_part_menu", liste).sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(essai.appeler("main", "notes_a_part_menu", liste).sorte, cadre::ReponseIpc::Sorte::valeur);
    auto sous_menu = [&] {
        auto icone = essai.moteur().icone("brenza");
        return icone ? icone->menu.trouver("notes-a-part")->enfants : std::vector<cadre::ElementMenu>{};
    };
    auto entrees = sous_menu();
    ASSERT_EQ(entrees.size(), 8u);
    EXPECT_EQ(entrees[1].texte, "Courses");
    EXPECT_EQ(entrees[2].texte, "✓ Idées") << "listed in the file: open";
    EXPECT_EQ(essai.moteur().icone("brenza")->menu.trouver("notes-a-part")->texte, "Notes");

    // Opening: refused callers and identifiers, then a window on its thread.
    json ouvrir = {{"id", ID_A}, {"ici", false}, {"ranger", false}};
    EXPECT_EQ(essai.appeler("mini-agenda", "note_a_part_ouvrir", ouvrir).erreur, "réservé à la fenêtre principale");
    EXPECT_EQ(essai.appeler("main", "note_a_part_ouvrir", json{{"id", "x"}, {"ici", false}, {"ranger", false}}).erreur,
              "identifiant refusé");
    EXPECT_EQ(essai.appeler("main", "note_a_part_ouvrir", json{{"id", ID_A}, {"ici", false}}).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(essai.appeler("mini-notes", "note_a_part_ouvrir", ouvrir).sorte, cadre::ReponseIpc::Sorte::valeur);
    ASSERT_TRUE(attendre_court([&] { return essai.moteur().fenetre("note-" + ID_A).has_value(); }));
    auto fenetre = *essai.moteur().fenetre("note-" + ID_A);
    EXPECT_EQ(fenetre.description.options.url, std::string(test::SITE_ESSAI) + "/mini/note/" + ID_A);
    EXPECT_EQ(fenetre.description.options.titre, "ZIZUZE — Note");
    EXPECT_FALSE(fenetre.description.options.decoree);
    EXPECT_TRUE(fenetre.description.options.toujours_devant);
    ASSERT_TRUE(attendre_court([&] { return lire_notes_a_part(lire(chemin)).size() == 2; }));
    EXPECT_EQ(lire_notes_a_part(lire(chemin)), (std::vector<NoteOuverte>{{ID_B, false}, {ID_A, true}}));
    ASSERT_TRUE(attendre_court([&] { return sous_menu().size() == 8 && sous_menu()[1].texte == "✓ Courses"; }));
    auto scripts = essai.moteur().fenetre("main")->scripts;
    EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                        "window.__zizuzeNotesAPart=[\"" + ID_B + "\",\"" + ID_A +
                            "\"];window.dispatchEvent(new CustomEvent('zizuze:notes-a-part',{detail:[\"" + ID_B +
                            "\",\"" + ID_A + "\"]}));"),
              scripts.end());

    // The page's title becomes the window's.
    essai.moteur().titre_page("note-" + ID_A, "ZIZUZE — Courses  du jour");
    ASSERT_TRUE(attendre_court([&] { return essai.moteur().fenetre("note-" + ID_A)->etat.titre == "Courses du jour"; }));

    // The note's own commands.
    const std::string note = "note-" + ID_A;
    EXPECT_EQ(essai.appeler("main", "note_a_part_etat", json::object()).sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(note_de_l_appelant("note-" + ID_A.substr(1)).error(), "réservé aux notes à part");
    EXPECT_EQ(essai.appeler("note-" + ID_C, "note_a_part_etat", json::object()).valeur, (json{{"premierPlan", true}}));
    EXPECT_EQ(essai.appeler(note, "note_a_part_premier_plan", json{{"actif", false}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(essai.moteur().fenetre(note)->toujours_devant);
    EXPECT_EQ(essai.appeler(note, "note_a_part_etat", json::object()).valeur, (json{{"premierPlan", false}}));
    EXPECT_EQ(lire_notes_a_part(lire(chemin))[1], (NoteOuverte{ID_A, false}));
    auto l = essai.appeler("mini-notes", "notes_a_part_liste", json::object()).valeur;
    EXPECT_EQ(l, (json{{"ids", {ID_B, ID_A}}, {"visibles", 1}, {"max", 8}}));
    EXPECT_EQ(essai.appeler(note, "notes_a_part_liste", json::object()).sorte, cadre::ReponseIpc::Sorte::erreur);

    // The user's close goes to the page; the page's close through the command passes.
    auto f = essai.moteur().demander_fermeture(note);
    EXPECT_FALSE(f.get());
    scripts = essai.moteur().fenetre(note)->scripts;
    EXPECT_EQ(scripts.back(), SCRIPT_FERMER_NOTE);
    EXPECT_EQ(essai.appeler(note, "note_a_part_fermer", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
    ASSERT_TRUE(attendre_court([&] { return !essai.moteur().fenetre(note); }));
    EXPECT_EQ(lire_notes_a_part(lire(chemin)), (std::vector<NoteOuverte>{{ID_B, false}}));
    EXPECT_EQ(sous_menu()[1].texte, "Courses");

    // A note window showing another page closes at the first request.
    ASSERT_TRUE(ouvrir_fenetre_note(a, ID_C, std::nullopt, false));
    essai.moteur().page_chargee("note-" + ID_C, cadre::Chargement::termine, std::string(test::SITE_ESSAI) + "/connexion");
    (void)essai.moteur().naviguer("note-" + ID_C, std::string(test::SITE_ESSAI) + "/connexion").get();
    (void)essai.moteur().demander_fermeture("note-" + ID_C).get();
    EXPECT_TRUE(attendre_court([&] { return !essai.moteur().fenetre("note-" + ID_C); }));
    EXPECT_EQ(lire_notes_a_part(lire(chemin)).size(), 1u);

    // End of session: side, mini and document windows go, the rest stays.
    ASSERT_TRUE(ouvrir_fenetre_note(a, ID_A, std::nullopt, false));
    for (const char* l : {"mini-agenda", "pdf-1", "jeu-x", "question", "musique", "controle-cadre", "controle-b"})
        essai.fenetre(l);
    EXPECT_EQ(essai.appeler("mini-agenda", "fenetres_a_part_fermer", json::object()).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    auto n = essai.appeler("main", "fenetres_a_part_fermer", json::object());
    EXPECT_EQ(n.valeur, json(5)) << n.erreur;
    auto restent = essai.moteur().labels();
    std::sort(restent.begin(), restent.end());
    EXPECT_EQ(restent, (std::vector<std::string>{"controle-cadre", "main", "musique", "question"}));
    EXPECT_EQ(lire(chemin), R"({"ouvertes":[]})");
    EXPECT_EQ(sous_menu().size(), 6u) << "the page's list is forgotten too";
}

TEST(NotesAPart, Fantome)
{
    test::AppliEssai essai;
    struct Cas {
        const char* fenetre;
        json args;
        std::string erreur;
    } cas[] = {
        {"main", {{"etat", "Dehors"}}, "état refusé"},
        {"main", {{"etat", ""}}, "état refusé"},
        {"main", {{"etat", "dehors"}, {"couleur", "rouge"}}, ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(essai.appeler(c.fenetre, "note_a_part_fantome", c.args).erreur, c.erreur) << c.args;
    EXPECT_EQ(essai.appeler("mini-notes", "note_a_part_fantome", json{{"etat", "dehors"}}).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    EXPECT_TRUE(fantome().verrouiller()->est_dehors);
    EXPECT_FALSE(fantome().verrouiller()->teinte);
    EXPECT_EQ(essai.appeler("main", "note_a_part_fantome", json{{"etat", "dedans"}, {"couleur", "#abc"}}).erreur, "");
    EXPECT_EQ(fantome().verrouiller()->teinte, (Couleur{0xAA, 0xBB, 0xCC}));
    EXPECT_FALSE(fantome().verrouiller()->est_dehors);
    EXPECT_NE(essai.appeler("main", "note_a_part_fantome", json::object()).erreur.find("etat"), std::string::npos)
        << "the argument error";
    EXPECT_EQ(essai.appeler("main", "note_a_part_fantome", json{{"etat", "fin"}}).erreur, "");
    EXPECT_FALSE(fantome_actif().load());
}
