// The overlay and frame pages in the real web engine (WebKitGTK under Xvfb): canvas sizing,
// pixels of the strokes, fading, and the frame's click-through and ellipsis.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "support/environnement.hpp"

namespace {

using nlohmann::json;

struct Boucle {
    GMainLoop* boucle = g_main_loop_new(nullptr, FALSE);
    bool expire = false;
    ~Boucle() { g_main_loop_unref(boucle); }
    // Runs until quit, or fails after a while instead of hanging the suite.
    void tourner() {
        guint garde = g_timeout_add_seconds(30, +[](gpointer p) {
            auto* b = static_cast<Boucle*>(p);
            b->expire = true;
            g_main_loop_quit(b->boucle);
            return G_SOURCE_REMOVE;
        }, this);
        g_main_loop_run(boucle);
        if (!expire) g_source_remove(garde);
        if (expire) throw std::runtime_error("délai dépassé");
    }
};

class Page {
public:
    Page(const std::string& fichier, int largeur, int hauteur, const char* script_initial = nullptr) {
        auto* contenu = webkit_user_content_manager_new();
        if (script_initial) {
            auto* s = webkit_user_script_new(script_initial, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(contenu, s);
            webkit_user_script_unref(s);
        }
        vue_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(contenu));
        g_object_unref(contenu);
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(vue_),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        fenetre_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(fenetre_), largeur, hauteur);
        gtk_container_add(GTK_CONTAINER(fenetre_), GTK_WIDGET(vue_));
        gtk_widget_show_all(fenetre_);

        auto chemin = zizuze::test::dossier_sources() / "shell" / fichier;
        gchar* uri = g_filename_to_uri(chemin.c_str(), nullptr, nullptr);
        Boucle b;
        auto id = g_signal_connect(vue_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
            if (e == WEBKIT_LOAD_FINISHED) g_main_loop_quit(static_cast<Boucle*>(p)->boucle);
        }), &b);
        webkit_web_view_load_uri(vue_, uri);
        g_free(uri);
        b.tourner();
        g_signal_handler_disconnect(vue_, id);
    }
    ~Page() { gtk_widget_destroy(fenetre_); }

    // Runs a function body (it may return a promise) and gives its JSON value.
    json appeler(const std::string& corps) {
        struct Etat {
            Boucle b;
            std::string json, erreur;
        } etat;
        webkit_web_view_call_async_javascript_function(
            vue_, corps.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* res, gpointer p) {
                auto* e = static_cast<Etat*>(p);
                GError* err = nullptr;
                JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &err);
                if (!v) {
                    e->erreur = err ? err->message : "erreur";
                    if (err) g_error_free(err);
                } else {
                    char* t = jsc_value_to_json(v, 0);
                    e->json = t ? t : "null";
                    g_free(t);
                    g_object_unref(v);
                }
                g_main_loop_quit(e->b.boucle);
            },
            &etat);
        etat.b.tourner();
        if (!etat.erreur.empty()) throw std::runtime_error(etat.erreur);
        return json::parse(etat.json);
    }

private:
    GtkWidget* fenetre_;
    WebKitWebView* vue_;
};

// Helpers evaluated in the overlay page.
const std::string OUTILS = R"(
  const toile = document.getElementById('toile');
  const images = (n) => new Promise((r) => { const f = () => (n-- <= 0 ? r() : requestAnimationFrame(f)); f(); });
  const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
  const px = (fx, fy) => Array.from(toile.getContext('2d').getImageData(
      Math.floor(fx * toile.width), Math.floor(fy * toile.height), 1, 1).data);
)";

class PagesWebKit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "pas d'affichage"; }
    zizuze::test::EnvironnementIsole env_;
};

TEST_F(PagesWebKit, la_vitre_dessine_les_traits_et_les_efface_en_fondu) {
    Page page("vitre.html", 400, 300);
    json r = page.appeler(OUTILS + R"(
      window.vitreRecevoir({type: 'trait', id: 'p', outil: 'stylo', epingle: true, couleur: 'rgb(255,0,0)',
                            points: [[0, 0.5], [1, 0.5]]});
      window.vitreRecevoir({type: 'trait', id: 'l', outil: 'laser', couleur: 'rgb(0,0,255)',
                            points: [[0.1, 0.25], [0.3, 0.25], [0.5, 0.25]]});
      window.vitreRecevoir('window.__pirate = 1');
      return images(3).then(() => {
        const avant = { ratio: devicePixelRatio, largeur: toile.width, hauteur: toile.height,
                        iw: innerWidth, ih: innerHeight, trait: px(0.5, 0.5), tete: px(0.5, 0.25),
                        traine: px(0.4, 0.25), vide: px(0.1, 0.9), pirate: window.__pirate === 1 };
        return attendre(1000).then(() => images(3)).then(() => {
          avant.laserApres = px(0.5, 0.25);
          avant.epingleApres = px(0.5, 0.5);
          window.vitreRecevoir({type: 'efface'});
          return images(3);
        }).then(() => { avant.efface = px(0.5, 0.5); return avant; });
      });
    )");
    const double ratio = r["ratio"].get<double>();
    if (const char* attendu = std::getenv("ZIZUZE_RATIO_ATTENDU")) {
        EXPECT_DOUBLE_EQ(ratio, std::atof(attendu));
    }
    EXPECT_EQ(r["largeur"].get<int>(), static_cast<int>(r["iw"].get<double>() * ratio + 0.5));
    EXPECT_EQ(r["hauteur"].get<int>(), static_cast<int>(r["ih"].get<double>() * ratio + 0.5));
    // The pinned red line, opaque.
    EXPECT_EQ(r["trait"], json::array({255, 0, 0, 255}));
    // The laser's head: a white disc (0.9) over the blue one.
    auto tete = r["tete"];
    EXPECT_GE(tete[0].get<int>(), 215);
    EXPECT_GE(tete[2].get<int>(), 250);
    EXPECT_EQ(tete[3].get<int>(), 255);
    // The trail is blue, partly transparent.
    auto traine = r["traine"];
    EXPECT_LE(traine[0].get<int>(), 40);
    EXPECT_GT(traine[3].get<int>(), 0);
    EXPECT_EQ(r["vide"], json::array({0, 0, 0, 0}));
    EXPECT_FALSE(r["pirate"].get<bool>());
    // After 1 s the laser is gone, the pinned stroke stays until erased.
    EXPECT_EQ(r["laserApres"][3].get<int>(), 0);
    EXPECT_EQ(r["epingleApres"], json::array({255, 0, 0, 255}));
    EXPECT_EQ(r["efface"][3].get<int>(), 0);
}

TEST_F(PagesWebKit, la_vitre_dessine_comme_ses_fonctions_publiees) {
    // The page and VitreDessin on a second canvas give the same pixels.
    Page page("vitre.html", 320, 200);
    json r = page.appeler(OUTILS + R"(
      const m = {type: 'trait', id: 'f', outil: 'fleche', epingle: true, couleur: '#22aa44',
                 points: [[0.2, 0.8], [0.7, 0.3]]};
      window.vitreRecevoir(m);
      return images(3).then(() => {
        const autre = document.createElement('canvas');
        autre.width = toile.width; autre.height = toile.height;
        const traits = new Map();
        VitreDessin.ajouter(traits, m, Date.now());
        VitreDessin.dessiner(autre.getContext('2d'), traits, Date.now(), devicePixelRatio);
        const a = toile.getContext('2d').getImageData(0, 0, toile.width, toile.height).data;
        const b = autre.getContext('2d').getImageData(0, 0, autre.width, autre.height).data;
        let differents = 0, peints = 0;
        for (let i = 0; i < a.length; i += 4) {
          if (a[i + 3]) peints++;
          if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) differents++;
        }
        return { differents, peints };
      });
    )");
    EXPECT_EQ(r["differents"].get<int>(), 0);
    EXPECT_GT(r["peints"].get<int>(), 100);
}

TEST_F(PagesWebKit, le_cadre_laisse_passer_les_clics) {
    Page page("cadre.html", 500, 300);
    json r = page.appeler(R"(
      const bord = getComputedStyle(document.getElementById('bord'));
      const touche = (x, y) => { const e = document.elementFromPoint(x, y); return e ? e.tagName + (e.id ? '#' + e.id : '') : ''; };
      return { cible: touche(250, 150), coin: touche(2, 2),
               bandeau: getComputedStyle(document.getElementById('bandeau')).display,
               couleur: bord.borderTopColor, largeur: bord.borderTopWidth };
    )");
    // Nothing of the page takes the pointer, not even the border: only the root is left.
    for (const auto& point : {r["cible"], r["coin"]}) {
        EXPECT_TRUE(point == "" || point == "HTML") << point;
    }
    EXPECT_EQ(r["bandeau"], "none");
    EXPECT_EQ(r["couleur"], "rgb(255, 138, 61)");
    EXPECT_EQ(r["largeur"], "5px");
}

TEST_F(PagesWebKit, le_bandeau_coupe_la_phrase_et_garde_le_bouton) {
    Page page("cadre.html", 260, 60, "window.__ZIZUZE_CADRE_BANDEAU__ = true;");
    json r = page.appeler(R"(
      window.cadreTextes({texte: 'Camille contrôle ton ordinateur depuis son téléphone en ce moment même'});
      const texte = document.getElementById('texte');
      const bouton = document.getElementById('arreter').getBoundingClientRect();
      return { coupe: texte.scrollWidth > texte.clientWidth, ellipse: getComputedStyle(texte).textOverflow,
               droite: bouton.right, gauche: bouton.left, largeur: innerWidth, cible: document.elementFromPoint(
                 bouton.left + bouton.width / 2, bouton.top + bouton.height / 2).id };
    )");
    EXPECT_TRUE(r["coupe"].get<bool>());
    EXPECT_EQ(r["ellipse"], "ellipsis");
    EXPECT_LE(r["droite"].get<double>(), r["largeur"].get<double>());
    EXPECT_GE(r["gauche"].get<double>(), 0.0);
    EXPECT_EQ(r["cible"], "arreter");
}

} // namespace
