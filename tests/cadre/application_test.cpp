// The framework core on the headless backend: states, windows, events, quitting, schemes,
// menus, dialogs and the caller's identity.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "cadre/pont.hpp"
#include "cadre/minuterie.hpp"
#include "cadre/runtime.hpp"
#include "cadre/schema.hpp"
#include "essai.hpp"

using namespace zizuze;
using cadre::ReponseIpc;
using test::AppliEssai;

namespace {
struct EtatA {
    int valeur = 1;
};
struct EtatB {
    std::string texte;
    explicit EtatB(std::string t) : texte(std::move(t)) {}
};
} // namespace

TEST(Application, EtatsParTypeUneSeuleFois)
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<EtatA>(); };
    AppliEssai essai(std::move(r));
    ASSERT_NE(essai.appli().etat<EtatA>(), nullptr);
    EXPECT_EQ(essai.appli().etat<EtatA>()->valeur, 1);
    EXPECT_EQ(essai.appli().etat<EtatB>(), nullptr);
    EXPECT_TRUE(essai.appli().gerer<EtatB>("tard"));
    EXPECT_FALSE(essai.appli().gerer<EtatB>("encore"));
    EXPECT_EQ(essai.appli().etat<EtatB>()->texte, "tard");

    cadre::Constructeur c(std::make_unique<cadre::MoteurSansTete>());
    c.gerer<EtatA>().gerer<EtatA>();
    auto a = c.construire({});
    ASSERT_FALSE(a);
    EXPECT_NE(a.error().find("EtatA"), std::string::npos);
}

TEST(Application, FenetresParEtiquetteEtScriptsDeDebutDansLOrdre)
{
    AppliEssai essai;
    auto f = essai.fenetre("main");
    auto options = [](const char* label) {
        cadre::OptionsFenetre o;
        o.label = label;
        return o;
    };
    EXPECT_FALSE(essai.appli().creer_fenetre(options("main")));
    EXPECT_FALSE(essai.appli().creer_fenetre(options("a b")));
    EXPECT_FALSE(essai.appli().creer_fenetre(options("")));
    auto enr = essai.moteur().fenetre("main");
    ASSERT_TRUE(enr);
    const auto& scripts = enr->description.scripts_debut;
    ASSERT_GE(scripts.size(), 3u);
    EXPECT_NE(scripts[0].find("__ZIZUZE__"), std::string::npos); // the bridge first
    auto dialogue = std::ranges::find_if(scripts, [](auto& s) { return s.find("plugin:dialog|message") != std::string::npos; });
    auto garde = std::ranges::find_if(scripts, [](auto& s) { return s.find("__zizuzeGardeDialogues") != std::string::npos; });
    ASSERT_NE(dialogue, scripts.end());
    ASSERT_NE(garde, scripts.end());
    EXPECT_LT(dialogue, garde) << "the guard runs after the dialog plug-in's script";
    auto propre = essai.fenetre("question", true);
    EXPECT_EQ(essai.moteur().fenetre("question")->etat.url, "zizuze-appli://localhost/index.html");
    EXPECT_EQ(essai.appli().fenetres(), (std::vector<std::string>{"main", "question"}));
}

TEST(Application, EvenementsJsonEchappesDansChaquePage)
{
    AppliEssai essai;
    essai.fenetre("main");
    essai.fenetre("pdf-1");
    essai.appli().emettre("aller", std::string("/a\u2028b\u2029</script>\"'"));
    for (const char* label : {"main", "pdf-1"}) {
        auto s = essai.moteur().fenetre(label)->scripts;
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0], R"(window.dispatchEvent(new CustomEvent("zizuze:aller",{detail:"/a\u2028b\u2029<\/script>\"'"}));)");
    }
}

TEST(Application, LaPageNeChoisitNiSaFenetreNiSonCadre)
{
    AppliEssai essai;
    essai.fenetre("main");
    // A sub-frame of the main window gets no rights of its top page.
    cadre::RequeteIpc r;
    r.commande = "version_pelto";
    r.fenetre = "main";
    r.origine = AppliEssai::site();
    r.cadre_principal = false;
    auto rep = essai.moteur().invoquer(r).get();
    EXPECT_EQ(rep.sorte, ReponseIpc::Sorte::erreur);
    // What the page posts carries no window, origin or frame: lire_message_page ignores them.
    auto m = cadre::lire_message_page(R"({"id":3,"cmd":"maj_etat","args":{},"fenetre":"main","webview":"main",
        "origine":{"propre":true},"cadre_principal":true,"headers":{"x-zizuze-jeton":"abc","n":1}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->requete.fenetre, "");
    EXPECT_FALSE(m->requete.origine.propre);
    EXPECT_EQ(m->requete.entetes, (coquille::EntetesIpc{{"x-zizuze-jeton", "abc"}}));
}

TEST(Application, FermetureDemandeeEmpecheeOuAccordee)
{
    std::vector<std::string> detruites;
    std::mutex m;
    test::ReglagesEssai r;
    r.constructeur = [&](cadre::Constructeur& c) {
        c.ecouteur_fenetre([&](cadre::Application&, const cadre::EvenementFenetre& e) {
            if (e.sorte == cadre::EvenementFenetre::Sorte::detruite) {
                std::lock_guard l(m);
                detruites.push_back(e.label);
            }
        });
    };
    AppliEssai essai(std::move(r));
    auto principale = essai.fenetre("main");
    principale.sur_evenement([&](cadre::EvenementFenetre& e) {
        if (e.sorte == cadre::EvenementFenetre::Sorte::fermeture_demandee) {
            e.empecher();
            (void)principale.cacher();
        }
    });
    essai.fenetre("pdf-1");
    EXPECT_FALSE(essai.moteur().demander_fermeture("main").get());
    EXPECT_FALSE(essai.moteur().fenetre("main")->etat.visible);
    EXPECT_TRUE(essai.moteur().demander_fermeture("pdf-1").get());
    EXPECT_FALSE(essai.appli().fenetre("pdf-1"));
    EXPECT_FALSE(essai.appli().fenetre("pdf-1").has_value());
    {
        std::lock_guard l(m);
        EXPECT_EQ(detruites, std::vector<std::string>{"pdf-1"});
    }
    // Operations on a window that is gone fail with a text; a handle outlives its window.
    cadre::Fenetre disparue(essai.appli().noyau(), "pdf-1");
    EXPECT_FALSE(disparue.montrer());
    EXPECT_FALSE(disparue.a_le_focus());
}

TEST(Application, QuitterAvecUnCodeOuRefuserLaDemandeDeLUtilisateur)
{
    std::atomic<int> demandes{0}, sorties{0};
    test::ReglagesEssai r;
    r.execution = [&](cadre::Application&, cadre::EvenementExecution& e) {
        if (e.sorte == cadre::EvenementExecution::Sorte::quitter_demande) {
            ++demandes;
            if (!e.code)
                e.empecher();
        }
        if (e.sorte == cadre::EvenementExecution::Sorte::sortie)
            ++sorties;
    };
    AppliEssai essai(std::move(r));
    essai.fenetre("main");
    essai.moteur().quitter_utilisateur();
    essai.moteur().sur_boucle([] {});
    EXPECT_EQ(demandes, 1);
    EXPECT_TRUE(essai.appli().fenetre("main"));
    EXPECT_EQ(essai.finir(42), 42);
    EXPECT_EQ(demandes, 2);
    EXPECT_EQ(sorties, 1);
    EXPECT_TRUE(essai.moteur().labels().empty());
}

TEST(Application, SchemaAsynchroneReponduPlusTardDUnAutreFil)
{
    std::vector<std::thread> fils;
    std::mutex m;
    test::ReglagesEssai r;
    r.pages = {{"/index.html", {"text/html", {'<', 'p', '>'}}}};
    r.constructeur = [&](cadre::Constructeur& c) {
        c.schema_asynchrone("zizuzevideo", [&](cadre::ContexteSchema ctx, cadre::RequeteHttp req,
                                               cadre::RepondeurSchema rep) {
            std::lock_guard l(m);
            fils.emplace_back([ctx, req, rep = std::move(rep)]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                rep.repondre({206, {{"X-Vue", ctx.webview}}, std::vector<std::uint8_t>(req.uri.begin(), req.uri.end())});
            });
        });
        c.schema_asynchrone("vozezurozezuz", [](cadre::ContexteSchema, cadre::RequeteHttp, cadre::RepondeurSchema) {
            // dropped without an answer
        });
    };
    AppliEssai essai(std::move(r));
    EXPECT_EQ(essai.moteur().schemas(), (std::vector<std::string>{"zizuze-appli", "zizuzevideo", "vozezurozezuz"}));
    auto a = essai.moteur().requete_schema("zizuzevideo", "video-1", {"GET", "zizuzevideo://localhost/a.m3u8", {}, {}});
    auto b = essai.moteur().requete_schema("zizuzevideo", "video-2", {"GET", "zizuzevideo://localhost/b.ts", {}, {}});
    auto ra = a.get(), rb = b.get();
    EXPECT_EQ(ra.statut, 206);
    EXPECT_EQ(std::string(ra.corps.begin(), ra.corps.end()), "zizuzevideo://localhost/a.m3u8");
    EXPECT_EQ(rb.entetes, (std::vector<std::pair<std::string, std::string>>{{"X-Vue", "video-2"}}));
    EXPECT_EQ(essai.moteur().requete_schema("vozezurozezuz", "musique", {}).get().statut, 500);
    auto page = essai.moteur().requete_schema("zizuze-appli", "main", {"GET", "zizuze-appli://localhost/", {}, {}}).get();
    EXPECT_EQ(page.statut, 200);
    EXPECT_EQ(page.entetes[0].second, "text/html");
    EXPECT_EQ(essai.moteur().requete_schema("zizuze-appli", "main", {"GET", "zizuze-appli://localhost/../x", {}, {}}).get().statut, 404);
    for (auto& f : fils)
        f.join();
}

TEST(Application, MenusEtIconeDeBarre)
{
    std::vector<std::string> choisis;
    std::mutex m;
    AppliEssai essai;
    EXPECT_FALSE(essai.appli().menu());
    ASSERT_TRUE(essai.appli().poser_menu(cadre::menu_application_par_defaut("Zizuze")));
    essai.appli().sur_menu([&](cadre::Application&, const std::string& id) {
        std::lock_guard l(m);
        choisis.push_back("app:" + id);
    });
    cadre::IconeBarre icone;
    icone.id = "brenza";
    icone.infobulle = "Zizuze";
    icone.menu.elements = {cadre::ElementMenu::element("ouvrir", "Ouvrir ZIZUZE"),
                           cadre::ElementMenu::sous_menu("Notes", {}, "notes"),
                           cadre::ElementMenu::case_a_cocher("mini-soin", "Prendre soin", true, false)};
    icone.sur_menu = [&](cadre::Application&, const std::string& id) {
        std::lock_guard l(m);
        choisis.push_back("icone:" + id);
    };
    std::atomic<int> clics{0};
    icone.sur_icone = [&](cadre::Application&, const cadre::EvenementIcone& e) {
        if (e.bouton == cadre::EvenementIcone::Bouton::gauche && e.etat == cadre::EvenementIcone::Etat::relache)
            ++clics;
    };
    ASSERT_TRUE(essai.appli().creer_icone_barre(icone));
    EXPECT_FALSE(essai.appli().creer_icone_barre(icone));
    EXPECT_TRUE(essai.appli().regler_element("mini-soin", [](cadre::ElementMenu& e) { e.coche = true; }));
    EXPECT_FALSE(essai.appli().regler_element("absent", [](cadre::ElementMenu&) {}));
    EXPECT_TRUE(essai.moteur().icone("brenza")->menu.trouver("mini-soin")->coche);
    EXPECT_TRUE(essai.appli().remplacer_sous_menu("brenza", "notes", {cadre::ElementMenu::element("note-a-1", "Courses")}));
    EXPECT_EQ(essai.moteur().icone("brenza")->menu.trouver("notes")->enfants.size(), 1u);
    EXPECT_TRUE(essai.appli().infobulle_icone_barre("brenza", "Zizuze — 2 messages non lus"));
    EXPECT_EQ(essai.moteur().icone("brenza")->infobulle, "Zizuze — 2 messages non lus");
    essai.moteur().cliquer_menu("ouvrir");
    essai.moteur().cliquer_menu("zizuze-imprimer");
    essai.moteur().cliquer_icone("brenza", {});
    essai.moteur().cliquer_icone("brenza", {cadre::EvenementIcone::Sorte::clic, cadre::EvenementIcone::Bouton::gauche,
                                            cadre::EvenementIcone::Etat::appuye});
    essai.moteur().sur_boucle([] {});
    {
        std::lock_guard l(m);
        EXPECT_EQ(choisis, (std::vector<std::string>{"icone:ouvrir", "app:zizuze-imprimer"}));
    }
    EXPECT_EQ(clics, 1);
    EXPECT_TRUE(essai.appli().retirer_icone_barre("brenza"));
    EXPECT_FALSE(essai.appli().icone_barre_existe("brenza"));
}

TEST(Application, DialogueBloquantDepuisUneTacheSeulement)
{
    AppliEssai essai;
    essai.moteur().repondre_dialogues([](const cadre::DemandeDialogue& d) {
        return cadre::ReponseDialogue{d.sorte == cadre::DemandeDialogue::Sorte::ouvrir, {"/tmp/x.pdf"}};
    });
    auto futur = essai.appli().runtime().bloquant([&] {
        cadre::DemandeDialogue d;
        d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
        d.titre = "Ouvrir";
        return essai.appli().dialogue_bloquant(d);
    });
    auto r = futur.get();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->accepte);
    EXPECT_EQ(r->chemins, std::vector<std::string>{"/tmp/x.pdf"});
    std::expected<cadre::ReponseDialogue, std::string> sur_principal;
    essai.moteur().sur_boucle([&] { sur_principal = essai.appli().dialogue_bloquant({}); });
    EXPECT_FALSE(sur_principal);
    EXPECT_EQ(essai.moteur().dialogues().size(), 1u);
}

TEST(Application, OperationsDepuisUnAutreFilFaitesSurLaBoucle)
{
    AppliEssai essai;
    auto f = essai.fenetre("main");
    std::vector<std::thread> fils;
    for (int i = 0; i < 8; ++i)
        fils.emplace_back([&, i] {
            (void)f.appliquer(cadre::op::Titre{"titre " + std::to_string(i)});
            (void)f.evaluer("1;");
            EXPECT_TRUE(f.est_visible().value_or(false));
        });
    for (auto& t : fils)
        t.join();
    EXPECT_EQ(essai.moteur().fenetre("main")->scripts.size(), 8u);
    EXPECT_TRUE(essai.moteur().fenetre("main")->etat.titre.starts_with("titre "));
}

TEST(Application, LeDernierDetenteurPeutLacherDepuisUneTache)
{
    std::promise<void> fini;
    auto futur = fini.get_future();
    {
        cadre::Constructeur c(std::make_unique<cadre::MoteurSansTete>());
        auto a = c.construire({});
        ASSERT_TRUE(a);
        cadre::Application copie = *a;
        a->runtime().lancer([copie, &fini]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            { auto derniere = std::move(copie); } // the application ends on the pool's own thread
            fini.set_value();
        });
    }
    EXPECT_EQ(futur.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Two jobs handed over back to back while one thread is idle: the second must not queue
// behind the first, which waits for it.
TEST(Reserve, UneTacheQuiEnAttendUneAutreNeLaBloquePas)
{
    using namespace std::chrono_literals;
    cadre::Reserve reserve("essai", 4);
    std::promise<void> premiere;
    reserve.lancer([&] { premiere.set_value(); });
    premiere.get_future().wait();
    std::this_thread::sleep_for(100ms); // its thread is idle again

    std::promise<void> signal_b;
    std::shared_future<void> attendu = signal_b.get_future().share();
    std::promise<bool> fin_a;
    std::promise<void> fin_b;
    reserve.lancer([&, attendu] { fin_a.set_value(attendu.wait_for(5s) == std::future_status::ready); });
    reserve.lancer([&] {
        signal_b.set_value();
        fin_b.set_value();
    });
    EXPECT_TRUE(fin_a.get_future().get()) << "A attendait B, resté dans la file";
    EXPECT_EQ(fin_b.get_future().wait_for(5s), std::future_status::ready);
}

// A joined pool: its stop lets queued work run and returns once every thread has ended, so
// nothing of its jobs runs after; a job still running past the bound is left to end alone.
TEST(Reserve, ArretJointAttendLesTachesDansSaBorne)
{
    using namespace std::chrono_literals;
    std::atomic<int> finies{0};
    {
        cadre::Reserve reserve("essai-joint", 2, cadre::Reserve::Fin::jointe);
        for (int i = 0; i < 6; ++i)
            reserve.lancer([&] {
                std::this_thread::sleep_for(20ms);
                finies.fetch_add(1);
            });
        reserve.arreter(10s);
        EXPECT_EQ(finies.load(), 6) << "l'arrêt est revenu avant la fin des tâches en file";
    }

    auto bloque = std::make_shared<std::promise<void>>();
    auto libere = bloque->get_future().share();
    std::atomic<bool> partie{false};
    {
        cadre::Reserve reserve("essai-joint", 1, cadre::Reserve::Fin::jointe);
        reserve.lancer([libere, &partie] {
            libere.wait();
            partie = true;
        });
        const auto debut = std::chrono::steady_clock::now();
        reserve.arreter(100ms);
        EXPECT_LT(std::chrono::steady_clock::now() - debut, 5s) << "l'arrêt a dépassé sa borne";
        EXPECT_FALSE(partie.load());
    }
    bloque->set_value(); // the job left running ends alone, its pool gone
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!partie.load()) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(partie.load());
}

// Delayed jobs run by their due time, never before it, all on the timer's one thread; the
// ones still waiting when the timer goes are dropped, and what they hold is let go.
TEST(Minuterie, EcheancesDansLOrdreSurUnSeulFil)
{
    using namespace std::chrono_literals;
    struct Passage {
        int ordre;
        std::chrono::steady_clock::duration apres;
        std::thread::id fil;
    };
    std::mutex m;
    std::vector<Passage> passages;
    std::promise<void> tous;
    std::optional<cadre::Minuterie> minuterie(std::in_place, "essai-minuterie");
    const auto debut = std::chrono::steady_clock::now();
    for (int ordre : {3, 1, 2}) {
        ASSERT_TRUE(minuterie->apres(ordre * 60ms, [&, ordre, debut] {
            std::lock_guard l(m);
            passages.push_back({ordre, std::chrono::steady_clock::now() - debut, std::this_thread::get_id()});
            if (passages.size() == 3)
                tous.set_value();
        }));
    }
    ASSERT_EQ(tous.get_future().wait_for(10s), std::future_status::ready);
    auto garde = std::make_shared<int>(0);
    std::weak_ptr<int> temoin = garde;
    ASSERT_TRUE(minuterie->apres(1h, [garde = std::move(garde)] {}));
    EXPECT_FALSE(temoin.expired());
    minuterie.reset();
    EXPECT_TRUE(temoin.expired()) << "un travail en attente a survécu à sa minuterie";

    std::lock_guard l(m);
    ASSERT_EQ(passages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(passages[i].ordre, i + 1);
        EXPECT_GE(passages[i].apres, (i + 1) * 60ms) << "passé avant son échéance";
        EXPECT_EQ(passages[i].fil, passages[0].fil) << "un fil par travail";
    }
    EXPECT_NE(passages[0].fil, std::this_thread::get_id());
}

// The application's delayed post runs on the main thread, once its delay has passed.
TEST(Application, SurFilPrincipalApresPasseParLaBoucle)
{
    using namespace std::chrono_literals;
    AppliEssai essai;
    std::promise<bool> principal;
    const auto debut = std::chrono::steady_clock::now();
    auto appli = essai.appli();
    ASSERT_TRUE(cadre::sur_fil_principal_apres(
        appli, 50ms, [appli, &principal] { principal.set_value(appli.est_fil_principal()); }));
    auto f = principal.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(f.get());
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 50ms);
}
