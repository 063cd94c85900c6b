// brenza-desktop itself under Xvfb, with openbox (no compositor), metacity (which composites)
// and no window manager at all: what the user sees of the windows laid over the screen and of
// the questions the program asks.
// - The drawing overlay open over the whole screen: the main window below keeps its colour on
//   screen, takes the click, shows the stroke drawn on the glass and gets its colour back once
//   the stroke faded; the banner's two buttons answer.
// - The same overlay when the compositor stops, or starts, while it is open.
// - Two side notes kept above others, then a phone's pairing request and a remote-control
//   request: each question lies above both notes, a click on a note included; after a real
//   "Accepter" the control frame shows its orange border and lets the main window below be
//   seen and clicked, and its banner's stop button ends the control.
// - A phone's pairing question, under openbox and metacity, never answers itself: Return keys and clicks
//   sent as it appears (meant for the main window the user was in) grant nothing; a second
//   and a half later Return and Escape refuse, and only « Autoriser » chosen with Tab or a
//   click grants the phone its access.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <random>
#include <tuple>
#include <set>
#include <thread>

#include <X11/Xlib.h>
#include <glib.h>
#include <nlohmann/json.hpp>
#include <poll.h>

#include "faux/faux.hpp"
#include "support/environnement.hpp"
#include "support/gestionnaires_x.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const test::Couleur FOND{0x33, 0x55, 0x77};  // the main page's background
const test::Couleur ORANGE{0xFF, 0x8A, 0x3D}; // the control frame's border

const std::string ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The main page: its background, every click noted, and the steps of the case, each started
// by the next click of the user on it.
std::string page_principale(const std::string& etapes)
{
    return R"(<!doctype html><html><head><meta charset="utf-8"><title>Principale</title></head>
<body style='margin:0;height:100vh;background:#335577'><script>
var n=0;
function envoyer(t){return fetch('/journal?'+encodeURIComponent(t)+'&'+(n++),{cache:'no-store'});}
var suite=null;
document.addEventListener('mousedown',function(e){envoyer('clic');if(suite){var s=suite;suite=null;s(e);}});
function clic(){return new Promise(function(r){suite=r;});}
window.addEventListener('zizuze:vitre',function(e){envoyer('evenement '+e.detail);});
window.controleArretLocal=function(){envoyer('arret');};
(async function(){
  while(!window.__ZIZUZE__)await new Promise(function(r){setTimeout(r,100);});
  var I=function(n,a){return window.__ZIZUZE__.invoke(n,a);};
  envoyer('pret');
)" + etapes +
           R"(
})();
</script></body></html>)";
}

const std::string ETAPES_VITRE = R"(
  await clic();
  setInterval(function(){I('vitre_vivant',{});},1000);
  try{envoyer('ouvrir '+await I('vitre_ouvrir',{cible:{surface:'natif',x:0,y:0,largeur:1920,hauteur:1080},
    textes:{texte:'Léa dessine',effacer:'Effacer',arreter:'Arrêter'}}));}catch(e){envoyer('ouvrir '+e);}
  for(var k=1;;k++){
    await clic();
    try{await I('vitre_dessiner',{message:{type:'trait',id:'t'+k,outil:'crayon',couleur:'#ff0000',
      points:[[0.1,0.5],[0.45,0.5]]}});envoyer('trait '+k);}catch(e){envoyer('trait '+k+' '+e);}
  }
)";

const std::string ETAPES_QUESTIONS = R"(
  try{await I('monpc_ajouter_dossier',{connu:'documents',droit:'voir_telecharger'});
      await I('monpc_activer',{actif:true});}catch(e){envoyer('monpc '+e);}
  await clic();
  try{var o=await I('monpc_demande',{demande:{t:'ouvrir',tel:'telephone-essai',nom:'Pixel',codeVerifie:true}});
      envoyer('appairage '+o.acces);}catch(e){envoyer('appairage '+e);}
  await clic();
  try{var r=await I('controle_demarrer',{cible:{surface:'monitor',largeur:1920,hauteur:1080},
      textes:{texte:'Léa contrôle cet ordinateur',arreter:'Arrêter'}});
      envoyer('controle '+r);setInterval(function(){I('controle_vivant',{});},1000);}catch(e){envoyer('controle '+e);}
)";

// One pairing request per click on the main page, each from a phone of its own; the page
// tells what each phone was granted.
const std::string ETAPES_APPAIRAGES = R"(
  try{await I('monpc_ajouter_dossier',{connu:'documents',droit:'voir_telecharger'});
      await I('monpc_activer',{actif:true});}catch(e){envoyer('monpc '+e);}
  // Only a click where the test clicks to ask (the bottom-left corner of the page, far from
  // the question): a click that misses a button of the question, or lands after it went,
  // asks nothing.
  for(var i=1;;i++){
    for(var e=await clic();!(e.clientX<200&&e.clientY>innerHeight-150);e=await clic());
    try{var o=await I('monpc_demande',{demande:{t:'ouvrir',tel:'telephone-essai-'+i,nom:'Pixel',codeVerifie:true}});
        envoyer('appairage '+i+' '+o.acces);}catch(e){envoyer('appairage '+i+' '+e);}
  }
)";

std::string page_note(const std::string& titre)
{
    return "<!doctype html><html><head><title>" + titre +
           "</title></head><body style='margin:0;height:100vh;background:#ffd54f'></body></html>";
}

class Superposition : public ::testing::TestWithParam<std::string> {};

// What the main page told, through the addresses it fetched.
std::unique_ptr<test::Journal> messages(const test::ServeurFaux& serveur)
{
    auto r = std::make_unique<test::Journal>();
    for (const auto& requete : serveur.journal()) {
        const std::string chemin = requete.value("chemin", "");
        if (!chemin.starts_with("/journal?"))
            continue;
        const std::string code = chemin.substr(9, chemin.rfind('&') - 9);
        gchar* texte = g_uri_unescape_string(code.c_str(), nullptr);
        r->ajouter(texte ? texte : "");
        g_free(texte);
    }
    return r;
}

// A loopback address of this test alone, whose port 443 is free for its site.
std::string adresse_propre()
{
    std::mt19937 hasard(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::random_device{}()));
    std::uniform_int_distribution<int> octet(2, 250);
    return "127." + std::to_string(octet(hasard)) + "." + std::to_string(octet(hasard)) + "." +
           std::to_string(octet(hasard));
}

// The program as users get it, on its own site: https://brenza.com, which only the program sees
// at the test's address (its own /etc/hosts, and the system's authorities plus the test's, in
// a mount namespace of its own); two notes kept above others over the middle of the screen.
struct Programme {
    test::EnvironnementIsole env;
    test::AutoriteEssai autorite;
    std::optional<test::ServeurFaux> serveur;
    std::optional<test::Lancement> appli;
    std::string nom_a = "N" + ID_A.substr(0, 8), nom_b = "N" + ID_B.substr(0, 8);
    std::unique_ptr<test::Journal> journal() const { return messages(*serveur); }

    Programme(const std::string& etapes, bool notes)
    {
        env.definir("NO_AT_BRIDGE", "1");
        env.definir("ZIZUZE_CADRE", std::nullopt);
        env.definir("BRENZA_URL", std::nullopt);
        env.definir("GDK_BACKEND", "x11");
        env.definir("WAYLAND_DISPLAY", std::nullopt);
        env.definir("XDG_SESSION_TYPE", std::nullopt);
        env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
        fs::create_directories(env.home() / "Documents");
        const fs::path donnees = env.donnees() / "com.brenza.desktop";
        fs::create_directories(donnees);
        if (notes) {
            test::ecrire_fichier(donnees / "notes-a-part.json", R"({"ouvertes":[{"id":")" + ID_A +
                                                                    R"(","premierPlan":true},{"id":")" + ID_B +
                                                                    R"(","premierPlan":true}]})");
            // Their places as the program writes them at its quit: every member, a note's
            // window undecorated.
            auto place = [](int x, int y) {
                return json{{"largeur", 300},     {"hauteur", 330},  {"x", x},
                            {"y", y},             {"maximisee", false}, {"visible", true},
                            {"decorations", false}, {"pleinEcran", false}};
            };
            test::ecrire_fichier(donnees / ".window-state.json",
                                 json{{"note-" + ID_A, place(700, 300)}, {"note-" + ID_B, place(900, 380)}}.dump());
        }
        auto page = [](const std::string& corps) {
            return json{{"statut", 200}, {"entetes", json::array({json::array({"Content-Type", "text/html; charset=utf-8"})})}, {"corps", corps}};
        };
        const json scenario{
            {"routes",
             {{{"prefixe", "/journal"}, {"action", {{"statut", 204}}}},
              {{"prefixe", "/mini/note/" + ID_A}, {"action", page(page_note("ZIZUZE — " + nom_a))}},
              {{"prefixe", "/mini/note/" + ID_B}, {"action", page(page_note("ZIZUZE — " + nom_b))}},
              {{"prefixe", "/"}, {"action", page(page_principale(etapes))}}}}};
        const std::string adresse = adresse_propre();
        serveur.emplace(autorite.emettre({"brenza.com", "www.brenza.com"}), scenario, 443, adresse);

        const fs::path hotes = env.temporaire() / "hosts", autorites = env.temporaire() / "autorites.crt";
        test::ecrire_fichier(hotes, "127.0.0.1 localhost\n" + adresse + " brenza.com www.brenza.com\n");
        test::ecrire_fichier(autorites, test::lire_fichier("/etc/ssl/certs/ca-certificates.crt") + "\n" +
                                            test::lire_fichier(autorite.certificat()));
        env.definir("SSL_CERT_FILE", autorites.string());
        env.definir("SSL_CERT_DIR", std::nullopt);
        appli.emplace(std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                               "mount --bind \"$1\" /etc/hosts && "
                                               "mount --bind \"$2\" /etc/ssl/certs/ca-certificates.crt && exec \"$3\"",
                                               "sh", hotes.string(), autorites.string(),
                                               test::programme_brenza().string()},
                      env.temporaire() / "programme.log");
    }

    // What the page told, the windows on screen, what the site served and the program's journal.
    std::string rapport() const
    {
        std::string r = journal()->tout() + "\n--- fenêtres ---\n";
        for (const auto& f : test::fenetres_vues())
            r += "« " + f.nom + " » " + std::to_string(f.l) + "x" + std::to_string(f.h) + "+" + std::to_string(f.x) +
                 "+" + std::to_string(f.y) + "\n";
        r += "--- site ---\n";
        for (const auto& requete : serveur->journal())
            if (!requete.value("chemin", "").starts_with("/journal?"))
                r += requete.value("chemin", "") + "\n";
        return r + "--- programme ---\n" + appli->journal();
    }

    // The main window (and the notes) once its page is ready, painted.
    std::optional<test::FenetreVue> principale_prete(bool notes) const
    {
        std::optional<test::FenetreVue> f;
        if (!test::attendre(
                [&] {
                    return (f = test::fenetre_nommee("Zizuze")) && journal()->contient("pret") &&
                           (!notes || (test::fenetre_nommee(nom_a) && test::fenetre_nommee(nom_b)));
                },
                120s))
            return std::nullopt;
        std::this_thread::sleep_for(1s);
        return f;
    }
};

// A point of the main window away from the notes, the questions and the banners.
std::pair<int, int> point_du_fond(const test::FenetreVue& principale)
{
    return {principale.x + 80, principale.y + principale.h - 60};
}

// The user clicks there until the page notes one more click (a window manager may keep a
// first click on a window without focus for itself).
bool cliquer_jusqu_a(const Programme& p, int x, int y)
{
    const std::size_t avant = p.journal()->compter("clic");
    for (int essai = 0; essai < 5; ++essai) {
        test::cliquer(x, y);
        if (test::attendre([&] { return p.journal()->compter("clic") > avant; }, 1500ms))
            return true;
    }
    return false;
}

// Clicks along the middle of a banner, left to right from `depuis`, until `vu` holds; the x
// of the click that did it.
std::optional<int> cliquer_le_long(const test::FenetreVue& b, int depuis, const std::function<bool()>& vu)
{
    for (int x = std::max(depuis, b.x + 4); x < b.x + b.l - 2; x += 10) {
        test::cliquer(x, b.y + b.h / 2);
        if (test::attendre(vu, 400ms))
            return x;
    }
    return std::nullopt;
}

bool colore(const std::optional<test::Couleur>& c, const test::Couleur& attendue, int ecart = 8)
{
    return c && test::proche(*c, attendue, ecart);
}

bool rouge(const std::optional<test::Couleur>& c)
{
    return c && c->r > 150 && c->g < 90 && c->b < 90;
}

// Clicks through the glass for a stroke and looks for its red at (x, y) a little longer than
// the four seconds a stroke lives. The glass's page may paint a stroke, or be read for the
// glass's shape, only after it faded on a loaded machine: another stroke is then asked, up to
// three. A stroke never seen in three is the fault.
bool trait_vu(const Programme& p, int fx, int fy, int x, int y, int& numero)
{
    for (int essai = 0; essai < 3; ++essai) {
        const std::string dit = "trait " + std::to_string(++numero);
        if (!cliquer_jusqu_a(p, fx, fy) || !test::attendre([&] { return p.journal()->contient(dit); }, 10s)) {
            ADD_FAILURE() << "a click through the glass asks for a stroke\n" << p.rapport();
            return false;
        }
        if (test::attendre([&] { return rouge(test::couleur_ecran(x, y)); }, 6s))
            return true;
        std::fprintf(stderr, "stroke %d not seen in its life: another one\n", numero);
    }
    return false;
}

// The named windows seen now (questions are told by being new).
std::set<std::string> noms_vus()
{
    std::set<std::string> r;
    for (const auto& f : test::fenetres_vues())
        if (!f.nom.empty())
            r.insert(f.nom);
    return r;
}

std::optional<test::FenetreVue> nouvelle_fenetre(const std::set<std::string>& avant)
{
    for (const auto& f : test::fenetres_vues())
        if (!f.nom.empty() && !avant.contains(f.nom) && f.nom != "ZIZUZE" && f.l > 100 && f.h > 60)
            return f;
    return std::nullopt;
}

// The question lies above both notes: in the window manager's stacking, or without one in the
// X server's order of the root's children.
bool au_dessus_des_notes(const std::string& gestionnaire, const test::FenetreVue& question, const Programme& p)
{
    if (gestionnaire.empty()) {
        auto a = test::fenetre_nommee(p.nom_a), b = test::fenetre_nommee(p.nom_b);
        return a && b && test::au_dessus(question.sommet, a->sommet) && test::au_dessus(question.sommet, b->sommet);
    }
    auto q = test::position_empilement(question.nom);
    auto a = test::position_empilement(p.nom_a), b = test::position_empilement(p.nom_b);
    return q && a && b && *q > *a && *q > *b;
}

// A corner of a note that the question (with its frame) leaves free, for the user's click.
std::optional<std::pair<int, int>> coin_de_note_libre(const Programme& p, const test::FenetreVue& q)
{
    constexpr int MARGE = 40;
    for (const auto& nom : {p.nom_a, p.nom_b})
        if (auto n = test::fenetre_nommee(nom))
            for (auto [x, y] : {std::pair{n->x + 12, n->y + 12}, std::pair{n->x + n->l - 12, n->y + n->h - 12},
                                std::pair{n->x + n->l - 12, n->y + 12}, std::pair{n->x + 12, n->y + n->h - 12}})
                if (x < q.x - MARGE || x > q.x + q.l + MARGE || y < q.y - MARGE || y > q.y + q.h + MARGE)
                    return std::pair{x, y};
    return std::nullopt;
}

std::string empilement(const Programme& p, const test::FenetreVue& question)
{
    auto texte = [](std::optional<std::size_t> v) { return v ? std::to_string(*v) : std::string("-"); };
    return "question " + texte(test::position_empilement(question.nom)) + ", notes " +
           texte(test::position_empilement(p.nom_a)) + " " + texte(test::position_empilement(p.nom_b));
}

// Windows the X server maps on the root from now on (under a window manager, the frames of
// new windows), as they are mapped.
class CartesRacine {
public:
    CartesRacine() : d_(XOpenDisplay(nullptr))
    {
        if (d_) {
            XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
            XSync(d_, False);
        }
    }
    ~CartesRacine()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    CartesRacine(const CartesRacine&) = delete;
    CartesRacine& operator=(const CartesRacine&) = delete;

    // Returns as soon as a window is mapped on the root; false after the delay.
    bool attendre_une(std::chrono::milliseconds delai)
    {
        if (!d_)
            return false;
        const auto limite = std::chrono::steady_clock::now() + delai;
        for (;;) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == MapNotify && !e.xmap.override_redirect)
                    return true;
            }
            const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            if (reste.count() <= 0)
                return false;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(reste.count(), 100)));
        }
    }

private:
    Display* d_;
};

} // namespace

TEST_P(Superposition, LaVitreLaisseVoirEtCliquerCeQuiEstDessous)
{
    ASSERT_EQ(::geteuid(), 0u) << "serves the site on port 443 in a mount namespace: run as root, as CI does";
    test::Gestionnaire gestionnaire(GetParam());
    ASSERT_TRUE(gestionnaire.pret()) << gestionnaire.journal();
    Programme p(ETAPES_VITRE, false);
    ASSERT_TRUE(p.appli->lance());
    auto principale = p.principale_prete(false);
    ASSERT_TRUE(principale) << p.rapport();
    const auto [fx, fy] = point_du_fond(*principale);
    // A loaded machine may paint the page some time after its script spoke.
    ASSERT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(fx, fy), FOND); }, 30s, "le fond de la page peint"))
        << test::texte(test::couleur_ecran(fx, fy));

    // First click: the overlay opens over the whole screen.
    ASSERT_TRUE(cliquer_jusqu_a(p, fx, fy)) << p.rapport();
    ASSERT_TRUE(test::attendre([&] { return p.journal()->commence("ouvrir "); }, 30s)) << p.rapport();
    ASSERT_TRUE(p.journal()->contient("ouvrir true")) << p.rapport();
    std::optional<test::FenetreVue> vitre, bandeau;
    ASSERT_TRUE(test::attendre(
        [&] { return (vitre = test::fenetre_de_taille(1920, 1080, "ZIZUZE")) && (bandeau = test::fenetre_de_taille(560, 52)); },
        30s))
        << p.rapport();
    std::this_thread::sleep_for(1500ms); // both pages paint

    EXPECT_TRUE(colore(test::couleur_ecran(fx, fy), FOND))
        << "the main window shows through the glass: " << test::texte(test::couleur_ecran(fx, fy));
    const int ligne = 540, x_trait = 500; // on the stroke the page draws: y 0.5, x from 0.1 to 0.45
    EXPECT_TRUE(colore(test::couleur_ecran(x_trait, ligne), FOND)) << test::texte(test::couleur_ecran(x_trait, ligne));

    // Second click, through the glass: the page gets it and draws a stroke on the glass.
    int traits = 0;
    EXPECT_TRUE(trait_vu(p, fx, fy, x_trait, ligne, traits))
        << "the stroke shows: " << test::texte(test::couleur_ecran(x_trait, ligne));
    EXPECT_TRUE(colore(test::couleur_ecran(fx, fy), FOND))
        << "away from the stroke the main window still shows: " << test::texte(test::couleur_ecran(fx, fy));
    // The stroke fades after four seconds: the main window shows there again.
    EXPECT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(x_trait, ligne), FOND); }, 10s))
        << test::texte(test::couleur_ecran(x_trait, ligne));

    // The banner shows its pill and its buttons answer: clear, then stop.
    bandeau = test::fenetre_de_taille(560, 52);
    ASSERT_TRUE(bandeau) << p.rapport();
    auto efface = cliquer_le_long(*bandeau, 0, [&] { return p.journal()->contient("evenement efface"); });
    ASSERT_TRUE(efface) << p.rapport();
    auto arret = cliquer_le_long(*bandeau, *efface + 10, [&] { return p.journal()->contient("evenement arret"); });
    ASSERT_TRUE(arret) << p.rapport();
    EXPECT_TRUE(test::attendre([] { return !test::fenetre_de_taille(1920, 1080, "ZIZUZE"); }, 10s));
    EXPECT_TRUE(colore(test::couleur_ecran(fx, fy), FOND)) << test::texte(test::couleur_ecran(fx, fy));
}

TEST_P(Superposition, LesQuestionsPassentAuDessusDesNotesPuisLeCadreLaisseVoir)
{
    ASSERT_EQ(::geteuid(), 0u) << "serves the site on port 443 in a mount namespace: run as root, as CI does";
    const std::string wm = GetParam();
    test::Gestionnaire gestionnaire(wm);
    ASSERT_TRUE(gestionnaire.pret()) << gestionnaire.journal();
    Programme p(ETAPES_QUESTIONS, true);
    ASSERT_TRUE(p.appli->lance());
    auto principale = p.principale_prete(true);
    ASSERT_TRUE(principale) << p.rapport();
    const auto [fx, fy] = point_du_fond(*principale);

    // Each question, asked by a click on the main page, opens above both notes and stays
    // there when the user clicks a note.
    auto question = [&](const char* quoi) -> std::optional<test::FenetreVue> {
        const auto avant = noms_vus();
        EXPECT_TRUE(cliquer_jusqu_a(p, fx, fy)) << p.rapport();
        std::optional<test::FenetreVue> q;
        EXPECT_TRUE(test::attendre([&] { return (q = nouvelle_fenetre(avant)).has_value(); }, 30s))
            << quoi << "\n" << p.rapport();
        if (!q)
            return q;
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(au_dessus_des_notes(wm, *q, p)) << quoi << " opens above the notes: " << empilement(p, *q);
        if (auto coin = coin_de_note_libre(p, *q)) {
            test::cliquer(coin->first, coin->second);
            std::this_thread::sleep_for(1s);
        }
        EXPECT_TRUE(au_dessus_des_notes(wm, *q, p)) << quoi << " stays above a clicked note: " << empilement(p, *q) << "\n" << p.rapport();
        return test::fenetre_nommee(q->nom);
    };
    // The user clicks the question and answers with the keyboard, again when the first keys
    // went elsewhere (a window manager still giving the focus).
    auto repondre = [&](const test::FenetreVue& q, const std::vector<std::string>& touches, const std::string& reponse) {
        for (int essai = 0; essai < 3; ++essai) {
            test::cliquer(q.x + 24, q.y + 24);
            std::this_thread::sleep_for(700ms);
            test::taper(touches);
            if (test::attendre([&] { return p.journal()->commence(reponse); }, 5s))
                return true;
        }
        return false;
    };

    auto appairage = question("the pairing question");
    ASSERT_TRUE(appairage);
    ASSERT_TRUE(repondre(*appairage, {"Escape"}, "appairage ")) << p.rapport();
    EXPECT_TRUE(p.journal()->contient("appairage jeton")) << "refused: " << p.rapport();

    auto consentement = question("the remote-control consent");
    ASSERT_TRUE(consentement);
    // From "Refuser", which has the focus, to "Accepter".
    ASSERT_TRUE(repondre(*consentement, {"Tab", "space"}, "controle ")) << p.rapport();
    ASSERT_TRUE(p.journal()->contient("controle true")) << p.rapport();

    std::optional<test::FenetreVue> cadre, bandeau;
    ASSERT_TRUE(test::attendre(
        [&] { return (cadre = test::fenetre_de_taille(1920, 1080, "ZIZUZE")) && (bandeau = test::fenetre_de_taille(640, 56)); },
        30s))
        << p.rapport();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(2, 700), ORANGE, 24); }, 5s))
        << "the orange border: " << test::texte(test::couleur_ecran(2, 700));
    EXPECT_TRUE(colore(test::couleur_ecran(fx, fy), FOND))
        << "the main window shows inside the frame: " << test::texte(test::couleur_ecran(fx, fy));
    EXPECT_TRUE(cliquer_jusqu_a(p, fx, fy)) << "a click through the frame reaches the main window\n"
                                                    << p.rapport();
    EXPECT_TRUE(cliquer_le_long(*bandeau, 0, [&] { return p.journal()->contient("arret"); }))
        << "the banner's stop button answers\n" << p.rapport();
    EXPECT_TRUE(test::attendre([] { return !test::fenetre_de_taille(1920, 1080, "ZIZUZE"); }, 10s));
}

// The pairing question grants something: input meant for another window as it appears cannot
// answer it, and refusing is what Return and Escape do. Each case is judged by what the phone
// was granted (the page's answer) and, at the end, by the phones the settings keep.
class SuperpositionConsentement : public ::testing::TestWithParam<std::string> {};

TEST_P(SuperpositionConsentement, LAppairageNeSeRepondPasTout)
{
    ASSERT_EQ(::geteuid(), 0u) << "serves the site on port 443 in a mount namespace: run as root, as CI does";
    test::Gestionnaire gestionnaire(GetParam());
    ASSERT_TRUE(gestionnaire.pret()) << gestionnaire.journal();
    // The program asks at most three pairing questions a minute: three cases per start.
    std::optional<Programme> programme;
    int fx = 0, fy = 0;
    auto demarrer = [&]() -> bool {
        programme.reset();
        programme.emplace(ETAPES_APPAIRAGES, false);
        if (!programme->appli->lance())
            return false;
        auto principale = programme->principale_prete(false);
        if (!principale)
            return false;
        std::tie(fx, fy) = point_du_fond(*principale);
        return test::attendre([&] { return colore(test::couleur_ecran(fx, fy), FOND); }, 30s, "le fond de la page peint");
    };

    int numero = 0;
    std::optional<test::FenetreVue> derniere; // the last question, as it lay on screen
    // Asks for a pairing, does `a_l_instant` as soon as the question's window is mapped, then
    // `ensuite` a second and a half later (again while no answer came); what the phone got.
    auto cas = [&](const char* quoi, const std::function<void()>& a_l_instant,
                   const std::function<void(const test::FenetreVue&)>& ensuite) -> std::string {
        SCOPED_TRACE(quoi);
        const Programme& p = *programme;
        const std::string reponse = "appairage " + std::to_string(++numero) + " ";
        const auto avant = noms_vus();
        CartesRacine cartes;
        EXPECT_TRUE(cliquer_jusqu_a(p, fx, fy)) << p.rapport();
        if (!cartes.attendre_une(90s)) {
            ADD_FAILURE() << "no question mapped\n" << p.rapport();
            return "";
        }
        const auto montree = std::chrono::steady_clock::now();
        if (a_l_instant)
            a_l_instant();
        const auto dite = [&]() -> std::optional<std::string> {
            for (const auto& l : p.journal()->copie())
                if (l.starts_with(reponse))
                    return l.substr(reponse.size());
            return std::nullopt;
        };
        // Answered already, by what was sent as it appeared: the question may be gone.
        test::attendre([&] { return (derniere = nouvelle_fenetre(avant)).has_value() || dite(); }, 30s);
        if (!derniere)
            return dite().value_or("(no question seen, no answer)");
        std::this_thread::sleep_until(montree + 1500ms);
        for (int essai = 0; essai < 3 && !dite(); ++essai) {
            if (auto encore = test::fenetre_nommee(derniere->nom))
                ensuite(*encore);
            test::attendre([&] { return dite().has_value(); }, 5s);
        }
        if (auto r = dite())
            return *r;
        ADD_FAILURE() << "the question was never answered\n" << p.rapport();
        return "";
    };
    // The user's gestures on the question: a click on its body (the focus, under a window
    // manager still handing it over), then keys.
    auto touches = [](std::vector<std::string> t) {
        return [t](const test::FenetreVue& q) {
            test::cliquer(q.x + 24, q.y + 24);
            std::this_thread::sleep_for(300ms);
            test::taper(t);
        };
    };
    // What the settings keep: the phones the user let in, no other.
    auto appaires = [&] {
        std::set<std::string> r;
        const auto reglages = programme->env.donnees() / "com.brenza.desktop" / "mon-pc.json";
        for (const auto& t : json::parse(test::lire_fichier(reglages)).value("telephones", json::array()))
            r.insert(t.value("id", ""));
        return r;
    };

    ASSERT_TRUE(demarrer()) << programme->rapport();
    // Return, over and over, as a user typing in the main window goes on doing while the
    // question comes up.
    auto entrees = [] {
        for (int i = 0; i < 5; ++i) {
            test::taper({"Return"});
            std::this_thread::sleep_for(50ms);
        }
    };
    EXPECT_EQ(cas("Return as it appears, then Escape", entrees, touches({"Escape"})), "jeton");
    EXPECT_EQ(cas("Return a moment later", nullptr, touches({"Return"})), "jeton");
    EXPECT_EQ(cas("Tab to Autoriser", nullptr, touches({"Tab", "space"})), "complet");
    EXPECT_EQ(appaires(), (std::set<std::string>{"telephone-essai-3"}));

    numero = 0;
    ASSERT_TRUE(demarrer()) << programme->rapport();
    EXPECT_EQ(cas("Escape", nullptr, touches({"Escape"})), "jeton");
    // A click along the buttons' row from the right: the first button met is « Autoriser ».
    std::optional<std::pair<int, int>> autoriser;
    std::optional<test::FenetreVue> cliquee;
    EXPECT_EQ(cas("a click on Autoriser", nullptr,
                  [&](const test::FenetreVue& q) {
                      cliquee = q;
                      for (int x = q.x + q.l - 12; x > q.x + q.l / 2 && !autoriser; x -= 8)
                          for (int y = q.y + q.h - 10; y > q.y + q.h - 60 && !autoriser; y -= 10) {
                              test::cliquer(x, y);
                              // The question going is seen at once; the page's answer comes
                              // through its fetches, later on a loaded machine.
                              if (test::attendre([&] { return programme->journal()->commence("appairage 2 ") ||
                                                              !test::fenetre_nommee(q.nom); },
                                                 300ms)) {
                                  autoriser = std::pair{x, y};
                                  test::attendre([&] { return programme->journal()->commence("appairage 2 "); }, 30s);
                              }
                          }
                  }),
              "complet");
    ASSERT_TRUE(autoriser && cliquee) << programme->rapport();
    // Clicks where « Autoriser » comes up, as the question appears over the main window the
    // user was clicking in, then Escape.
    auto clics = [&] {
        for (int i = 0; i < 5; ++i) {
            test::cliquer(autoriser->first, autoriser->second);
            std::this_thread::sleep_for(50ms);
        }
    };
    derniere.reset();
    EXPECT_EQ(cas("clicks as it appears, then Escape", clics, touches({"Escape"})), "jeton");
    ASSERT_TRUE(derniere) << "the question was answered before it could be seen";
    EXPECT_TRUE(derniere->x == cliquee->x && derniere->y == cliquee->y && derniere->l == cliquee->l &&
                derniere->h == cliquee->h)
        << "the question came up where the clicks went";
    EXPECT_EQ(appaires(), (std::set<std::string>{"telephone-essai-2"}));
}

// The compositor goes while the overlay is open (metacity, which composites, ends): the glass
// takes its shape then; what lies below it still shows, and so does its stroke.
TEST(SuperpositionCompositeur, LaVitreSuitLeCompositeurQuiSArrete)
{
    ASSERT_EQ(::geteuid(), 0u) << "serves the site on port 443 in a mount namespace: run as root, as CI does";
    auto gestionnaire = std::make_unique<test::Gestionnaire>("metacity");
    ASSERT_TRUE(gestionnaire->pret()) << gestionnaire->journal();
    Programme p(ETAPES_VITRE, false);
    ASSERT_TRUE(p.appli->lance());
    auto principale = p.principale_prete(false);
    ASSERT_TRUE(principale) << p.rapport();
    auto [fx, fy] = point_du_fond(*principale);
    ASSERT_TRUE(cliquer_jusqu_a(p, fx, fy)) << p.rapport();
    ASSERT_TRUE(test::attendre([&] { return p.journal()->contient("ouvrir true"); }, 30s)) << p.rapport();
    ASSERT_TRUE(test::attendre([] { return test::fenetre_de_taille(1920, 1080, "ZIZUZE").has_value(); }, 30s));
    // A loaded machine may paint the glass's page some time after its window is there; once
    // painted, it lets the main window show, and goes on doing so.
    EXPECT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(fx, fy), FOND); }, 30s, "la vitre peinte"))
        << "composited: " << test::texte(test::couleur_ecran(fx, fy));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(colore(test::couleur_ecran(fx, fy), FOND)) << "composited: " << test::texte(test::couleur_ecran(fx, fy));

    gestionnaire.reset();
    ASSERT_TRUE(test::attendre([] { return !test::gestionnaire_pret("metacity"); }, 10s));
    // The desktop's own colour, where the main window (put back on the root, and raised there
    // by the server) is not: the glass over it shows it, not black.
    const test::Couleur bureau{0x20, 0x90, 0x40};
    test::peindre_racine(bureau);
    const int bx = 100, by = 1000;
    EXPECT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(bx, by), bureau); }, 5s))
        << "without a compositor the glass lets the desktop show: " << test::texte(test::couleur_ecran(bx, by));
    ASSERT_TRUE(test::attendre([&] { return (principale = test::fenetre_nommee("Zizuze")).has_value(); }, 10s));
    std::tie(fx, fy) = point_du_fond(*principale);
    // The stroke begins at a tenth of the screen, left of the main window.
    const int sx = 250, sy = 540;
    int traits = 0;
    EXPECT_TRUE(trait_vu(p, fx, fy, sx, sy, traits)) << "the stroke shows: " << test::texte(test::couleur_ecran(sx, sy));
    EXPECT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(sx, sy), bureau); }, 10s))
        << "and fades: " << test::texte(test::couleur_ecran(sx, sy));
    EXPECT_TRUE(colore(test::couleur_ecran(bx, by), bureau)) << test::texte(test::couleur_ecran(bx, by));
}

// A compositor comes while the overlay is open (metacity starts on a desktop that had no window
// manager): what lies below the glass still shows through it, and its stroke shows, then fades.
TEST(SuperpositionCompositeur, LaVitreSuitLeCompositeurQuiDemarre)
{
    ASSERT_EQ(::geteuid(), 0u) << "serves the site on port 443 in a mount namespace: run as root, as CI does";
    const test::Couleur bureau{0x20, 0x90, 0x40};
    test::peindre_racine(bureau);
    Programme p(ETAPES_VITRE, false);
    ASSERT_TRUE(p.appli->lance());
    auto principale = p.principale_prete(false);
    ASSERT_TRUE(principale) << p.rapport();
    auto [fx, fy] = point_du_fond(*principale);
    ASSERT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(fx, fy), FOND); }, 30s, "le fond de la page peint"))
        << test::texte(test::couleur_ecran(fx, fy));
    ASSERT_TRUE(cliquer_jusqu_a(p, fx, fy)) << p.rapport();
    ASSERT_TRUE(test::attendre([&] { return p.journal()->contient("ouvrir true"); }, 30s)) << p.rapport();
    ASSERT_TRUE(test::attendre([] { return test::fenetre_de_taille(1920, 1080, "ZIZUZE").has_value(); }, 30s));
    std::this_thread::sleep_for(1500ms);
    const int bx = 100, by = 1000; // the desktop, away from the main window and the banner
    EXPECT_TRUE(colore(test::couleur_ecran(bx, by), bureau)) << "shaped: " << test::texte(test::couleur_ecran(bx, by));

    test::Gestionnaire gestionnaire("metacity");
    ASSERT_TRUE(gestionnaire.pret()) << gestionnaire.journal();
    // Managed now: the main window may have moved into its frame.
    ASSERT_TRUE(test::attendre(
        [&] {
            principale = test::fenetre_nommee("Zizuze");
            if (!principale)
                return false;
            std::tie(fx, fy) = point_du_fond(*principale);
            return colore(test::couleur_ecran(fx, fy), FOND);
        },
        10s))
        << "composited, the main window shows through the glass: "
        << (principale ? test::texte(test::couleur_ecran(fx, fy)) : std::string("no main window")) << "\n"
        << p.rapport();
    EXPECT_TRUE(test::attendre([&] { return colore(test::couleur_ecran(bx, by), bureau); }, 5s))
        << "and so does the desktop: " << test::texte(test::couleur_ecran(bx, by));

    // The stroke crosses the screen's middle row from a tenth to 45 %.
    const int sx = 400, sy = 540;
    const auto avant = test::couleur_ecran(sx, sy);
    ASSERT_TRUE(avant);
    int traits = 0;
    EXPECT_TRUE(trait_vu(p, fx, fy, sx, sy, traits)) << "the stroke shows: " << test::texte(test::couleur_ecran(sx, sy));
    // Its place is judged gone from red only: the window manager may still be placing the main
    // window's frame there. The glass over the desktop still lets it show.
    EXPECT_TRUE(test::attendre([&] { return !rouge(test::couleur_ecran(sx, sy)); }, 10s))
        << "and fades: " << test::texte(test::couleur_ecran(sx, sy)) << " for " << test::texte(avant);
    EXPECT_TRUE(colore(test::couleur_ecran(bx, by), bureau)) << test::texte(test::couleur_ecran(bx, by));
    // The banner still answers: its stop button closes the glass.
    auto bandeau = test::fenetre_de_taille(560, 52);
    ASSERT_TRUE(bandeau) << p.rapport();
    EXPECT_TRUE(cliquer_le_long(*bandeau, 0, [&] { return p.journal()->contient("evenement arret"); })) << p.rapport();
}

// A window manager that hands the focus over at once (openbox) and one that guards against
// focus stealing and composites (metacity).
INSTANTIATE_TEST_SUITE_P(Gestionnaires, SuperpositionConsentement, ::testing::Values("openbox", "metacity"));

INSTANTIATE_TEST_SUITE_P(Gestionnaires, Superposition, ::testing::Values("openbox", "metacity", ""),
                         [](const auto& info) { return info.param.empty() ? std::string("aucun") : info.param; });
