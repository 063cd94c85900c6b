// The GTK backend in a real WebKitGTK window under Xvfb: a page of a local fake site checks
// the dialog guard, the bridge (value, 64 MiB raw bytes, headers, the engine's caller), the
// access check before the dispatcher, a custom scheme answered from a worker thread, a
// foreign frame without rights that the navigation handler never sees, and a foreign
// navigation handed to the system opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "cadre/ipc.hpp"
#include "cadre/plugins/garde_dialogues.hpp"
#include "cadre/plugins/ouvreur.hpp"
#include "cadre/schema.hpp"
#include "cadre/url.hpp"
#include "configuration/configuration.hpp"
#include "site_local.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

namespace {

using namespace zizuze;
using nlohmann::json;

// The page's checks, each result under its name; posted back to the site at the end.
constexpr const char* PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>Essai</title></head>
<body style="background:#204080"><iframe id="f" src="FRAME/cadre"></iframe><script>
var r={};
function fini(){fetch('/resultat',{method:'POST',body:JSON.stringify(r)});}
window.addEventListener('message',function(e){r.cadre=e.data;});
window.addEventListener('zizuze:essai',function(e){r.evenement=e.detail;});
(async function(){
  r.garde=window.__zizuzeGardeDialogues; r.confirm=confirm('x'); r.langues=navigator.languages;
  try{r.version=await window.__ZIZUZE__.invoke('version_pelto',undefined,{headers:{'x-brenza-nom':'essai%20un'}});}catch(e){r.version='ERREUR '+e;}
  var n=64*1024*1024;var u=new Uint8Array(n);for(var i=0;i<n;i++)u[i]=(i*7+(i>>>20))&255;
  try{var b=new Uint8Array(await window.__ZIZUZE__.invoke('archives_ouvrir_octets',u.buffer));
    var ok=b.length===n;for(var i=0;ok&&i<n;i++)if(b[i]!==u[i])ok=false;r.octets=ok?b.length:-1;}catch(e){r.octets='ERREUR '+e;}
  try{await window.__ZIZUZE__.invoke('ohl_nouveau',{});r.refus='accepté';}catch(e){r.refus=String(e);}
  try{await window.__ZIZUZE__.invoke('mediatheque_resume_ia_suivant',{});r.inconnue='accepté';}catch(e){r.inconnue=String(e);}
  var tropVieille=/not allowed|not found|unknown command|ACL/i;r.tropVieille=[tropVieille.test(r.refus),tropVieille.test(r.inconnue)];
  try{var v=await fetch('zizuzevideo://localhost/film.mp4',{headers:{Range:'bytes=0-'}});
    r.video={statut:v.status,fil:v.headers.get('X-Fil'),taille:(await v.arrayBuffer()).byteLength};}catch(e){r.video='ERREUR '+e;}
  await new Promise(function(ok){setTimeout(ok,300);});
  location.href='https://exemple.invalid/chemin?q=1';
  await new Promise(function(ok){setTimeout(ok,700);});
  r.adresse=location.href;
  fini();
})();
</script></body></html>)HTML";

// A frame of another origin: no bridge, and a direct post to the bridge scheme is refused.
constexpr const char* CADRE = R"HTML(<!doctype html><html><body><script>
(async function(){var r={pont:typeof window.__ZIZUZE__};
try{var x=await fetch('zizuze-ipc://localhost/version_pelto',{method:'POST',body:'{}',headers:{'Content-Type':'application/json'}});
r.statut=x.status;r.texte=await x.text();}catch(e){r.statut='ERREUR '+e;}
parent.postMessage(r,'*');})();
</script></body></html>)HTML";

struct Appels {
    std::mutex m;
    std::vector<std::string> commandes;
    std::vector<cadre::RequeteIpc> requetes;
    std::vector<std::string> navigations;
    std::vector<std::string> menus;
};

std::string remplacer(std::string s, const std::string& motif, const std::string& par)
{
    for (auto p = s.find(motif); p != std::string::npos; p = s.find(motif, p + par.size()))
        s.replace(p, motif.size(), par);
    return s;
}

class EnvironnementGtk : public ::testing::Environment {
public:
    void SetUp() override
    {
        env = std::make_unique<test::EnvironnementIsole>();
        env->definir("NO_AT_BRIDGE", "1");
        // A stand-in browser: GIO hands https addresses to it, and it writes down what it got.
        auto script = env->home() / "faux-navigateur.sh";
        ouvert = env->home() / "ouvert.txt";
        test::ecrire_fichier(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + ouvert.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        test::ecrire_fichier(env->donnees() / "applications" / "faux-navigateur.desktop",
                             "[Desktop Entry]\nType=Application\nName=Faux\nExec=" + script.string()
                                 + " %u\nMimeType=x-scheme-handler/https;inode/directory;\n");
        test::ecrire_fichier(env->config() / "mimeapps.list",
                             "[Default Applications]\nx-scheme-handler/https=faux-navigateur.desktop\n"
                             "inode/directory=faux-navigateur.desktop\n");
        // The user prefers dark applications; the window theme's "system" choice comes back to it.
        test::ecrire_fichier(env->config() / "gtk-3.0" / "settings.ini",
                             "[Settings]\ngtk-application-prefer-dark-theme=true\n");
    }
    void TearDown() override { env.reset(); }
    std::unique_ptr<test::EnvironnementIsole> env;
    std::filesystem::path ouvert;
};

EnvironnementGtk* environnement = static_cast<EnvironnementGtk*>(
    ::testing::AddGlobalTestEnvironment(new EnvironnementGtk));

TEST(MoteurGtk, PageDuSiteDansUneVraieFenetre)
{
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";
    std::promise<json> resultat;
    auto futur = resultat.get_future();
    std::once_flag une_fois;
    std::shared_ptr<cadre::Application> appli_vue;
    std::mutex m_appli;
    test::SiteLocal cadre_etranger({{"/cadre", CADRE}}, {});
    std::unique_ptr<test::SiteLocal> site;
    site = std::make_unique<test::SiteLocal>(
        std::map<std::string, std::string>{{"/", remplacer(PAGE, "FRAME", "http://localhost:" + std::to_string(cadre_etranger.port()))}},
        [&](const std::string& chemin, const std::string& corps) {
            if (chemin != "/resultat")
                return;
            std::call_once(une_fois, [&] {
                resultat.set_value(json::parse(corps, nullptr, false));
                std::lock_guard l(m_appli);
                if (!appli_vue)
                    return;
                // Ctrl+P in the window, as the keyboard would give it to GTK's accelerators.
                appli_vue->sur_fil_principal([] {
                    GList* fenetres = gtk_window_list_toplevels();
                    for (GList* f = fenetres; f; f = f->next)
                        if (gtk_widget_get_visible(GTK_WIDGET(f->data)))
                            gtk_accel_groups_activate(G_OBJECT(f->data), GDK_KEY_p, GDK_CONTROL_MASK);
                    g_list_free(fenetres);
                });
                appli_vue->quitter(0);
            });
        });
    const std::string origine = site->origine();

    auto appels = std::make_shared<Appels>();
    for (const auto& [nom, valeur] : {std::pair<const char*, std::optional<std::string>>{"LANG", "C.UTF-8"},
                                      {"LANGUAGE", "de"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}})
        environnement->env->definir(nom, valeur);
    auto moteur = cadre::creer_moteur_gtk();
    ASSERT_EQ(moteur->nom(), "gtk");
    cadre::Constructeur c(std::move(moteur));
    c.plugin(std::make_unique<cadre::PluginDialogue>())
        .plugin(std::make_unique<cadre::PluginGardeDialogues>())
        .plugin(std::make_unique<cadre::PluginOuvreur>());
    c.gestionnaire_ipc([appels](cadre::Appel&& a) {
        {
            std::lock_guard l(appels->m);
            appels->commandes.push_back(a.requete.commande);
            auto copie = a.requete;
            copie.corps = nlohmann::json();
            appels->requetes.push_back(std::move(copie));
        }
        if (a.requete.commande == "version_pelto") {
            a.reponse.valeur(std::string(configuration::VERSION));
            return true;
        }
        if (a.requete.commande == "archives_ouvrir_octets") {
            auto* o = std::get_if<std::vector<std::uint8_t>>(&a.requete.corps);
            if (!o)
                a.reponse.erreur("octets attendus");
            else
                a.reponse.octets(std::move(*o));
            return true;
        }
        return false;
    });
    c.schema_asynchrone("zizuzevideo", [origine](cadre::ContexteSchema ctx, cadre::RequeteHttp r, cadre::RepondeurSchema rep) {
        std::thread([ctx, r = std::move(r), rep = std::make_shared<cadre::RepondeurSchema>(std::move(rep)), origine] {
            std::string plage;
            for (auto& [n, v] : r.entetes)
                if (n == "Range" || n == "range")
                    plage = v;
            coquille::ReponseLocale reponse{plage == "bytes=0-" ? std::uint16_t(206) : std::uint16_t(200),
                                            {{"Content-Type", "video/mp4"},
                                             {"Content-Range", "bytes 0-9999/10000"},
                                             {"Access-Control-Allow-Origin", origine},
                                             {"Access-Control-Expose-Headers", "X-Fil"},
                                             {"X-Fil", ctx.appli.est_fil_principal() ? "principal" : "travailleur"}},
                                            std::vector<std::uint8_t>(10000, 7)};
            rep->repondre(std::move(reponse));
        }).detach();
    });
    c.preparation([appels, origine](cadre::Application& a) -> std::expected<void, std::string> {
        cadre::OptionsFenetre o;
        o.label = "main";
        o.url = origine + "/";
        o.taille = cadre::Taille{900, 700};
        o.navigation = [appels, origine, a](const std::string& url) {
            {
                std::lock_guard l(appels->m);
                appels->navigations.push_back(url);
            }
            if (url.starts_with("https://")) {
                (void)a.ouvrir_dehors(url);
                return false;
            }
            return true;
        };
        auto f = a.creer_fenetre(std::move(o));
        if (!f)
            return std::unexpected(f.error());
        cadre::Menu menu = cadre::menu_application_par_defaut("Zizuze");
        menu.elements.push_back(cadre::ElementMenu::sous_menu(
            "Fichier", {cadre::ElementMenu::element("imprimer", "Imprimer", true, "CmdOrCtrl+P")}));
        a.sur_menu([appels](cadre::Application&, const std::string& id) {
            std::lock_guard l(appels->m);
            appels->menus.push_back(id);
        });
        return a.poser_menu(std::move(menu));
    });
    auto contexte = configuration::contexte_pour_origine({}, origine);
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    {
        std::lock_guard l(m_appli);
        appli_vue = std::make_shared<cadre::Application>(*appli);
    }
    // A stuck page must not hang the suite.
    std::thread garde([&] {
        if (futur.wait_for(std::chrono::seconds(90)) != std::future_status::ready)
            appli->quitter(3);
    });
    int code = appli->executer([](cadre::Application&, cadre::EvenementExecution&) {});
    garde.join();
    {
        std::lock_guard l(m_appli);
        appli_vue.reset();
    }
    ASSERT_EQ(code, 0) << "la page n'a pas rendu ses résultats";
    json r = futur.get();
    SCOPED_TRACE(r.dump(2));
    std::fprintf(stderr, "page : %s\n", r.dump().c_str());

    EXPECT_EQ(r["garde"], 1);
    // The page's language is the dialogs' one: in a "C" session LANGUAGE counts for neither.
    EXPECT_EQ(r["langues"], json::array({"en"}));
    EXPECT_EQ(r["confirm"], false);
    EXPECT_EQ(r["version"], "1.1.81");
    EXPECT_EQ(r["octets"], 64 * 1024 * 1024);
    // Refused by the access table, or granted without a handler: the texts by which pages know
    // the application is too old for a command.
    EXPECT_EQ(r["refus"], "ohl_nouveau not allowed by ACL");
    EXPECT_EQ(r["inconnue"], "unknown command mediatheque_resume_ia_suivant");
    EXPECT_EQ(r["tropVieille"], json::array({true, true}));
    EXPECT_EQ(r["video"]["statut"], 206);
    EXPECT_EQ(r["video"]["fil"], "travailleur");
    EXPECT_EQ(r["video"]["taille"], 10000);
    // The cancelled navigation left the page where it was.
    EXPECT_EQ(r["adresse"], origine + "/");
    EXPECT_EQ(r["cadre"]["pont"], "undefined");
    EXPECT_NE(r["cadre"]["statut"], 200);

    std::lock_guard l(appels->m);
    for (auto& n : appels->navigations)
        std::fprintf(stderr, "navigation : %s\n", n.c_str());
    // ohl_nouveau was refused before the dispatcher: it never saw it.
    EXPECT_EQ(std::set<std::string>(appels->commandes.begin(), appels->commandes.end()),
              (std::set<std::string>{"version_pelto", "archives_ouvrir_octets", "mediatheque_resume_ia_suivant"}));
    ASSERT_FALSE(appels->requetes.empty());
    const auto& v = appels->requetes.front();
    EXPECT_EQ(v.fenetre, "main");
    EXPECT_FALSE(v.origine.propre);
    EXPECT_EQ(v.origine.url, origine + "/");
    EXPECT_TRUE(v.cadre_principal);
    bool entete = false;
    for (auto& [n, val] : v.entetes)
        entete = entete || (n == "x-brenza-nom" && val == "essai%20un");
    EXPECT_TRUE(entete);
    EXPECT_EQ(appels->menus, std::vector<std::string>{"imprimer"});
    // The script's move reached the handler once, after its load failed; the foreign frame's
    // load never did.
    EXPECT_EQ(std::count(appels->navigations.begin(), appels->navigations.end(), "https://exemple.invalid/chemin?q=1"),
              1);
    for (const auto& n : appels->navigations)
        EXPECT_FALSE(n.starts_with("http://localhost:")) << n;

    // The system opener (GIO) got the address: our stand-in browser wrote it down.
    std::string ouvert;
    for (int i = 0; i < 100 && ouvert.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::filesystem::exists(environnement->ouvert))
            ouvert = test::lire_fichier(environnement->ouvert);
    }
    EXPECT_EQ(ouvert, "https://exemple.invalid/chemin?q=1");
}

// Each window carries its own title-bar variant, read as a window manager reads it (xprop
// _GTK_THEME_VARIANT); the system choice gives back the user's own setting (dark here, from
// settings.ini), and GTK's per-screen preference stays the user's whatever the windows chose.
TEST(MoteurGtk, VarianteDeThemeParFenetre)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";
    auto sombre = [] {
        gboolean v = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &v, nullptr);
        return v != FALSE;
    };
    ASSERT_TRUE(sombre()) << "settings.ini non lu";
    // The variant of the visible window titled `titre`, as xprop prints it: "dark", "light" or
    // "" when the property is absent.
    auto variante = [](const std::string& titre) -> std::optional<std::string> {
        for (const auto& f : test::fenetres_visibles()) {
            if (f.nom != titre)
                continue;
            auto r = test::executer({"xprop", "-id", f.id, "_GTK_THEME_VARIANT"}).sortie;
            auto g = r.find('"');
            return g == std::string::npos ? std::string() : r.substr(g + 1, r.find('"', g + 1) - g - 1);
        }
        return std::nullopt;
    };
    // Waits until the window shows `attendu` and answers what it shows last.
    auto lire = [&](const std::string& titre, const std::string& attendu) {
        std::optional<std::string> v;
        test::attendre([&] { return (v = variante(titre)) == attendu; }, 10s);
        return v.value_or("(fenêtre absente)");
    };
    cadre::Constructeur c(cadre::creer_moteur_gtk());
    std::vector<std::pair<std::string, std::string>> vus;
    bool preference_gardee = true;
    std::thread essai;
    c.preparation([&](cadre::Application& a) -> std::expected<void, std::string> {
        for (auto [label, t] : {std::pair{"main", cadre::Theme::clair}, std::pair{"autre", cadre::Theme::sombre}}) {
            cadre::OptionsFenetre o;
            o.label = label;
            o.titre = std::string("variante-") + label;
            o.url = "about:blank";
            o.theme = t;
            o.visible = true;
            if (auto f = a.creer_fenetre(std::move(o)); !f)
                return std::unexpected(f.error());
        }
        preference_gardee = preference_gardee && sombre();
        essai = std::thread([&, a] {
            vus.emplace_back("main clair", lire("variante-main", "light"));
            vus.emplace_back("autre sombre", lire("variante-autre", "dark"));
            auto main = a.fenetre("main");
            auto autre = a.fenetre("autre");
            if (main && autre) {
                (void)main->theme(cadre::Theme::systeme);
                vus.emplace_back("main systeme", lire("variante-main", "dark"));
                (void)autre->theme(cadre::Theme::clair);
                vus.emplace_back("autre clair", lire("variante-autre", "light"));
                vus.emplace_back("main inchangée", lire("variante-main", "dark"));
                (void)main->theme(cadre::Theme::clair);
                (void)main->theme(std::nullopt);
                vus.emplace_back("main aucun", lire("variante-main", "dark"));
            }
            a.quitter(0);
        });
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, "http://127.0.0.1:1");
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    EXPECT_EQ(appli->executer([](cadre::Application&, cadre::EvenementExecution&) {}), 0);
    if (essai.joinable())
        essai.join();
    EXPECT_TRUE(preference_gardee && sombre()) << "la préférence de l'écran a changé";
    EXPECT_EQ(vus, (std::vector<std::pair<std::string, std::string>>{{"main clair", "light"},
                                                                      {"autre sombre", "dark"},
                                                                      {"main systeme", "dark"},
                                                                      {"autre clair", "light"},
                                                                      {"main inchangée", "dark"},
                                                                      {"main aucun", "dark"}}));
}

// Without a file manager on the session bus, revealing a file opens its folder instead.
TEST(MoteurGtk, RevelerSansGestionnaireDeFichiersOuvreLeDossier)
{
    test::DossierTemporaire d("zizuze-reveler");
    test::ecrire_fichier(d / "a b.pdf", "x");
    std::filesystem::remove(environnement->ouvert);
    environnement->env->definir("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (d / "aucun-bus").string());

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    std::expected<void, std::string> revele = std::unexpected("non appelé");
    c.preparation([&](cadre::Application& a) -> std::expected<void, std::string> {
        revele = a.reveler((d / "a b.pdf").string());
        std::thread([a, ouvert = environnement->ouvert] {
            for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                 (!std::filesystem::exists(ouvert)) && std::chrono::steady_clock::now() < limite_attente;)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            a.quitter(0);
        }).detach();
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, "http://127.0.0.1:1");
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    EXPECT_EQ(appli->executer([](cadre::Application&, cadre::EvenementExecution&) {}), 0);
    EXPECT_TRUE(revele) << revele.error();
    ASSERT_TRUE(std::filesystem::exists(environnement->ouvert));
    // GIO hands a local folder to the handler as its path.
    EXPECT_EQ(test::lire_fichier(environnement->ouvert), d.chemin().string());
}

// A question nobody answers closes by itself as a refusal once its delay has passed; one
// answered in time never fires its delay afterwards.
TEST(MoteurGtk, UnDialogueSansReponseSeFermeCommeUnRefus)
{
    cadre::Constructeur c(cadre::creer_moteur_gtk());
    std::optional<bool> accepte;
    bool vu = false, reste = false;
    std::chrono::milliseconds duree{0};
    c.preparation([&](cadre::Application& a) -> std::expected<void, std::string> {
        std::thread([&, a] {
            std::thread regard([&] {
                vu = test::attendre([] {
                    for (const auto& f : test::fenetres_visibles())
                        if (f.nom == "Question sans reponse")
                            return true;
                    return false;
                }, std::chrono::seconds(30));
            });
            cadre::DemandeDialogue d;
            d.sorte = cadre::DemandeDialogue::Sorte::confirmation;
            d.titre = "Question sans reponse";
            d.texte = "Personne ne répond.";
            d.sans_reponse = std::chrono::milliseconds(1500);
            const auto debut = std::chrono::steady_clock::now();
            auto r = a.dialogue_bloquant(d);
            duree = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut);
            if (r)
                accepte = r->accepte;
            regard.join();
            // Gone from the screen once answered.
            reste = !test::attendre([] {
                for (const auto& f : test::fenetres_visibles())
                    if (f.nom == "Question sans reponse")
                        return false;
                return true;
            }, std::chrono::seconds(10));
            a.quitter(0);
        }).detach();
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, "http://127.0.0.1:1");
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    EXPECT_EQ(appli->executer([](cadre::Application&, cadre::EvenementExecution&) {}), 0);
    EXPECT_TRUE(vu) << "the dialog was never shown";
    EXPECT_EQ(accepte, false);
    EXPECT_GE(duree.count(), 1400);
    EXPECT_FALSE(reste) << "the dialog stayed on screen";
}

} // namespace
