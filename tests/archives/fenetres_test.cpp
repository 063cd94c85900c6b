// The archive windows' commands through the real command table on the headless backend
// (this test program doubles as the worker): listing, extraction, cancel, preview, repair,
// test, creation through the save dialog, drag-out, received bytes, and the launch
// arguments gathered into one creation window.
#include "commun.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"
#include "archives/antivirus.hpp"
#include "archives/mod/arguments.hpp"
#include "archives/mod/creation.hpp"
#include "archives/mod/destinations.hpp"
#include "archives/mod/extraction.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/lecture.hpp"
#include "archives/mod/ouverture.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::archives;
using namespace zizuze::archives::essai;
using namespace std::chrono_literals;

namespace {

test::ReglagesEssai reglages_fenetres()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<Archives>(); };
    return r;
}

void zip_de_texte(const fs::path& chemin, int entrees, int taille)
{
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr('f%d.txt' % i, ('ligne %d ' % i) * (int(sys.argv[3]) // 8))
)",
           {chemin.string(), std::to_string(entrees), std::to_string(taille)});
}

class CommandesArchives : public ::testing::Test {
protected:
    Archives& archives() { return *essai.appli().etat<Archives>(); }

    // A window "archives-<cle>" showing this archive.
    void montrer(const std::string& cle, const fs::path& archive, bool recu = false)
    {
        essai.fenetre("archives-" + cle);
        (*archives().fenetres.verrouiller())[cle] = FenetreArchives{{}, archive, lancer_analyse(archive), recu};
    }

    cadre::ReponseIpc brut(const std::string& commande, nlohmann::json corps, const std::string& fenetre = "archives-a")
    {
        return essai.appeler(fenetre, commande, std::move(corps));
    }

    // The answer's JSON value, or {"echec": text}.
    nlohmann::json appeler(const std::string& commande, nlohmann::json corps, const std::string& fenetre = "archives-a")
    {
        auto r = brut(commande, std::move(corps), fenetre);
        if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
            return {{"echec", r.erreur}};
        if (r.sorte == cadre::ReponseIpc::Sorte::texte_json)
            return nlohmann::json::parse(r.texte_json);
        return r.valeur;
    }

    // The same straight through the command table, past the access check.
    nlohmann::json direct(const std::string& commande, nlohmann::json corps, const std::string& fenetre)
    {
        std::promise<cadre::ReponseIpc> promesse;
        auto futur = promesse.get_future();
        cadre::Appel a{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { promesse.set_value(r); }), {}};
        a.requete.commande = commande;
        a.requete.fenetre = a.requete.webview = fenetre;
        a.requete.corps = std::move(corps);
        appli::aiguilleur_commandes(std::move(a));
        auto r = futur.get();
        if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
            return {{"echec", r.erreur}};
        return r.valeur;
    }

    nlohmann::json attendre_fin(const std::string& id, const std::string& fenetre = "archives-a")
    {
        auto limite = std::chrono::steady_clock::now() + 120s;
        for (;;) {
            auto v = appeler("archives_tache", {{"id", id}}, fenetre);
            auto etat = v.value("etat", "");
            if ((etat != "en-cours" && etat != "pause") || std::chrono::steady_clock::now() > limite)
                return v;
            std::this_thread::sleep_for(20ms);
        }
    }

    test::AppliEssai essai{reglages_fenetres()};
    DossierTemporaire d;
};

} // namespace

TEST_F(CommandesArchives, ListeExtractionApercuEtAnnulation)
{
    zip_de_texte(d / "a.zip", 2, 64);
    montrer("a", d / "a.zip");

    auto infos = appeler("archives_infos", nlohmann::json::object());
    ASSERT_TRUE(infos.contains("entrees")) << infos;
    EXPECT_EQ(infos["compteEnfant"], false);
    EXPECT_EQ(infos["entrees"].size(), 2u);
    archives().enfant.store(true);
    EXPECT_EQ(appeler("archives_infos", nlohmann::json::object())["compteEnfant"], true);
    archives().enfant.store(false);

    // Extract here: two top-level items go into a folder named after the archive.
    auto id = appeler("archives_extraire", {{"options", nullptr}});
    ASSERT_TRUE(id.is_string()) << id;
    auto v = attendre_fin(id.get<std::string>());
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(v["rapport"]["dossier"], "a") << v;
    EXPECT_TRUE(fs::exists(d / "a" / "f1.txt"));

    auto apercu = brut("archives_apercu", {{"index", 1}});
    ASSERT_EQ(apercu.sorte, cadre::ReponseIpc::Sorte::octets) << apercu.erreur;
    ASSERT_GE(apercu.octets.size(), 10u);
    EXPECT_EQ(apercu.octets[0], 6);
    EXPECT_EQ(std::string(apercu.octets.begin() + 4, apercu.octets.begin() + 10), "f1.txt");
    std::string contenu;
    for (int i = 0; i < 8; ++i)
        contenu += "ligne 1 ";
    EXPECT_EQ(std::string(apercu.octets.begin() + 10, apercu.octets.end()), contenu);
    EXPECT_TRUE(fs::is_empty(dossier_travail_archives("apercus"))) << "the preview file goes";
    EXPECT_EQ(appeler("archives_apercu", {{"index", 9}})["echec"], "corrompue:entrée inconnue");

    auto octets = brut("archives_octets_archive", nlohmann::json::object());
    ASSERT_EQ(octets.sorte, cadre::ReponseIpc::Sorte::octets);
    EXPECT_EQ(octets.octets.size(), 4 + 5 + fs::file_size(d / "a.zip"));

    // A long extraction cancelled by the page, right after it started: 256 MiB take far
    // longer to write than the worker takes to start and read the cancel.
    outil(d.chemin(), {"truncate", "-s", "256M", "zeros"});
    outil(d.chemin(), {"sh", "-c", "tar -cf - zeros | zstd -q -1 -T0 -o long.tar.zst && rm zeros"});
    montrer("b", d / "long.tar.zst");
    id = appeler("archives_extraire", {{"options", {{"mode", "vers"}, {"accordBombe", true}}}}, "archives-b");
    ASSERT_TRUE(id.is_string()) << id;
    appeler("archives_tache_annuler", {{"id", id}}, "archives-b");
    v = attendre_fin(id.get<std::string>(), "archives-b");
    EXPECT_EQ(v["etat"], "annule") << v;

    // An accepted bomb comes out whole through the window's command too.
    outil(d.chemin(), {"sh", "-c", "truncate -s 60M zeros && tar -cf - zeros | zstd -q -1 -o z.tar.zst && rm zeros"});
    montrer("c", d / "z.tar.zst");
    id = appeler("archives_extraire", {{"options", {{"mode", "vers"}, {"accordBombe", true}}}}, "archives-c");
    ASSERT_TRUE(id.is_string()) << id;
    v = attendre_fin(id.get<std::string>(), "archives-c");
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(fs::file_size(d / "z/zeros"), 60u << 20);
}

TEST_F(CommandesArchives, ReparationEtTest)
{
    zip_de_texte(d / "coupe.zip", 3, 1000);
    fs::resize_file(d / "coupe.zip", fs::file_size(d / "coupe.zip") - 100);
    montrer("a", d / "coupe.zip");
    auto id = appeler("archives_reparer", nlohmann::json::object());
    ASSERT_TRUE(id.is_string()) << id;
    auto v = attendre_fin(id.get<std::string>());
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(v["rapport"]["sauves"], 3) << v;
    EXPECT_EQ(v["rapport"]["nomSortie"], "coupe (réparé).zip");
    auto t = test::executer({"unzip", "-t", (d / "coupe (réparé).zip").string()});
    EXPECT_EQ(t.code, 0) << t.sortie;
    // The next repair does not replace the first.
    EXPECT_EQ(sortie_reparation(d / "coupe.zip", false), d / "coupe (réparé) (2).zip");

    // A 7z whose first entry's stored bytes are damaged: the test names it and goes on.
    ecrire_fichier(d / "bon.txt", std::string(4000, 'B'));
    ecrire_fichier(d / "abime.txt", std::string(4000, 'A'));
    outil(d.chemin(), {"7zz", "a", "-bd", "-mx0", "-ms=off", "abime.7z", "abime.txt", "bon.txt"});
    {
        std::fstream f(d / "abime.7z", std::ios::in | std::ios::out | std::ios::binary);
        std::string tout((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto pos = tout.find(std::string(100, 'A'));
        ASSERT_NE(pos, std::string::npos);
        f.seekp(static_cast<std::streamoff>(pos + 50));
        f.put('Z');
    }
    montrer("b", d / "abime.7z");
    id = appeler("archives_tester", nlohmann::json::object(), "archives-b");
    ASSERT_TRUE(id.is_string()) << id;
    v = attendre_fin(id.get<std::string>(), "archives-b");
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(v["rapport"]["erreurs"], nlohmann::json::parse(R"([["abime.txt","corrompue"]])")) << v;
    EXPECT_EQ(v["rapport"]["extraits"], 1) << v;

    EXPECT_EQ(appeler("archives_reparer", nlohmann::json::object(), "archives-c")["echec"], "aucune-archive:");
}

TEST_F(CommandesArchives, CreationParLeDialogueEtPiecesPerimees)
{
    ecrire_fichier(d / "src" / "a.txt", "un");
    ecrire_fichier(d / "src" / "b" / "c.txt", "deux");
    // A name the added extension turns into another existing file is asked again.
    ecrire_fichier(d / "copie.gz.tar.gz", "ancien");
    std::vector<std::string> reponses{(d / "copie.gz").string(), (d / "neuf.tar.gz").string()};
    std::size_t tour = 0;
    essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue& dd) {
        cadre::ReponseDialogue r;
        if (dd.sorte == cadre::DemandeDialogue::Sorte::enregistrer && tour < reponses.size()) {
            r.accepte = true;
            r.chemins = {reponses[tour++]};
        }
        return r;
    });
    essai.fenetre("archives-c");
    (*archives().fenetres.verrouiller())["c"] =
        FenetreArchives{{d / "src" / "a.txt", d / "src" / "b"}, std::nullopt, lancer_analyse(d / "x"), false};
    auto sources = appeler("archives_sources", nullptr, "archives-c");
    EXPECT_EQ(sources, nlohmann::json::parse(R"([{"dossier":false,"nom":"a.txt","taille":2},{"dossier":true,"nom":"b","taille":0}])"));

    auto id = appeler("archives_creer", {{"options", {{"format", "tar.gz"}}}}, "archives-c");
    ASSERT_TRUE(id.is_string()) << id;
    auto v = attendre_fin(id.get<std::string>(), "archives-c");
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(tour, 2u);
    EXPECT_EQ(test::lire_fichier(d / "copie.gz.tar.gz"), "ancien");
    auto dialogues = essai.moteur().dialogues();
    ASSERT_FALSE(dialogues.empty());
    EXPECT_EQ(dialogues.front().nom_propose, "a.txt.tar.gz");
    ASSERT_EQ(dialogues.front().filtres.size(), 1u);
    EXPECT_EQ(dialogues.front().filtres[0].nom, "GZ");
    auto t = test::executer({"tar", "-tzf", (d / "neuf.tar.gz").string()});
    EXPECT_EQ(t.code, 0) << t.erreurs;
    EXPECT_NE(t.sortie.find("b/c.txt"), std::string::npos) << t.sortie;

    // Volumes written over an older, longer set leave none of its pieces behind.
    for (const char* n : {"v.zip.001", "v.zip.002", "v.zip.003", "v.zip.004", "v.zip.005"})
        ecrire_fichier(d / n, std::string(5000, 'x'));
    ecrire_fichier(d / "src" / "gros.bin", std::string(6000, 'g'));
    reponses = {(d / "v.zip").string()};
    tour = 0;
    (*archives().fenetres.verrouiller())["c"].sources = {d / "src" / "gros.bin"};
    id = appeler("archives_creer", {{"options", {{"niveau", 0}, {"volume", 4096}}}}, "archives-c");
    v = attendre_fin(id.get<std::string>(), "archives-c");
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_TRUE(fs::exists(d / "v.zip.002"));
    EXPECT_FALSE(fs::exists(d / "v.zip.003"));
    EXPECT_FALSE(fs::exists(d / "v.zip.005"));
    t = test::executer({"7zz", "t", (d / "v.zip.001").string()});
    EXPECT_EQ(t.code, 0) << t.sortie;

    EXPECT_EQ(appeler("archives_creer", {{"options", {{"format", "ZIP"}}}}, "archives-c")["echec"],
              "non-pris-en-charge:ZIP");
}

// Each window command reads its own keys first, then refuses a window that is not an archive
// window (called past the access check, which already keeps these commands to archive windows), then needs the window's archive (or sources); a cancelled dialog and a chosen place
// that is not local answer alike everywhere.
TEST_F(CommandesArchives, PreambuleCommunEtDialogues)
{
    zip_de_texte(d / "a.zip", 1, 8);
    montrer("a", d / "a.zip");
    essai.fenetre("main");
    essai.fenetre("archives-vide");
    (*archives().fenetres.verrouiller())["vide"] = FenetreArchives{{}, std::nullopt, lancer_analyse(d / "x"), false};
    const auto vide = nlohmann::json::object();
    const std::string refus = "es:réservé aux fenêtres Archives";
    const std::string absente = "aucune-archive:";
    struct Cas {
        std::string commande;
        nlohmann::json corps;
        std::string fenetre;
        std::string attendu; // "!" and the start of the text
    } cas[] = {
        {"archives_creer", vide, "main", "commande archives_creer : argument requis absent : options"},
        {"archives_creer", {{"options", nullptr}}, "main", refus},
        {"archives_creer", {{"options", nullptr}}, "archives-vide", "es:rien à compresser"},
        {"archives_extraire", vide, "main", "commande archives_extraire : argument requis absent : options"},
        {"archives_extraire", {{"options", nullptr}}, "main", refus},
        {"archives_extraire", {{"options", nullptr}}, "archives-vide", absente},
        {"archives_reparer", vide, "main", refus},
        {"archives_reparer", vide, "archives-vide", absente},
        {"archives_tester", {{"motDePasse", 5}}, "main", "!commande archives_tester : argument « motDePasse » invalide"},
        {"archives_tester", vide, "main", refus},
        {"archives_tester", vide, "archives-vide", absente},
        {"archives_ajouter_sources", vide, "main", "commande archives_ajouter_sources : argument requis absent : dossier"},
        {"archives_ajouter_sources", {{"dossier", false}}, "main", refus},
        {"archives_retirer_source", {{"index", 0}}, "main", refus},
        {"archives_choisir", vide, "main", refus},
        {"archives_infos", vide, "main", refus},
        {"archives_infos", vide, "archives-vide", absente},
        {"archives_apercu", vide, "archives-a", "commande archives_apercu : argument requis absent : index"},
        {"archives_apercu", {{"index", 0}}, "main", refus},
        {"archives_octets_archive", vide, "archives-vide", absente},
        {"archives_glisser", {{"indices", {0}}}, "main", refus},
        {"archives_analyse", vide, "archives-vide", absente},
    };
    for (const auto& c : cas) {
        std::string texte = direct(c.commande, c.corps, c.fenetre).value("echec", "(pas une erreur)");
        if (c.attendu.starts_with("!"))
            EXPECT_TRUE(texte.starts_with(c.attendu.substr(1))) << c.commande << " -> " << texte;
        else
            EXPECT_EQ(texte, c.attendu) << c.commande << " " << c.corps << " " << c.fenetre;
    }

    std::optional<std::string> choix; // none: cancelled
    essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue&) {
        cadre::ReponseDialogue r;
        if (choix) {
            r.accepte = true;
            r.chemins = {*choix};
        }
        return r;
    });
    (*archives().fenetres.verrouiller())["vide"].sources = {d / "a.zip"};
    const auto sources = vue_sources({d / "a.zip"});
    struct Dialogue {
        std::string commande;
        nlohmann::json corps;
        std::string fenetre;
        nlohmann::json annule;
        nlohmann::json pas_local; // the answer, or {"echec": text}
    } dialogues[] = {
        {"archives_creer", {{"options", nullptr}}, "archives-vide", nullptr,
         {{"echec", "es:emplacement qui n'est pas un fichier local"}}},
        {"archives_extraire", {{"options", {{"mode", "choisir"}}}}, "archives-a", nullptr,
         {{"echec", "es:emplacement qui n'est pas un dossier local"}}},
        {"archives_choisir", vide, "archives-vide", false, {{"echec", "es:emplacement qui n'est pas un fichier local"}}},
        {"archives_ajouter_sources", {{"dossier", true}}, "archives-vide", sources, sources},
    };
    for (const auto& c : dialogues) {
        choix.reset();
        EXPECT_EQ(appeler(c.commande, c.corps, c.fenetre), c.annule) << c.commande;
        choix = "https://exemple.fr/a.zip";
        EXPECT_EQ(appeler(c.commande, c.corps, c.fenetre), c.pas_local) << c.commande;
    }
    EXPECT_TRUE(archives().taches.verrouiller()->empty()) << "no task started";
    EXPECT_FALSE(archives().fenetres.verrouiller()->at("vide").chemin);
}

TEST(NomsArchives, ProposesRecusEtChemins)
{
    struct Cas {
        nlohmann::json options;
        std::vector<fs::path> sources;
        std::string nom;
    };
    const Cas cas[] = {
        {nullptr, {"/x/rapport.pdf"}, "rapport.pdf"},
        {{{"format", "7z"}}, {"/x/photos.zip"}, "photos"},
        {{{"nom", "  ..Vacances:été..  "}}, {"/x/a"}, "Vacancesété"},
        {{{"nom", std::string(200, 'n')}}, {"/x/a"}, std::string(120, 'n')},
        {{{"nom", " ... "}}, {}, "Archive"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(nom_archive_propose(c.options, c.sources), c.nom) << c.options;

    auto r = requete_creation({{"niveau", 12}, {"volume", -5}, {"motDePasse", ""}}, {"/x/a"}, "/x/a.zip");
    EXPECT_EQ(r["niveau"], 9);
    EXPECT_TRUE(r["volume"].is_null());
    EXPECT_FALSE(r.contains("mdp"));
    for (auto niveau : {nlohmann::json(-1), nlohmann::json(3.5), nlohmann::json("7")})
        EXPECT_EQ(requete_creation({{"niveau", niveau}}, {}, "/x")["niveau"], 5);
    EXPECT_EQ(requete_creation({{"volume", 0}}, {}, "/x")["volume"], 0);

    EXPECT_EQ(chemin_avec_extension("/d/copie.gz", "tar.gz"), fs::path("/d/copie.gz.tar.gz"));
    EXPECT_EQ(chemin_avec_extension("/d/Copie.TAR.GZ", "tar.gz"), fs::path("/d/Copie.TAR.GZ"));

    EXPECT_EQ(nom_recu(std::nullopt), "archive.zip");
    EXPECT_EQ(nom_recu(std::string("a%2Fb%3Ac%3F.zip")), "abc.zip");
    EXPECT_EQ(nom_recu(std::string("..notes.zip")), "notes.zip");
    EXPECT_EQ(nom_recu(std::string(". . .")), "archive.zip");
    EXPECT_EQ(nom_recu(std::string("%20x.zip%20")), "x.zip");
    EXPECT_EQ(nom_recu(std::string(200, 'k')), std::string(150, 'k'));
    EXPECT_EQ(octets_nommes("abcde", {1, 2}).size(), 11u);
    EXPECT_EQ(octets_nommes("abcde", {1, 2})[0], 5);

    // The page's extraction options: wrong kinds count as absent; a child's account blocks.
    auto e = requete_extraction("/x/a.zip", {{"mode", "choisir"}, {"reprise", "true"}, {"bloquerExecutables", false}},
                                "/p", true);
    EXPECT_EQ(e["mode"], "dans");
    EXPECT_EQ(e["reprise"], false);
    EXPECT_EQ(e["bloquerExecutables"], true);
    EXPECT_TRUE(e["indices"].is_null());
    EXPECT_EQ(requete_extraction("/x/a.zip", 3, "/p", false)["mode"], "ici");
    EXPECT_EQ(requete_extraction("/x/a.zip", {{"mode", "Choisir"}}, "/p", false)["mode"], "Choisir");
}

TEST(ArgumentsArchives, ReconnusEtDrapeaux)
{
    std::vector<std::string> a{"programme", "Notes.ZIP", "photo.jpg", "-v", "backup.7z.003", "old.r01", "data.001",
                               "archive.tar.gz"};
    EXPECT_EQ(archives_chemins_reconnus(a, "/tmp"),
              (std::vector<std::string>{"/tmp/Notes.ZIP", "/tmp/backup.7z.003", "/tmp/old.r01", "/tmp/archive.tar.gz"}));

    DossierTemporaire d;
    ecrire_fichier(d / "-x.zip", "z");
    ecrire_fichier(d / "x.zip", "z");
    auto r = archives_arguments({"p", "--archives-extraire-ici", "--verbose", "x.zip", "-x.zip", "absent.zip"},
                                d.chemin().string());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->action, "ici");
    EXPECT_EQ(r->chemins, (std::vector<fs::path>{d / "x.zip", d / "-x.zip"}));
    EXPECT_FALSE(archives_arguments({"p", "--archives-compresser", "absent"}, d.chemin().string()));
    // A flag followed only by missing paths: the archives named among the arguments.
    EXPECT_EQ(archives_chemins_reconnus({"p", "--archives-compresser", "absent.zip"}, "/d"),
              std::vector<std::string>{"/d/absent.zip"});
    EXPECT_EQ(archives_chemins_reconnus({"", "/a/b.7z"}, "/"), std::vector<std::string>{"/a/b.7z"});
}

// A compress request gathers with those that arrived within 0.7 s of the first, even when it
// is handled after the window opened; one that arrives later gets a window of its own, while
// the first is still open.
TEST_F(CommandesArchives, CompressionApresLeRassemblementNouvelleFenetre)
{
    ecrire_fichier(d / "a.txt", "a");
    fs::create_directories(d / "b");
    ecrire_fichier(d / "c.png", "c");
    const std::string dossier = d.chemin().string();
    auto creations = [&] {
        std::vector<std::string> r;
        for (const auto& l : essai.moteur().labels())
            if (l.starts_with("archives-"))
                r.push_back(l);
        return r;
    };
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(archives_traiter_arguments(essai.appli(), {"p", "--archives-compresser", "a.txt"}, dossier, debut), 1u);
    ASSERT_TRUE(test::attendre([&] { return creations().size() == 1; }, 5s));
    const std::string premiere = creations()[0];
    ASSERT_TRUE(test::attendre([&] { return appeler("archives_sources", nullptr, premiere).size() == 1; }, 5s));
    // Arrived 0.3 s after the first, handled once its window is open: it joins it.
    EXPECT_EQ(archives_traiter_arguments(essai.appli(), {"p", "--archives-compresser", "b"}, dossier, debut + 300ms), 1u);
    EXPECT_TRUE(test::attendre([&] { return appeler("archives_sources", nullptr, premiere).size() == 2; }, 5s))
        << appeler("archives_sources", nullptr, premiere);
    // Arrived well after the gathering: a new gathering, a new window.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(archives_traiter_arguments(essai.appli(), {"p", "--archives-compresser", "c.png"}, dossier), 1u);
    ASSERT_TRUE(test::attendre([&] { return creations().size() == 2; }, 5s)) << creations().size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(creations().size(), 2u);
    std::string seconde;
    for (const auto& l : creations())
        if (l != premiere)
            seconde = l;
    ASSERT_TRUE(test::attendre([&] { return appeler("archives_sources", nullptr, seconde).size() == 1; }, 5s));
    EXPECT_EQ(appeler("archives_sources", nullptr, seconde)[0]["nom"], "c.png");
    EXPECT_EQ(appeler("archives_sources", nullptr, premiere).size(), 2u);
}

TEST_F(CommandesArchives, CompressionsRassembleesEtGlisser)
{
    ecrire_fichier(d / "a.txt", "a");
    fs::create_directories(d / "b");
    ecrire_fichier(d / "c.png", "c");
    const std::string dossier = d.chemin().string();
    // The second request reached the program 0.3 s after the first (told, not slept: a busy
    // machine could stretch a sleep past the gathering's end).
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(archives_traiter_arguments(essai.appli(), {"p", "--archives-compresser", "a.txt", "b"}, dossier, debut),
              1u);
    EXPECT_EQ(archives_traiter_arguments(essai.appli(), {"p", "--archives-compresser", "b", "c.png"}, dossier,
                                         debut + 300ms),
              1u);
    std::vector<std::string> creation;
    const auto creations = [&] {
        creation.clear();
        for (const auto& l : essai.moteur().labels())
            if (l.starts_with("archives-"))
                creation.push_back(l);
        return !creation.empty();
    };
    ASSERT_TRUE(test::attendre(creations, 30s));
    // No second window comes after the first.
    std::this_thread::sleep_for(1s);
    creations();
    ASSERT_EQ(creation.size(), 1u);
    auto f = essai.moteur().fenetre(creation[0]);
    ASSERT_TRUE(f);
    EXPECT_NE(f->description.url_complete.find("/archives?c=" + creation[0].substr(9)), std::string::npos)
        << f->description.url_complete;
    auto sources = appeler("archives_sources", nullptr, creation[0]);
    EXPECT_EQ(sources.size(), 3u) << sources;

    // Drag-out: the chosen entry is extracted into a drag folder, and the files are dragged.
    zip_de_texte(d / "g.zip", 3, 16);
    auto ouverte = archives_ouvrir_fichier(essai.appli(), d / "g.zip", false, std::nullopt);
    ASSERT_TRUE(ouverte);
    const std::string label = *ouverte;
    ASSERT_TRUE(test::attendre([&] { return essai.moteur().fenetre(label).has_value(); }, 5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(essai.moteur().fenetre(label)->description.url_complete.find("/archives?f="), std::string::npos);
    // The same archive again, without an action: the same window comes forward.
    EXPECT_EQ(archives_ouvrir_fichier(essai.appli(), d / "g.zip", false, std::nullopt), label);
    EXPECT_NE(archives_ouvrir_fichier(essai.appli(), d / "g.zip", false, "vers"), label);
    EXPECT_EQ(archives_ouvrir_fichier(essai.appli(), d / "absente.zip", false, std::nullopt),
              std::unexpected(std::string("archive introuvable")));
    EXPECT_TRUE(appeler("archives_glisser", {{"indices", {0, 2}}}, label).is_null());
    auto g = essai.moteur().fenetre(label);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->glisses.size(), 1u);
    ASSERT_EQ(g->glisses[0].size(), 2u);
    for (const auto& c : g->glisses[0])
        EXPECT_TRUE(fs::is_regular_file(c)) << c;
    EXPECT_EQ(appeler("archives_glisser", {{"indices", {7}}}, label)["echec"], "es:rien à glisser");
    EXPECT_TRUE(appeler("archives_glisser", {{"indices", nlohmann::json::array()}}, label).is_null());

    // Closing the window forgets its entry.
    const std::string cle = label.substr(9);
    EXPECT_TRUE(appeler("archives_fermer", nullptr, label).is_null());
    EXPECT_TRUE(test::attendre([&] { return !archives().fenetres.verrouiller()->contains(cle); }, 5s));
    EXPECT_EQ(appeler("archives_infos", nlohmann::json::object(), label)["echec"], "aucune-archive:");
}

TEST_F(CommandesArchives, OctetsRecusDansLaFenetreVide)
{
    zip_de_texte(d / "r.zip", 1, 8);
    auto contenu = lire_fichier(d / "r.zip");
    essai.fenetre("archives-v");
    (*archives().fenetres.verrouiller())["v"] = FenetreArchives{{}, std::nullopt, lancer_analyse(d / "x"), false};
    cadre::RequeteIpc r;
    r.commande = "archives_ouvrir_octets";
    r.fenetre = r.webview = "archives-v";
    r.origine = test::AppliEssai::site();
    r.corps = std::vector<std::uint8_t>(contenu.begin(), contenu.end());
    r.entetes = {{"x-brenza-nom", "mon%20r.zip"}};
    auto reponse = essai.moteur().invoquer(std::move(r)).get();
    ASSERT_NE(reponse.sorte, cadre::ReponseIpc::Sorte::erreur) << reponse.erreur;
    fs::path chemin;
    {
        auto f = archives().fenetres.verrouiller();
        ASSERT_TRUE(f->at("v").chemin);
        chemin = *f->at("v").chemin;
        EXPECT_TRUE(f->at("v").recu);
    }
    EXPECT_EQ(chemin.filename(), "mon r.zip");
    EXPECT_EQ(lire_fichier(chemin), contenu);
    EXPECT_EQ(essai.moteur().fenetre("archives-v")->etat.titre, "mon r.zip — ZIZUZE");
    EXPECT_EQ(appeler("archives_infos", nlohmann::json::object(), "archives-v")["entrees"].size(), 1u);
    // The received copy goes with its window.
    oublier_fenetre_archives(archives(), "v");
    EXPECT_FALSE(fs::exists(chemin.parent_path()));
}
