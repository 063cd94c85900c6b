// The dispatcher and the shell's own commands, called as pages call them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/barre_theme.hpp"
#include "appli/pdf_ouverts.hpp"
#include "appli/sortes_documents.hpp"
#include "cadre/aiguillage.hpp"
#include "cadre/arguments.hpp"
#include "configuration/commandes.hpp"
#include "documents/etat.hpp"
#include "maj/etat.hpp"

using namespace zizuze;
using cadre::ReponseIpc;
using test::AppliEssai;

namespace {

// The document kinds as the program registers them at start.
[[maybe_unused]] const bool sortes_branchees = appli::brancher_sortes_documents().has_value();

std::string erreur(const ReponseIpc& r)
{
    return r.sorte == ReponseIpc::Sorte::erreur ? r.erreur : "(pas une erreur)";
}

std::string lire(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

TEST(Aiguilleur, LaTableNeContientQueDesCommandesConnuesDansLeurMode)
{
    std::map<std::string_view, cadre::Mode> connues;
    for (const auto& c : configuration::commandes_ipc())
        connues.emplace(c.nom, c.mode);
    std::vector<std::string> presentes;
    for (const auto& l : appli::table_commandes()) {
        ASSERT_TRUE(connues.contains(l.nom)) << l.nom;
        EXPECT_EQ(connues.at(l.nom), l.mode) << l.nom;
        presentes.emplace_back(l.nom);
    }
    // Modules add their rows in name order, each name once.
    for (std::size_t i = 1; i < presentes.size(); ++i)
        EXPECT_LT(presentes[i - 1], presentes[i]);
    EXPECT_FALSE(presentes.empty());
    std::string absentes;
    for (const auto& c : configuration::commandes_ipc())
        if (std::ranges::find(presentes, c.nom) == presentes.end())
            absentes += std::string(c.nom) + " ";
    std::cout << "commandes sans gestionnaire (" << 286 - presentes.size() << ") : " << absentes << "\n";
}

namespace {

std::vector<std::string> appels_recus;
std::mutex appels_m;

void noter(cadre::Appel& a)
{
    {
        std::lock_guard l(appels_m);
        appels_recus.push_back(a.requete.commande);
    }
    a.reponse.valeur(a.requete.commande);
}

void exige_actif(cadre::Appel& a)
{
    cadre::repondre_avec(a, [](cadre::Extraction& x) -> std::expected<ReponseIpc, std::string> {
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        return ReponseIpc::json(*actif);
    });
}

constexpr cadre::LigneCommande TABLE_ESSAI[] = {
    {"note_a_part_premier_plan", cadre::Mode::synchrone, noter},
    {"permissions_mac_reglages", cadre::Mode::synchrone, noter},
    {"maj_etat", cadre::Mode::synchrone, noter},
    {"veille_bloquer", cadre::Mode::asynchrone, exige_actif},
};

} // namespace

TEST(Aiguilleur, LeNomEstCompareOctetParOctet)
{
    AppliEssai essai;
    struct Cas {
        std::string nom;
        bool trouve;
    } cas[] = {
        {"maj_etat", true},
        {"Maj_etat", false},
        {"maj_etat ", false},
        {"maj_eta", false},
        {"", false},
        {std::string(33, 'a'), false},
        {"note_a_part_premier_plan", true},
        {"permissions_mac_reglages", true},
        {"maj_etat\0", false},
    };
    cas[8].nom.push_back('\0');
    for (auto& c : cas) {
        std::promise<ReponseIpc> reponse;
        auto futur = reponse.get_future();
        cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](ReponseIpc r) { reponse.set_value(r); }), {}};
        appel.requete.commande = c.nom;
        bool trouve = cadre::aiguiller(TABLE_ESSAI, std::move(appel));
        EXPECT_EQ(trouve, c.trouve) << "[" << c.nom << "]";
        if (trouve) {
            // Names of equal length reach their own handler only.
            EXPECT_EQ(futur.get().valeur, c.nom);
        } else {
            EXPECT_FALSE(appel.reponse.repondu()) << "un nom inconnu laisse l'appel sans réponse";
        }
    }
}

TEST(Aiguilleur, UneCommandeAsynchroneSansSaCleEchoueDansSaTache)
{
    AppliEssai essai;
    std::promise<ReponseIpc> reponse;
    auto futur = reponse.get_future();
    std::thread::id fil_reponse;
    cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](ReponseIpc r) {
                           fil_reponse = std::this_thread::get_id();
                           reponse.set_value(r);
                       }),
                       {}};
    appel.requete.commande = "veille_bloquer";
    appel.requete.corps = nlohmann::json{{"raison", "appel"}};
    EXPECT_TRUE(cadre::aiguiller(TABLE_ESSAI, std::move(appel)));
    auto r = futur.get();
    EXPECT_EQ(erreur(r), "commande veille_bloquer : argument requis absent : actif");
    EXPECT_NE(fil_reponse, std::this_thread::get_id());
}

namespace {

// The integer read from {"n": <texte>} as T, or the call's error.
template <class T>
std::string entier(AppliEssai& essai, const std::string& texte)
{
    cadre::Appel a{essai.appli(), {}, cadre::Repondeur([](ReponseIpc) {}), {}};
    a.requete.commande = "essai";
    a.requete.corps = nlohmann::json{{"n", nlohmann::json::parse(texte)}};
    auto r = cadre::Extraction(a).argument<T>("n");
    return r ? std::to_string(*r) : r.error();
}

} // namespace

TEST(Aiguilleur, UnEntierHorsDeSonTypeEstUnArgumentInvalide)
{
    AppliEssai essai;
    const std::string invalide = "commande essai : argument « n » invalide : ";
    struct Cas {
        std::string (*lire)(AppliEssai&, const std::string&);
        std::string texte;
        std::string attendu; // the value read, or "!" for the invalid-argument error
    } cas[] = {
        {entier<std::uint64_t>, "-1", "!"},
        {entier<std::uint64_t>, "18446744073709551615", "18446744073709551615"},
        {entier<std::uint32_t>, "1.5", "!"},
        {entier<std::uint32_t>, "2.0", "!"},
        {entier<std::uint32_t>, "4294967296", "!"},
        {entier<std::uint32_t>, "4294967295", "4294967295"},
        {entier<std::uint32_t>, "true", "!"},
        {entier<std::uint32_t>, "\"7\"", "!"},
        {entier<std::uint8_t>, "256", "!"},
        {entier<std::uint8_t>, "255", "255"},
        {entier<int>, "1e300", "!"},
        {entier<int>, "-2147483648", "-2147483648"},
        {entier<int>, "-2147483649", "!"},
        {entier<std::int64_t>, "9223372036854775808", "!"},
        {entier<std::int64_t>, "-9223372036854775808", "-9223372036854775808"},
        {entier<std::int64_t>, "null", "!"},
    };
    for (const auto& c : cas) {
        std::string r = c.lire(essai, c.texte);
        if (c.attendu == "!")
            EXPECT_TRUE(r.starts_with(invalide)) << c.texte << " -> " << r;
        else
            EXPECT_EQ(r, c.attendu) << c.texte;
    }
    EXPECT_EQ(entier<std::uint32_t>(essai, "-1"),
              invalide + "nombre entier attendu entre 0 et 4294967295, reçu -1");
}

namespace {

// A parameter kind that counts its reads.
struct Compte {
    int* lus;
    std::expected<int, std::string> lire(const cadre::Extraction&) const { return ++*lus; }
};

} // namespace

// Parameters read in the handler's order: the first failure is the answer, nothing after it is read.
TEST(Aiguilleur, ParametresLusDansLOrdreJusquALaPremiereErreur)
{
    AppliEssai essai;
    essai.fenetre("archives-1");
    struct Cas {
        std::string corps;
        std::string attendu; // the values read, or the call's error
        int lus;             // reads of the counting kind placed last
    } cas[] = {
        {R"({"id":"a","n":3})", "archives-1 a 3 - 1", 1},
        {R"({"id":"a","n":3,"texte":null})", "archives-1 a 3 - 1", 1},
        {R"({"id":"a","n":3,"texte":"t"})", "archives-1 a 3 t 1", 1},
        {R"({"n":3})", "commande essai : argument requis absent : id", 0},
        {R"({"id":"a"})", "commande essai : argument requis absent : n", 0},
        {R"({"id":7})", "!commande essai : argument « id » invalide : ", 0},
        {R"({"id":"a","n":-1})", "!commande essai : argument « n » invalide : ", 0},
        {R"({"id":"a","n":3,"texte":5})", "!commande essai : argument « texte » invalide : ", 0},
        {R"([1,2])", "commande essai : argument requis absent : id", 0},
    };
    for (const auto& c : cas) {
        cadre::Appel a{essai.appli(), {}, cadre::Repondeur([](ReponseIpc) {}), {}};
        a.requete.commande = "essai";
        a.requete.fenetre = "archives-1";
        a.requete.corps = nlohmann::json::parse(c.corps);
        int lus = 0;
        auto p = cadre::lire_parametres(cadre::Extraction(a), cadre::fenetre_appelante, cadre::requis<std::string>("id"),
                                        cadre::requis<std::uint64_t>("n"), cadre::facultatif<std::string>("texte"),
                                        Compte{&lus});
        std::string lu;
        if (p) {
            auto& [fenetre, id, n, texte, compte] = *p;
            lu = fenetre.label() + " " + id + " " + std::to_string(n) + " " + texte.value_or("-") + " " +
                 std::to_string(compte);
        } else {
            lu = p.error();
        }
        if (c.attendu.starts_with("!"))
            EXPECT_TRUE(lu.starts_with(c.attendu.substr(1))) << c.corps << " -> " << lu;
        else
            EXPECT_EQ(lu, c.attendu) << c.corps;
        EXPECT_EQ(lus, c.lus) << c.corps;
    }
    // A window gone is the framework's error, before any key.
    cadre::Appel a{essai.appli(), {}, cadre::Repondeur([](ReponseIpc) {}), {}};
    a.requete.commande = "essai";
    a.requete.fenetre = "partie";
    a.requete.corps = nlohmann::json::object();
    auto p = cadre::lire_parametres(cadre::Extraction(a), cadre::fenetre_appelante, cadre::requis<std::string>("id"));
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), cadre::erreur_hors_fenetre("essai"));
}

namespace {

void lance(cadre::Appel&)
{
    throw std::runtime_error("boum");
}

constexpr cadre::LigneCommande TABLE_LANCE[] = {
    {"lance_sync", cadre::Mode::synchrone, lance},
    {"lance_async", cadre::Mode::asynchrone, lance},
};

} // namespace

// A handler that throws answers its call with the cause, on the loop as in a task.
TEST(Aiguilleur, UnGestionnaireQuiLanceRepondUneErreur)
{
    for (const char* nom : {"lance_sync", "lance_async"}) {
        AppliEssai essai;
        std::promise<ReponseIpc> reponse;
        auto futur = reponse.get_future();
        cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](ReponseIpc r) { reponse.set_value(r); }), {}};
        appel.requete.commande = nom;
        EXPECT_TRUE(cadre::aiguiller(TABLE_LANCE, std::move(appel)));
        EXPECT_EQ(erreur(futur.get()), std::string("commande ") + nom + " : erreur interne : boum");
    }
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gestionnaire_ipc([](cadre::Appel&&) -> bool { throw std::runtime_error("boum"); });
    };
    AppliEssai essai(std::move(r));
    essai.fenetre("main");
    EXPECT_EQ(erreur(essai.appeler("main", "maj_etat", nlohmann::json::object())),
              "commande maj_etat : erreur interne : boum");
    // The loop is still there for the next call.
    EXPECT_EQ(essai.appeler("main", "version_pelto", nlohmann::json::object()).sorte, ReponseIpc::Sorte::erreur);
}

TEST(Aiguilleur, UnNomAutoriseMaisSansGestionnaireRecoitLErreurIntrouvable)
{
    // Every granted name has its row in the program's table: a dispatcher that handles
    // nothing stands for an application without this command.
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gestionnaire_ipc([](cadre::Appel&&) { return false; }); };
    AppliEssai essai(r);
    essai.fenetre("main");
    EXPECT_EQ(erreur(essai.appeler("main", "mediatheque_resume_ia_suivant", nlohmann::json::object())),
              "unknown command mediatheque_resume_ia_suivant");
    // A name outside the access table is refused before the dispatcher.
    EXPECT_EQ(erreur(essai.appeler("main", "Maj_etat", nlohmann::json::object())), "Maj_etat not allowed by ACL");
}

TEST(CommandesCoquille, VersionDepuisChaqueFenetre)
{
    AppliEssai essai;
    for (auto [label, propre] : {std::pair{"main", false}, {"main", true}, {"pdf-1", false}, {"archives-2", true}}) {
        if (!essai.appli().fenetre(label))
            essai.fenetre(label, propre);
        auto r = essai.appeler(label, "version_pelto", nlohmann::json::object(),
                               propre ? AppliEssai::propre() : AppliEssai::site());
        ASSERT_EQ(r.sorte, ReponseIpc::Sorte::valeur) << label << " " << r.erreur;
        EXPECT_EQ(r.valeur, "1.1.81");
    }
}

TEST(CommandesCoquille, MajEtatReserveALaFenetrePrincipale)
{
    AppliEssai essai;
    essai.fenetre("main");
    essai.fenetre("question", true);
    essai.fenetre("pdf-1");
    // pdf-1 has no grant: the access check refuses it first; main grants it.
    EXPECT_EQ(erreur(essai.appeler("pdf-1", "maj_etat", nlohmann::json::object())), "maj_etat not allowed by ACL");
    // Past the access check (dispatcher called directly), the handler's own rule.
    for (const char* label : {"question", "pdf-1", "mainx", "Main"}) {
        std::promise<ReponseIpc> p;
        auto f = p.get_future();
        cadre::Appel a{essai.appli(), {}, cadre::Repondeur([&](ReponseIpc r) { p.set_value(r); }), {}};
        a.requete.commande = "maj_etat";
        a.requete.fenetre = label;
        ASSERT_TRUE(appli::aiguilleur_commandes(std::move(a)));
        auto r = f.get();
        if (essai.appli().fenetre(label))
            EXPECT_EQ(erreur(r), "réservé à la fenêtre principale") << label;
        else
            EXPECT_EQ(erreur(r), "commande maj_etat : l'appel ne vient pas d'une fenêtre") << label;
    }
    auto r = essai.appeler("main", "maj_etat", nlohmann::json::object());
    ASSERT_EQ(r.sorte, ReponseIpc::Sorte::texte_json) << r.erreur;
    EXPECT_TRUE(r.texte_json.starts_with(R"({"priseEnCharge":true,"versionActuelle":"1.1.81","phase":"inactif","erreur":null,)"))
        << r.texte_json;
    EXPECT_TRUE(r.texte_json.ends_with(R"("auto":true,"attente":null,"systeme":"mac"})")) << r.texte_json;
}

TEST(CommandesCoquille, SonnerieEtAttente)
{
    AppliEssai essai;
    essai.fenetre("main");
    EXPECT_EQ(erreur(essai.appeler("main", "maj_sonnerie", nlohmann::json::object())),
              "commande maj_sonnerie : argument requis absent : actif");
    EXPECT_EQ(essai.appeler("main", "maj_sonnerie", nlohmann::json{{"actif", true}}).valeur, nullptr);
    EXPECT_TRUE(maj::sonnerie_depuis().verrouiller()->has_value());
    auto r = essai.appeler("main", "maj_etat", nlohmann::json::object());
    EXPECT_NE(r.texte_json.find(R"("attente":"appel")"), std::string::npos);
    essai.appeler("main", "maj_sonnerie", nlohmann::json{{"actif", false}});
    EXPECT_FALSE(maj::sonnerie_depuis().verrouiller()->has_value());
    EXPECT_NE(erreur(essai.appeler("main", "maj_sonnerie", nlohmann::json{{"actif", "oui"}})).find("« actif » invalide"),
              std::string::npos);
}

TEST(CommandesCoquille, FenetreThemeEcritLeFichierPourLaPrincipaleSeulement)
{
    AppliEssai essai;
    essai.fenetre("main");
    essai.fenetre("pdf-1");
    auto fichier = essai.env().donnees() / "com.brenza.desktop" / "barre-theme.txt";
    struct Cas {
        nlohmann::json corps;
        const char* attendu;
        std::optional<cadre::Theme> theme;
    } cas[] = {
        {nlohmann::json::object(), "systeme - -", std::nullopt},
        {{{"sombre", true}, {"fond", "#ABC"}}, "sombre #aabbcc -", cadre::Theme::sombre},
        {{{"sombre", false}, {"fond", "ABC"}, {"texte", "  #0F0 "}}, "clair - #00ff00", cadre::Theme::clair},
        {{{"sombre", nullptr}, {"fond", "#abcd"}}, "systeme - -", std::nullopt},
        {nullptr, "systeme - -", std::nullopt},
        {nlohmann::json::array({true}), "systeme - -", std::nullopt},
    };
    for (const auto& c : cas) {
        auto r = essai.appeler("main", "fenetre_theme", c.corps);
        ASSERT_EQ(r.sorte, ReponseIpc::Sorte::valeur) << c.corps << " " << r.erreur;
        EXPECT_EQ(lire(fichier), c.attendu) << c.corps;
        EXPECT_EQ(essai.moteur().fenetre("main")->theme, c.theme) << c.corps;
    }
    // Another window changes its own look and leaves the file alone.
    essai.appeler("pdf-1", "fenetre_theme", nlohmann::json{{"sombre", true}});
    EXPECT_EQ(essai.moteur().fenetre("pdf-1")->theme, cadre::Theme::sombre);
    EXPECT_EQ(lire(fichier), "systeme - -");
    // Raw bytes: every argument is refused.
    EXPECT_EQ(erreur(essai.appeler("main", "fenetre_theme", std::vector<std::uint8_t>{1, 2})),
              "commande fenetre_theme : l'argument « sombre » attend une valeur, mais l'appel a transmis des octets "
              "bruts");
}

TEST(CommandesCoquille, BarreThemeLecture)
{
    using appli::Couleur;
    EXPECT_EQ(appli::couleur_hex(" #0F0 "), (Couleur{0, 255, 0}));
    EXPECT_EQ(appli::couleur_hex("#f8f"), (Couleur{255, 136, 255}));
    EXPECT_EQ(appli::couleur_hex("\u00a0#1e1e1e\u3000"), (Couleur{30, 30, 30}));
    for (const char* faux : {"", "#", "#12", "#1234", "#12345g", "123456", "# 123", "#1234567"})
        EXPECT_FALSE(appli::couleur_hex(faux)) << faux;
    auto b = appli::lire_barre_theme("sombre #1e1e1e -");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->theme, cadre::Theme::sombre);
    EXPECT_EQ(b->fond, (Couleur{30, 30, 30}));
    EXPECT_FALSE(b->texte);
    EXPECT_EQ(appli::lire_barre_theme("\n clair\t")->theme, cadre::Theme::clair);
    EXPECT_FALSE(appli::lire_barre_theme("Sombre"));
    EXPECT_FALSE(appli::lire_barre_theme("  "));
}

TEST(CommandesCoquille, ApparenceDonneeAUneNouvelleFenetre)
{
    AppliEssai essai;
    auto fichier = essai.env().donnees() / "com.brenza.desktop" / "barre-theme.txt";
    auto f = essai.fenetre("question", true);
    appli::appliquer_barre_theme(f);
    EXPECT_EQ(essai.moteur().fenetre("question")->theme, std::nullopt);
    std::filesystem::create_directories(fichier.parent_path());
    std::ofstream(fichier) << "clair";
    appli::appliquer_barre_theme(f);
    EXPECT_EQ(essai.moteur().fenetre("question")->theme, cadre::Theme::clair);
    std::ofstream(fichier) << "Sombre #000 -";
    appli::appliquer_barre_theme(f);
    EXPECT_EQ(essai.moteur().fenetre("question")->theme, cadre::Theme::clair);
    // A file that is not UTF-8 text is unreadable, whatever its first word.
    std::ofstream(fichier, std::ios::binary) << "sombre \xff";
    appli::appliquer_barre_theme(f);
    EXPECT_EQ(essai.moteur().fenetre("question")->theme, cadre::Theme::clair);
    std::ofstream(fichier, std::ios::binary) << "sombre \xe9 -";
    appli::appliquer_barre_theme(f);
    EXPECT_EQ(essai.moteur().fenetre("question")->theme, cadre::Theme::clair);
    std::ofstream(fichier, std::ios::binary) << "sombre\u00a0-";
    appli::appliquer_barre_theme(f);
    EXPECT_EQ(essai.moteur().fenetre("question")->theme, cadre::Theme::sombre);
}

TEST(CommandesCoquille, FenetreProtegee)
{
    AppliEssai essai;
    essai.fenetre("main");
    EXPECT_EQ(essai.appeler("main", "fenetre_protegee", nlohmann::json{{"actif", true}}).valeur, nullptr);
    EXPECT_TRUE(essai.moteur().fenetre("main")->protegee);
    essai.appeler("main", "fenetre_protegee", nlohmann::json{{"actif", false}});
    EXPECT_FALSE(essai.moteur().fenetre("main")->protegee);
    EXPECT_EQ(erreur(essai.appeler("main", "fenetre_protegee", nlohmann::json{{"actif", nullptr}})).find("invalide") !=
                  std::string::npos,
              true);
}

TEST(CommandesCoquille, QuestionContenu)
{
    AppliEssai essai;
    essai.fenetre("question", true);
    essai.fenetre("questionnaire", true);
    EXPECT_EQ(erreur(essai.appeler("question", "question_contenu", nlohmann::json::object(), AppliEssai::propre())),
              "aucune question");
    auto docs = essai.appli().etat<documents::DocumentsAPart>();
    *docs->question.verrouiller() = documents::QuestionEnAttente{"quitter", nlohmann::json{{"titre", "Quitter ?"}}, {}};
    for (int i = 0; i < 2; ++i) {
        auto r = essai.appeler("question", "question_contenu", nlohmann::json::object(), AppliEssai::propre());
        EXPECT_EQ(r.valeur, (nlohmann::json{{"titre", "Quitter ?"}})) << "la question reste en place";
    }
    std::promise<ReponseIpc> p;
    auto f = p.get_future();
    cadre::Appel a{essai.appli(), {}, cadre::Repondeur([&](ReponseIpc r) { p.set_value(r); }), {}};
    a.requete.commande = "question_contenu";
    a.requete.fenetre = "questionnaire";
    appli::aiguilleur_commandes(std::move(a));
    EXPECT_EQ(erreur(f.get()), "réservé à la question");
}

TEST(CommandesCoquille, PrendreDocumentOuvert)
{
    AppliEssai essai;
    essai.fenetre("main");
    auto r = essai.appeler("main", "prendre_document_ouvert", nlohmann::json::object());
    ASSERT_EQ(r.sorte, ReponseIpc::Sorte::octets);
    EXPECT_TRUE(r.octets.empty());
    auto file = essai.appli().etat<appli::PdfOuverts>();
    file->file.verrouiller()->push_back({"a.pdf", {1, 2, 3}, {9}});
    file->file.verrouiller()->push_back({"b", {}, {}});
    r = essai.appeler("main", "prendre_document_ouvert", nlohmann::json::object());
    EXPECT_EQ(r.octets, (std::vector<std::uint8_t>{5, 0, 0, 0, 'a', '.', 'p', 'd', 'f', 1, 2, 3}));
    r = essai.appeler("main", "prendre_document_ouvert", nlohmann::json::object());
    EXPECT_EQ(r.octets, (std::vector<std::uint8_t>{1, 0, 0, 0, 'b'}));
}

TEST(CommandesCoquille, EtatNonEnregistreNommeLEtatEtLaCommande)
{
    test::ReglagesEssai r;
    r.etats_coquille = false;
    AppliEssai essai(std::move(r));
    essai.fenetre("main");
    EXPECT_EQ(erreur(essai.appeler("main", "prendre_document_ouvert", nlohmann::json::object())),
              "commande prendre_document_ouvert : état non enregistré : zizuze::appli::PdfOuverts");
}

TEST(CommandesCoquille, MessagerieEtatPourLesDocumentsAPart)
{
    AppliEssai essai;
    const std::string note = "note-0f8c2a9e-1b2c-4d5e-8f90-a1b2c3d4e5f6";
    struct Cas {
        std::string label;
        bool admis;
    } cas[] = {{"pdf-", true},          {"archives-3", true}, {"musique", true},       {note, true},
               {"musiques", false},     {"musique-mini", false}, {"note-12", false}, {"main", false},
               {"question", false},     {"archive-1", false}};
    auto docs = essai.appli().etat<documents::DocumentsAPart>();
    for (const auto& c : cas) {
        essai.fenetre(c.label);
        std::promise<ReponseIpc> p;
        auto f = p.get_future();
        cadre::Appel a{essai.appli(), {}, cadre::Repondeur([&](ReponseIpc r) { p.set_value(r); }), {}};
        a.requete.commande = "messagerie_etat";
        a.requete.fenetre = c.label;
        appli::aiguilleur_commandes(std::move(a));
        auto r = f.get();
        if (c.admis)
            EXPECT_EQ(r.valeur, (nlohmann::json{{"ouverte", true}})) << c.label;
        else
            EXPECT_EQ(erreur(r), "réservé aux documents à part") << c.label;
    }
    docs->messagerie_fermee = true;
    EXPECT_EQ(essai.appeler("pdf-", "messagerie_etat", nlohmann::json::object()).valeur,
              (nlohmann::json{{"ouverte", false}}));
}
