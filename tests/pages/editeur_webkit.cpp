// The offline editor, as the build bundles it, editing a Word document in the real web engine
// (WebKitGTK under Xvfb): the engine's own editing commands (bold, typing, a new paragraph)
// end up as runs and paragraphs of the saved document.xml, which LibreOffice then reads.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/environnement.hpp"

namespace {

namespace fs = std::filesystem;
using zizuze::test::executer;

constexpr const char* SOURCE = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:h text:outline-level="1">Bilan du trimestre</text:h>
<text:p>Le texte du document, ouvert sans le site.</text:p></office:text></office:body></office:document>)";

// The page's bridge: the document as the application hands it, saves kept in the page.
std::string script_pont(const std::string& base64)
{
    return "window.__ZIZUZE__={invoke:function(n,a){"
           "if(n==='office_prendre_fichier_pc'){var s=atob('" + base64 + "');var o=new Uint8Array(s.length);"
           "for(var i=0;i<s.length;i++)o[i]=s.charCodeAt(i);return Promise.resolve(o.buffer);}"
           "if(n==='office_enregistrer_fichier_pc'){var u=new Uint8Array(a),t='';"
           "for(var j=0;j<u.length;j++)t+=String.fromCharCode(u[j]);window.__sauve=btoa(t);return Promise.resolve(null);}"
           "if(n==='ohl_site_joignable')return Promise.resolve(false);"
           "return Promise.reject(n+' not allowed by ACL');}};";
}

// The user's edits, through the engine's editing commands.
constexpr const char* EDITION = R"(
(function(){
  var ps=[].slice.call(document.querySelectorAll('[data-p]'));
  var p=ps.filter(function(x){return x.textContent.indexOf('Le texte')>=0;})[0];
  var n=document.createTreeWalker(p,4).nextNode(), i=n.nodeValue.indexOf('texte');
  var r=document.createRange(); r.setStart(n,i); r.setEnd(n,i+5);
  var s=getSelection(); s.removeAllRanges(); s.addRange(r);
  document.execCommand('bold');
  var w=document.createTreeWalker(ps[0],4), m, d; while((m=w.nextNode())) d=m;
  r=document.createRange(); r.setStart(d,d.nodeValue.length); r.collapse(true); s.removeAllRanges(); s.addRange(r);
  document.execCommand('insertText',false,' 2026');
  document.execCommand('insertParagraph');
  document.execCommand('insertText',false,'Une ligne ajoutée');
  window.dispatchEvent(new KeyboardEvent('keydown',{key:'s',ctrlKey:true,bubbles:true,cancelable:true}));
  return 'ok';
})())";

class Vue {
public:
    Vue(const std::string& script)
    {
        auto* contenu = webkit_user_content_manager_new();
        auto* s = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contenu, s);
        webkit_user_script_unref(s);
        vue_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(contenu));
        g_object_unref(contenu);
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(vue_),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        fenetre_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(fenetre_), 1000, 800);
        gtk_container_add(GTK_CONTAINER(fenetre_), GTK_WIDGET(vue_));
        gtk_widget_show_all(fenetre_);
    }
    ~Vue() { gtk_widget_destroy(fenetre_); }
    WebKitWebView* vue() const { return vue_; }

    void charger(const fs::path& page)
    {
        gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
        webkit_web_view_load_uri(vue_, uri);
        g_free(uri);
    }

    // The script's value as text ("" for null/undefined), the main loop turning meanwhile.
    std::string evaluer(const std::string& js)
    {
        struct Etat {
            GMainLoop* boucle;
            std::string valeur;
            bool fini = false;
        } e{g_main_loop_new(nullptr, FALSE), {}};
        webkit_web_view_evaluate_javascript(
            vue_, js.c_str(), -1, nullptr, nullptr, nullptr,
            +[](GObject* o, GAsyncResult* r, gpointer p) {
                auto* e = static_cast<Etat*>(p);
                if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(o), r, nullptr)) {
                    if (!jsc_value_is_null(v) && !jsc_value_is_undefined(v)) {
                        gchar* s = jsc_value_to_string(v);
                        e->valeur = s;
                        g_free(s);
                    }
                    g_object_unref(v);
                }
                e->fini = true;
                g_main_loop_quit(e->boucle);
            },
            &e);
        if (!e.fini)
            g_main_loop_run(e.boucle);
        g_main_loop_unref(e.boucle);
        return e.valeur;
    }

    // Evaluates until the value is not empty, or fails after a minute.
    std::string attendre(const std::string& js)
    {
        for (int i = 0; i < 600; i++) {
            auto v = evaluer(js);
            if (!v.empty())
                return v;
            g_usleep(100000);
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
        throw std::runtime_error("délai dépassé : " + js + " (page : " +
                                 evaluer("location.href + ' ' + document.getElementById('racine').className + ' ' + "
                                         "document.getElementById('racine').textContent.slice(0, 300)") + ")");
    }

    // The window's pixels as the screen shows them, after the main loop turned `ms`.
    GdkPixbuf* ecran(int ms)
    {
        const gint64 fin = g_get_monotonic_time() + gint64(ms) * 1000;
        while (g_get_monotonic_time() < fin) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            g_usleep(10000);
        }
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(vue_));
        return gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
    }

private:
    WebKitWebView* vue_ = nullptr;
    GtkWidget* fenetre_ = nullptr;
};

} // namespace

TEST(EditeurWebKit, LesCommandesDEditionDuMoteurDonnentDesRunsEtDesParagraphes)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "pas d'affichage";
    ASSERT_TRUE(zizuze::test::outil_present("soffice") && zizuze::test::outil_present("unzip"));
    zizuze::test::DossierTemporaire d("zizuze-editeur-webkit");
    const fs::path construit = ZIZUZE_EDITEUR_CONSTRUIT;
    fs::create_directories(d / "hors-ligne");
    for (const char* f : {"zizuze_ohl_editeur.js", "zizuze_ohl_editeur.css"})
        fs::copy_file(construit / f, d / "hors-ligne" / f);
    fs::copy_file(zizuze::test::dossier_sources() / "shell/hors-ligne/editeur.html", d / "hors-ligne/editeur.html");
    zizuze::test::ecrire_fichier(d / "Bilan.fodt", SOURCE);
    const std::string profil = zizuze::test::profil_libreoffice(d / "profil").string();
    auto lo = executer({"soffice", "-env:UserInstallation=file://" + profil, "--headless",
                        "--convert-to", "docx:MS Word 2007 XML", "--outdir", d.chemin().string(),
                        (d / "Bilan.fodt").string()});
    ASSERT_TRUE(fs::exists(d / "Bilan.docx")) << lo.sortie << lo.erreurs;
    // The office answer: name length (4 bytes, little-endian), name, file.
    const std::string nom = "Bilan.docx";
    std::string reponse = {static_cast<char>(nom.size()), 0, 0, 0};
    reponse += nom + zizuze::test::lire_fichier(d / "Bilan.docx");
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(reponse.data()), reponse.size());
    Vue vue(script_pont(b64));
    g_free(b64);

    vue.charger(d / "hors-ligne/editeur.html");
    EXPECT_EQ(vue.attendre("document.querySelector('.document .page h1') && "
                           "document.querySelector('.document .page h1').textContent"),
              "Bilan du trimestre");
    EXPECT_EQ(vue.evaluer(EDITION), "ok");
    std::string sauve = vue.attendre("window.__sauve");

    gsize n = 0;
    guchar* octets = g_base64_decode(sauve.c_str(), &n);
    zizuze::test::ecrire_fichier(d / "sauve.docx", std::string(reinterpret_cast<char*>(octets), n));
    g_free(octets);
    auto xml = executer({"unzip", "-p", (d / "sauve.docx").string(), "word/document.xml"}).sortie;
    EXPECT_NE(xml.find("<w:t>Bilan du trimestre 2026</w:t>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:b/></w:rPr><w:t>texte</w:t>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Une ligne ajoutée</w:t></w:r></w:p>"), std::string::npos) << xml;

    executer({"soffice", "-env:UserInstallation=file://" + profil, "--headless", "--convert-to",
              "txt:Text (encoded):UTF8", "--outdir", d.chemin().string(), (d / "sauve.docx").string()});
    auto texte = zizuze::test::lire_fichier(d / "sauve.txt");
    auto a = texte.find("Bilan du trimestre 2026"), b = texte.find("Une ligne ajoutée"), c = texte.find("Le texte du");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c) << texte;
}

// The archive notice shown without the site does not fill the window: below it, nothing is left
// of the loading screen (a turning ring), as the screen shows it, in two looks a second apart.
TEST(EditeurWebKit, LAvisDArchiveNeLaissePasTournerLeChargement)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "pas d'affichage";
    zizuze::test::DossierTemporaire d("zizuze-editeur-webkit");
    const fs::path construit = ZIZUZE_EDITEUR_CONSTRUIT;
    fs::create_directories(d / "hors-ligne");
    for (const char* f : {"zizuze_ohl_editeur.js", "zizuze_ohl_editeur.css"})
        fs::copy_file(construit / f, d / "hors-ligne" / f);
    fs::copy_file(zizuze::test::dossier_sources() / "shell/hors-ligne/editeur.html", d / "hors-ligne/editeur.html");
    Vue vue("window.__ZIZUZE__={invoke:function(n){return Promise.reject(n+' not allowed by ACL');}};");
    gchar* uri = g_filename_to_uri((d / "hors-ligne/editeur.html").c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(vue.vue(), (std::string(uri) + "?sorte=archives&nom=photos.zip").c_str());
    g_free(uri);
    EXPECT_NE(vue.attendre("document.querySelector('.lecture-seule') && document.querySelector('.lecture-seule').textContent"),
              "");
    for (int regard = 0; regard < 2; ++regard) {
        GdkPixbuf* image = vue.ecran(regard == 0 ? 1500 : 1000);
        ASSERT_NE(image, nullptr);
        const int l = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
        const int pas = gdk_pixbuf_get_rowstride(image), n = gdk_pixbuf_get_n_channels(image);
        const guchar* px = gdk_pixbuf_get_pixels(image);
        // The lower half of the window: the page's background only.
        const guchar* fond = px + (h - 2) * pas + 2 * n;
        int autres = 0;
        for (int y = h / 2; y < h - 1; ++y)
            for (int x = 1; x < l - 1; ++x) {
                const guchar* p = px + y * pas + x * n;
                autres += std::abs(p[0] - fond[0]) + std::abs(p[1] - fond[1]) + std::abs(p[2] - fond[2]) > 24;
            }
        g_object_unref(image);
        EXPECT_EQ(autres, 0) << "regard " << regard << " : " << autres << " pixels autres que le fond sous l'avis";
    }
}

// A PDF window opened without the site: the notice says what the window cannot do offline and
// what still opens, under the file's name, with a way to close; never a blank window.
TEST(EditeurWebKit, UnPdfSansLeSiteLeDitSousSonNom)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "pas d'affichage";
    zizuze::test::DossierTemporaire d("zizuze-editeur-webkit");
    const fs::path construit = ZIZUZE_EDITEUR_CONSTRUIT;
    fs::create_directories(d / "hors-ligne");
    for (const char* f : {"zizuze_ohl_editeur.js", "zizuze_ohl_editeur.css"})
        fs::copy_file(construit / f, d / "hors-ligne" / f);
    fs::copy_file(zizuze::test::dossier_sources() / "shell/hors-ligne/editeur.html", d / "hors-ligne/editeur.html");
    // Every command refused but the notice's own: nothing of the file is read.
    Vue vue("window.__lus=[];window.__ZIZUZE__={invoke:function(n){window.__lus.push(n);"
            "return Promise.reject(n+' not allowed by ACL');}};");
    gchar* uri = g_filename_to_uri((d / "hors-ligne/editeur.html").c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(vue.vue(), (std::string(uri) + "?sorte=pdf&nom=Relev%C3%A9%20%26%20co.pdf&f=x").c_str());
    g_free(uri);
    const std::string avis =
        vue.attendre("document.querySelector('.lecture-seule') && document.querySelector('.lecture-seule').textContent");
    EXPECT_NE(avis.find("PDF"), std::string::npos) << avis;
    EXPECT_NE(avis.find("Word"), std::string::npos) << "what still opens offline: " << avis;
    EXPECT_EQ(vue.evaluer("document.title"), "Relevé & co.pdf — ZIZUZE");
    EXPECT_EQ(vue.evaluer("String(!!document.querySelector('.lecture-seule button'))"), "true") << "a Close button";
    EXPECT_EQ(vue.evaluer("window.__lus.filter(function(n){return /prendre|lire/.test(n);}).join(',')"), "");
}
