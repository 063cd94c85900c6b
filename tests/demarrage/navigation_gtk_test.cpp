// The main window's navigation policy in a real WebKitGTK window under Xvfb: frames of other
// origins load untouched and open nothing; only the main frame's navigations and the user's
// clicks go to the system's handler (a stand-in that writes down what it gets).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "../cadre_gtk/site_local.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "demarrage/principale.hpp"
#include "hors_ligne/etat.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using nlohmann::json;

namespace {

// The site's page. Its frames: a foreign page, a mail address, an unknown host. Once the
// foreign frame has greeted it, the page asks the test for a user click on its link to a
// foreign page; the link's handler later sends the page itself, by script, to another
// foreign page, then reports where it is.
constexpr const char* PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>Site</title></head>
<body style="margin:0"><a id="lien" href="ETRANGER/clic" style="display:block;height:300px;background:#246">lien</a>
<iframe src="ETRANGER/cadre"></iframe><iframe src="mailto:cadre@exemple.fr"></iframe>
<iframe src="https://exemple.invalid/cadre"></iframe><script>
var r={};
function envoyer(chemin){fetch(chemin,{method:'POST',body:JSON.stringify(r)});}
window.addEventListener('message',function(e){r.cadre=e.data;setTimeout(function(){envoyer('/cliquer');},500);});
document.getElementById('lien').addEventListener('click',function(){
  r.clic=true;
  setTimeout(function(){
    location.href='ETRANGER/script';
    setTimeout(function(){r.adresse=location.href;envoyer('/resultat');},1500);
  },1500);
});
</script></body></html>)HTML";

// The foreign frame clicks a telephone link by script, then moves itself to a second page.
constexpr const char* CADRE = R"HTML(<!doctype html><html><body><a id="t" href="tel:+33123456789">t</a><script>
document.getElementById('t').click();
setTimeout(function(){location.replace('/cadre2');},300);
</script></body></html>)HTML";
constexpr const char* CADRE2 = "<!doctype html><html><body><script>parent.postMessage(location.href,'*');</script></body></html>";

std::string remplacer(std::string s, const std::string& motif, const std::string& par)
{
    for (auto p = s.find(motif); p != std::string::npos; p = s.find(motif, p + par.size()))
        s.replace(p, motif.size(), par);
    return s;
}

WebKitWebView* chercher_vue(GtkWidget* w)
{
    if (WEBKIT_IS_WEB_VIEW(w))
        return WEBKIT_WEB_VIEW(w);
    if (!GTK_IS_CONTAINER(w))
        return nullptr;
    WebKitWebView* trouvee = nullptr;
    GList* enfants = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* e = enfants; e && !trouvee; e = e->next)
        trouvee = chercher_vue(GTK_WIDGET(e->data));
    g_list_free(enfants);
    return trouvee;
}

// A left click of the mouse in the visible window's page, as GTK hands it to the web view.
void cliquer_dans_la_page(int x, int y)
{
    WebKitWebView* vue = nullptr;
    GList* fenetres = gtk_window_list_toplevels();
    for (GList* f = fenetres; f && !vue; f = f->next)
        if (gtk_widget_get_visible(GTK_WIDGET(f->data)))
            vue = chercher_vue(GTK_WIDGET(f->data));
    g_list_free(fenetres);
    if (!vue)
        return;
    GtkWidget* w = GTK_WIDGET(vue);
    if (!gtk_widget_get_has_window(w)) {
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        x += a.x;
        y += a.y;
    }
    GdkWindow* gw = gtk_widget_get_window(w);
    GdkDevice* souris = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(w)));
    for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        if (type == GDK_MOTION_NOTIFY) {
            e->motion.window = GDK_WINDOW(g_object_ref(gw));
            e->motion.x = x;
            e->motion.y = y;
            e->motion.time = GDK_CURRENT_TIME;
        } else {
            e->button.window = GDK_WINDOW(g_object_ref(gw));
            e->button.x = x;
            e->button.y = y;
            e->button.button = 1;
            e->button.time = GDK_CURRENT_TIME;
        }
        gdk_event_set_device(e, souris);
        gtk_widget_event(w, e);
        gdk_event_free(e);
    }
}

std::vector<std::string> lignes(const std::string& texte)
{
    std::vector<std::string> r;
    std::istringstream flux(texte);
    for (std::string l; std::getline(flux, l);)
        r.push_back(l);
    return r;
}

} // namespace

TEST(NavigationGtk, SeulsLeCadrePrincipalEtLesClicsVontDehors)
{
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    // The system's handler for web, mail and telephone addresses writes down each address.
    auto ouvert = env.home() / "ouvert.txt";
    auto script = env.home() / "faux-navigateur.sh";
    test::ecrire_fichier(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + ouvert.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::string types;
    std::string defauts = "[Default Applications]\n";
    for (const char* s : {"http", "https", "mailto", "tel"}) {
        types += std::string("x-scheme-handler/") + s + ";";
        defauts += std::string("x-scheme-handler/") + s + "=faux-navigateur.desktop\n";
    }
    test::ecrire_fichier(env.donnees() / "applications" / "faux-navigateur.desktop",
                         "[Desktop Entry]\nType=Application\nName=Faux\nExec=" + script.string() + " %u\nMimeType="
                             + types + "\n");
    test::ecrire_fichier(env.config() / "mimeapps.list", defauts);

    // "localhost" is another host than the site's 127.0.0.1: foreign to the policy.
    test::SiteLocal etranger({{"/cadre", CADRE}, {"/cadre2", CADRE2}, {"/script", "<html><body>script</body></html>"},
                              {"/clic", "<html><body>clic</body></html>"}},
                             {});
    const std::string origine_etrangere = "http://localhost:" + std::to_string(etranger.port());

    std::promise<json> resultat;
    auto futur = resultat.get_future();
    std::once_flag une_fois;
    std::mutex m_appli;
    std::optional<cadre::Application> appli_vue;
    test::SiteLocal site({{"/", remplacer(PAGE, "ETRANGER", origine_etrangere)}},
                         [&](const std::string& chemin, const std::string& corps) {
                             std::lock_guard l(m_appli);
                             if (chemin == "/cliquer" && appli_vue)
                                 appli_vue->sur_fil_principal([] { cliquer_dans_la_page(200, 100); });
                             else if (chemin == "/resultat")
                                 std::call_once(une_fois, [&] {
                                     resultat.set_value(json::parse(corps, nullptr, false));
                                     if (appli_vue)
                                         appli_vue->quitter(0);
                                 });
                         });
    env.definir("BRENZA_URL", site.origine() + "/");

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<hors_ligne::HorsLigne>();
    c.preparation([&site](cadre::Application& a) -> std::expected<void, std::string> {
        auto f = demarrage::creer_fenetre_principale(a, site.origine() + "/", true);
        if (!f)
            return std::unexpected(f.error());
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    ASSERT_TRUE(contexte) << contexte.error();
    auto appli = c.construire(std::move(*contexte));
    ASSERT_TRUE(appli) << appli.error();
    {
        std::lock_guard l(m_appli);
        appli_vue = *appli;
    }
    // A page that never reports (replaced, stuck) must not hang the suite.
    std::thread garde([&] {
        if (futur.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            appli->quitter(3);
    });
    int code = appli->executer([](cadre::Application&, cadre::EvenementExecution&) {});
    garde.join();
    auto hl = appli->etat<hors_ligne::HorsLigne>();
    {
        std::lock_guard l(m_appli);
        appli_vue.reset();
    }
    ASSERT_EQ(code, 0) << "la page du site n'a pas rendu ses résultats";
    json r = futur.get();
    SCOPED_TRACE(r.dump());

    // The foreign frame loaded, moved itself, and its second page reached the site's page.
    EXPECT_EQ(r["cadre"], origine_etrangere + "/cadre2");
    EXPECT_EQ(r["clic"], true);
    // Neither the click nor the script's move replaced the site's page.
    EXPECT_EQ(r["adresse"], site.origine() + "/");
    // The first load went through the handler once.
    ASSERT_TRUE(hl);
    EXPECT_EQ(hl->navigations.load(), 1u);

    // The click and the main frame's move went outside, once each; nothing from the frames.
    std::vector<std::string> attendu{origine_etrangere + "/clic", origine_etrangere + "/script"};
    std::vector<std::string> ouverts;
    for (int i = 0; i < 100 && ouverts.size() < attendu.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::filesystem::exists(ouvert))
            ouverts = lignes(test::lire_fichier(ouvert));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (std::filesystem::exists(ouvert))
        ouverts = lignes(test::lire_fichier(ouvert));
    EXPECT_EQ(ouverts, attendu);
}
