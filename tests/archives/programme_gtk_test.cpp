// Archive windows in real GTK windows under Xvfb, on a local site whose "/archives" page
// drives the commands through the program's command table and posts what it got back:
// listing, extraction, cancel, preview, repair, test; entries dragged out onto another
// program's window; two compress requests gathered into one creation window whose archive
// is saved through the real save dialog. Then brenza-desktop itself: its archive windows
// open on the right pages, and two launches with "--archives-compresser" give one window.
// This test program doubles as the archive worker.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/site_local.hpp"
#include "commun.hpp"
#include "appli/aiguilleur.hpp"
#include "archives/etat.hpp"
#include "archives/mod/arguments.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/ouverture.hpp"
#include "archives/travail/processus.hpp"
#include "archives/travail/travailleur.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "cadre/plugins/garde_dialogues.hpp"
#include "configuration/configuration.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What the pages posted, parsed.
struct Recus {
    std::mutex m;
    std::vector<nlohmann::json> messages;
    void ajouter(const std::string& corps)
    {
        auto v = nlohmann::json::parse(corps, nullptr, false);
        std::lock_guard g(m);
        messages.push_back(v.is_discarded() ? nlohmann::json(corps) : v);
    }
    std::optional<nlohmann::json> premier(const std::function<bool(const nlohmann::json&)>& p)
    {
        std::lock_guard g(m);
        for (const auto& v : messages)
            if (p(v))
                return v;
        return std::nullopt;
    }
    // Every message, for failure output.
    std::string tout()
    {
        std::lock_guard g(m);
        std::string r;
        for (const auto& v : messages)
            r += v.dump() + "\n";
        return r;
    }
    std::size_t compter(const std::function<bool(const nlohmann::json&)>& p)
    {
        std::lock_guard g(m);
        return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), p));
    }
};

const char* const PAGE_ARCHIVES = R"(<!doctype html><html><body style="margin:0;height:100vh"><script>
const inv=(c,a)=>window.__ZIZUZE__.invoke(c,a);
const dire=o=>fetch('/vu',{method:'POST',body:JSON.stringify(o)});
async function fin(id){for(;;){const v=await inv('archives_tache',{id});
  if(v.etat!=='en-cours'&&v.etat!=='pause')return v;await new Promise(r=>setTimeout(r,50));}}
dire({page:location.search});
(async function(){
 const q=new URLSearchParams(location.search);
 try{
  if(q.has('c')){addEventListener('zizuze:archives-sources',e=>dire({ajout:e.detail}));
    const s=await inv('archives_sources',{});dire({creation:s});
    // Only the window of a.txt goes on to its save dialog.
    if(!s.length||s[0].nom!=='a.txt')return;
    const id=await inv('archives_creer',{options:{format:'zip'}});dire({cree:id===null?null:await fin(id)});return;}
  let infos;
  try{infos=await inv('archives_infos',{});}
  catch(e){// a cut zip has no listing: repair it
    const r={infos:String(e)};r.reparer=await fin(await inv('archives_reparer',{}));
    await dire(r);await inv('archives_fermer',{});return;}
  const r={nom:infos.nom,compteEnfant:infos.compteEnfant,n:infos.entrees.length};
  if(infos.nom==='a.zip'){
    r.extraire=await fin(await inv('archives_extraire',{options:{mode:'vers'}}));
    r.apercu=Array.from(new Uint8Array(await inv('archives_apercu',{index:0})));
    document.addEventListener('mousedown',async()=>{
      try{await inv('archives_glisser',{indices:[0,1]});dire({glisse:true});}catch(e){dire({glisse:String(e)});}});
  }else if(infos.nom==='long.tar.zst'){
    const id=await inv('archives_extraire',{options:{mode:'vers',accordBombe:true}});
    await inv('archives_tache_annuler',{id});r.annule=await fin(id);
  }else if(infos.nom==='long.tar'){// runs until the program ends
    dire({extraction:await inv('archives_extraire',{options:{mode:'vers'}})});return;
  }else if(infos.nom==='coupe.zip'){r.reparer=await fin(await inv('archives_reparer',{}));
  }else if(infos.nom==='abime.7z'){r.tester=await fin(await inv('archives_tester',{}));}
  await dire(r);
  // Only the window of a.zip stays, for the drag.
  if(infos.nom!=='a.zip')await inv('archives_fermer',{});
 }catch(e){dire({erreur:String(e)});}
})();
</script></body></html>)";

void outil(const fs::path& dossier, std::vector<std::string> args)
{
    std::vector<std::string> tout = {"env", "-C", dossier.string()};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = test::executer(tout);
    ASSERT_EQ(r.code, 0) << args[0] << " : " << r.erreurs;
}

// The pointer and keyboard of the X server, as a user moves them.
class Souris {
public:
    Souris() : d_(XOpenDisplay(nullptr)) {}
    ~Souris()
    {
        if (d_)
            XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }
    void aller(int x, int y)
    {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        XFlush(d_);
    }
    // Several small moves, as a hand does: drop targets need motion events on the way.
    void glisser_vers(int x0, int y0, int x1, int y1)
    {
        for (int i = 1; i <= 20; ++i) {
            aller(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20);
            std::this_thread::sleep_for(40ms);
        }
    }
    void bouton(bool appuye)
    {
        XTestFakeButtonEvent(d_, 1, appuye ? True : False, CurrentTime);
        XFlush(d_);
    }
    // Gives the keyboard to a window (no window manager runs to do it).
    void focus(const std::string& id)
    {
        XSetInputFocus(d_, static_cast<Window>(std::stoul(id, nullptr, 16)), RevertToParent, CurrentTime);
        XFlush(d_);
    }
    void touche(KeySym k)
    {
        KeyCode c = XKeysymToKeycode(d_, k);
        XTestFakeKeyEvent(d_, c, True, CurrentTime);
        XTestFakeKeyEvent(d_, c, False, CurrentTime);
        XFlush(d_);
    }

private:
    Display* d_;
};

std::optional<test::FenetreX> fenetre_nommee(const std::string& debut)
{
    for (const auto& f : test::fenetres_visibles())
        if (f.nom.starts_with(debut))
            return f;
    return std::nullopt;
}

// The site, and the isolated folders the program runs in.
struct Site {
    test::EnvironnementIsole env;
    Recus recus;
    std::unique_ptr<test::SiteLocal> site;

    Site()
    {
        env.definir("NO_AT_BRIDGE", "1");
        site = std::make_unique<test::SiteLocal>(
            std::map<std::string, std::string>{{"/", "<!doctype html><html><body></body></html>"},
                                               {"/archives", PAGE_ARCHIVES}},
            [this](const std::string&, const std::string& corps) { recus.ajouter(corps); });
        env.definir("BRENZA_URL", site->origine());
    }
};

// The archive windows as the program builds them, on the GTK backend, the local site being
// the platform's site. The loop runs on this thread; `controle` runs beside it and ends it.
int executer_appli(Site& s, const std::function<void(cadre::Application&)>& controle)
{
    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<archives::Archives>();
    c.plugin(std::make_unique<cadre::PluginDialogue>());
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, s.site->origine());
    if (!contexte)
        throw std::runtime_error(contexte.error());
    auto a = c.construire(std::move(*contexte));
    if (!a)
        throw std::runtime_error(a.error());
    std::thread fil([&, appli = *a]() mutable {
        controle(appli);
        appli.quitter(0);
    });
    int code = a->executer([](cadre::Application&, cadre::EvenementExecution&) {});
    fil.join();
    return code;
}

void archives_d_essai(const fs::path& d)
{
    outil(d, {"python3", "-c", R"(
import zipfile
with zipfile.ZipFile('a.zip', 'w') as z:
    z.writestr('un.txt', 'premier texte')
    z.writestr('deux.txt', 'second')
with zipfile.ZipFile('coupe.zip', 'w', zipfile.ZIP_STORED) as z:
    for i in range(3):
        z.writestr('f%d.txt' % i, 'x' * 1000)
)"});
    fs::resize_file(d / "coupe.zip", fs::file_size(d / "coupe.zip") - 100);
    test::ecrire_fichier(d / "bon.txt", std::string(4000, 'B'));
    test::ecrire_fichier(d / "abime.txt", std::string(4000, 'A'));
    outil(d, {"7zz", "a", "-bd", "-mx0", "-ms=off", "abime.7z", "abime.txt", "bon.txt"});
    std::fstream f(d / "abime.7z", std::ios::in | std::ios::out | std::ios::binary);
    std::string tout((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    f.seekp(static_cast<std::streamoff>(tout.find(std::string(100, 'A')) + 50));
    f.put('Z');
    f.close();
    outil(d, {"sh", "-c", "truncate -s 1G zeros && tar -cf - zeros | zstd -q -1 -T0 -o long.tar.zst && rm zeros"});
}

} // namespace

TEST(FenetresArchivesGtk, CommandesDesPagesEtGlisserDehors)
{
    Site s;
    test::DossierTemporaire d;
    archives_d_essai(d.chemin());
    // The drop site first, at the left of the screen where the archive windows leave room.
    fs::create_directories(d / "depot");
    test::Lancement cible({CHEMIN_CIBLE_DEPOT, (d / "depot").string(), (d / "cible.log").string()}, d / "cible.err");
    ASSERT_TRUE(test::attendre([&] { return fs::exists(d / "cible.log"); }, 20s));

    bool tous = false, glisse = false, arrive = false;
    std::string fenetres;
    executer_appli(s, [&](cadre::Application& appli) {
        auto n = archives::archives_traiter_arguments(
            appli, {"p", "a.zip", "coupe.zip", "abime.7z", "long.tar.zst"}, d.chemin().string());
        EXPECT_EQ(n, 4u);
        auto de = [](const char* nom) {
            return [nom](const nlohmann::json& v) { return v.is_object() && v.value("nom", "") == nom; };
        };
        auto repare = [](const nlohmann::json& v) { return v.is_object() && v.contains("reparer"); };
        tous = test::attendre(
            [&] {
                return s.recus.premier(de("a.zip")) && s.recus.premier(repare) &&
                       s.recus.premier(de("abime.7z")) && s.recus.premier(de("long.tar.zst"));
            },
            150s);
        if (!tous)
            return;
        // The other windows close themselves once they have reported: only a.zip's stays.
        test::attendre([&] { return appli.fenetres().size() == 1; }, 20s);
        auto source = fenetre_nommee("a.zip");
        auto depot = fenetre_nommee("cible-depot");
        fenetres = test::noms_fenetres(test::fenetres_visibles());
        if (!source || !depot)
            return;
        Souris souris;
        const int sx = source->x + source->largeur / 2, sy = source->y + source->hauteur / 2;
        const int cx = depot->x + depot->largeur / 2, cy = depot->y + depot->hauteur / 2;
        souris.aller(sx, sy);
        std::this_thread::sleep_for(300ms);
        souris.bouton(true);
        glisse = test::attendre([&] { return s.recus.premier([](const nlohmann::json& v) { return v.contains("glisse"); }).has_value(); }, 30s);
        souris.glisser_vers(sx, sy, cx, cy);
        std::this_thread::sleep_for(300ms);
        souris.bouton(false);
        arrive = test::attendre(
            [&] { return fs::exists(d / "depot" / "un.txt") && fs::exists(d / "depot" / "deux.txt"); }, 20s);
    });
    ASSERT_TRUE(tous) << [&] {
        std::lock_guard g(s.recus.m);
        std::string t;
        for (const auto& m : s.recus.messages)
            t += m.dump() + "\n";
        return t;
    }();
    EXPECT_EQ(s.recus.compter([](const nlohmann::json& v) { return v.contains("erreur"); }), 0u);

    auto de = [&](const char* nom) {
        return *s.recus.premier([nom](const nlohmann::json& v) { return v.is_object() && v.value("nom", "") == nom; });
    };
    auto a = de("a.zip");
    EXPECT_EQ(a["compteEnfant"], false) << a;
    EXPECT_EQ(a["n"], 2);
    EXPECT_EQ(a["extraire"]["etat"], "fini") << a;
    EXPECT_EQ(a["extraire"]["rapport"]["dossier"], "a") << a;
    EXPECT_EQ(test::lire_fichier(d / "a" / "un.txt"), "premier texte");
    std::string apercu;
    for (const auto& o : a["apercu"])
        apercu.push_back(static_cast<char>(o.get<int>()));
    EXPECT_EQ(apercu, std::string("\x06\0\0\0un.txtpremier texte", 23));
    EXPECT_EQ(de("long.tar.zst")["annule"]["etat"], "annule") << de("long.tar.zst");
    auto repare = *s.recus.premier([](const nlohmann::json& v) { return v.is_object() && v.contains("reparer"); });
    EXPECT_EQ(repare["infos"], "tronquee:") << repare;
    EXPECT_EQ(repare["reparer"]["etat"], "fini") << repare;
    EXPECT_EQ(repare["reparer"]["rapport"]["sauves"], 3) << repare;
    EXPECT_EQ(test::executer({"unzip", "-t", (d / "coupe (réparé).zip").string()}).code, 0);
    auto teste = de("abime.7z");
    EXPECT_EQ(teste["tester"]["etat"], "fini") << teste;
    EXPECT_EQ(teste["tester"]["rapport"]["erreurs"], nlohmann::json::parse(R"([["abime.txt","corrompue"]])")) << teste;

    ASSERT_TRUE(glisse) << fenetres;
    EXPECT_EQ((*s.recus.premier([](const nlohmann::json& v) { return v.contains("glisse"); }))["glisse"], true);
    EXPECT_TRUE(arrive) << test::lire_fichier(d / "cible.log") << fenetres;
    if (arrive) {
        EXPECT_EQ(test::lire_fichier(d / "depot" / "un.txt"), "premier texte");
        EXPECT_EQ(test::lire_fichier(d / "depot" / "deux.txt"), "second");
    }
}

TEST(FenetresArchivesGtk, DeuxCompressionsUneFenetreEtLeDialogueDEnregistrement)
{
    Site s;
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "a.txt", "alpha");
    test::ecrire_fichier(d / "b" / "dedans.txt", "beta");
    test::ecrire_fichier(d / "c.png", "gamma");
    auto creation = [](const nlohmann::json& v) { return v.is_object() && v.contains("creation"); };
    auto cree = [](const nlohmann::json& v) { return v.is_object() && v.contains("cree"); };
    std::size_t fenetres = 0;
    executer_appli(s, [&](cadre::Application& appli) {
        const std::string dossier = d.chemin().string();
        // The second request reached the program 0.3 s after the first (told, not slept: a busy
        // machine could stretch a sleep past the gathering's end).
        const auto debut = std::chrono::steady_clock::now();
        archives::archives_traiter_arguments(appli, {"p", "--archives-compresser", "a.txt", "b"}, dossier, debut);
        archives::archives_traiter_arguments(appli, {"p", "--archives-compresser", "b", "c.png"}, dossier,
                                             debut + 300ms);
        if (!test::attendre([&] { return s.recus.compter(creation) > 0; }, 60s))
            return;
        fenetres = appli.fenetres().size();
        // The save dialog proposes a.txt.zip beside the first source: the user accepts it.
        Souris clavier;
        for (int essai = 0; essai < 60 && !s.recus.premier(cree); ++essai) {
            std::this_thread::sleep_for(500ms);
            if (fs::exists(d / "a.txt.zip"))
                continue;
            // The dialog: the visible window that is not an archive window.
            for (const auto& f : test::fenetres_visibles())
                if (f.nom.find("ZIZUZE") == std::string::npos && f.largeur > 200)
                    clavier.focus(f.id);
            clavier.touche(XK_Return);
        }
        test::attendre([&] { return s.recus.premier(cree).has_value(); }, 60s);
    });
    ASSERT_EQ(s.recus.compter(creation), 1u) << "one creation window";
    EXPECT_EQ(fenetres, 1u);
    std::vector<std::string> noms;
    const auto message = *s.recus.premier(creation);
    for (const auto& e : message["creation"])
        noms.push_back(e["nom"]);
    EXPECT_EQ(noms, (std::vector<std::string>{"a.txt", "b", "c.png"}));
    ASSERT_TRUE(s.recus.premier(cree));
    auto r = (*s.recus.premier(cree))["cree"];
    EXPECT_EQ(r["etat"], "fini") << r;
    auto t = test::executer({"7zz", "t", (d / "a.txt.zip").string()});
    EXPECT_EQ(t.code, 0) << t.sortie;
    t = test::executer({"unzip", "-t", (d / "a.txt.zip").string()});
    EXPECT_EQ(t.code, 0) << t.sortie;
    EXPECT_NE(t.sortie.find("b/dedans.txt"), std::string::npos) << t.sortie;
    EXPECT_NE(t.sortie.find("c.png"), std::string::npos) << t.sortie;
}

// The program itself: archives among its arguments open archive windows on their pages, and
// two launches with the compress flag within the delay give one creation window.
TEST(ProgrammeArchives, FenetresDesArgumentsEtDeuxLancements)
{
    Site s;
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "a.txt", "alpha");
    test::ecrire_fichier(d / "c.png", "gamma");
    outil(d.chemin(), {"python3", "-c", "import zipfile; zipfile.ZipFile('x.zip','w').writestr('x','x')"});
    auto page = [](const char* debut) {
        return [debut](const nlohmann::json& v) {
            return v.is_object() && v.contains("page") && v["page"].get<std::string>().starts_with(debut);
        };
    };
    // Two launches at once: one becomes the running instance, the other hands its request
    // over to it (waiting for its set-up to end when it comes early).
    test::Lancement premier({test::programme_brenza().string(), "--archives-compresser", "a.txt"},
                            s.env.temporaire() / "premier.log", d.chemin());
    std::this_thread::sleep_for(100ms);
    test::Lancement second({test::programme_brenza().string(), "--archives-compresser", "c.png"},
                           s.env.temporaire() / "second.log", d.chemin());
    ASSERT_TRUE(premier.lance() && second.lance());
    ASSERT_TRUE(test::attendre([&] { return premier.fin(0ms).has_value() || second.fin(0ms).has_value(); }, 60s));
    test::Lancement& reste = premier.fin(0ms) ? second : premier;
    EXPECT_EQ((premier.fin(0ms) ? premier : second).fin(0ms), 0);
    ASSERT_TRUE(test::attendre([&] { return s.recus.compter(page("?c=")) > 0; }, 90s)) << reste.journal();
    test::Lancement troisieme({test::programme_brenza().string(), "--archives-extraire-vers", "x.zip"},
                              s.env.temporaire() / "troisieme.log", d.chemin());
    EXPECT_EQ(troisieme.fin(30s), 0) << troisieme.journal();
    bool vers = test::attendre([&] { return s.recus.compter(page("?f=")) > 0; }, 60s);
    std::this_thread::sleep_for(2s);
    reste.arreter();
    EXPECT_EQ(s.recus.compter(page("?c=")), 1u) << "one creation window for both launches";
    ASSERT_TRUE(vers) << reste.journal();
    auto f = (*s.recus.premier(page("?f=")))["page"].get<std::string>();
    EXPECT_TRUE(f.ends_with("&action=vers")) << f;
    EXPECT_EQ(f.size(), std::string("?f=&action=vers").size() + 24) << f;
}

// A request that arrived within the gathering but is handled after it opened its creation
// window (a slow launch) joins that window: its page gets the whole new list. One that arrives
// after the gathering ended gets a window of its own, even with the first one still open.
TEST(FenetresArchivesGtk, DemandesTardivesRejoignentLaFenetreOuverte)
{
    Site s;
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "garder.txt", "un");
    test::ecrire_fichier(d / "b.txt", "deux");
    test::ecrire_fichier(d / "c.png", "trois");
    auto creation = [](const nlohmann::json& v) { return v.is_object() && v.contains("creation"); };
    auto ajout = [](const nlohmann::json& v) { return v.is_object() && v.contains("ajout"); };
    std::size_t ouvertes = 0;
    executer_appli(s, [&](cadre::Application& appli) {
        const std::string dossier = d.chemin().string();
        // Arrived long before it is handled: its gathering is already over.
        const auto arrivee = std::chrono::steady_clock::now() - 1h;
        archives::archives_traiter_arguments(appli, {"p", "--archives-compresser", "garder.txt"}, dossier, arrivee);
        if (!test::attendre([&] { return s.recus.compter(creation) > 0; }, 60s))
            return;
        // Arrived 0.3 s after it, within its gathering.
        archives::archives_traiter_arguments(appli, {"p", "--archives-compresser", "./garder.txt", "b.txt"}, dossier,
                                             arrivee + 300ms);
        if (!test::attendre([&] { return s.recus.compter(ajout) > 0; }, 60s))
            return;
        // Arrived now, long after: a window of its own beside the first.
        archives::archives_traiter_arguments(appli, {"p", "--archives-compresser", "c.png"}, dossier);
        test::attendre([&] { return s.recus.compter(creation) > 1; }, 60s);
        std::this_thread::sleep_for(1s);
        for (const auto& l : appli.fenetres())
            ouvertes += l.starts_with(archives::PREFIXE_FENETRE);
    });
    auto noms = [](const nlohmann::json& liste) {
        std::vector<std::string> r;
        for (const auto& e : liste)
            r.push_back(e.value("nom", std::string()));
        return r;
    };
    std::vector<std::vector<std::string>> vus;
    std::lock_guard g(s.recus.m);
    for (const auto& v : s.recus.messages)
        if (creation(v) || ajout(v))
            vus.push_back(noms(creation(v) ? v["creation"] : v["ajout"]));
    EXPECT_EQ(vus, (std::vector<std::vector<std::string>>{{"garder.txt"}, {"garder.txt", "b.txt"}, {"c.png"}}))
        << s.recus.messages.size();
    EXPECT_EQ(ouvertes, 2u);
}

// Launches that come after the gathering has opened its creation window each start a
// gathering of their own: a new creation window, and nothing joins the first one.
TEST(ProgrammeArchives, LancementsApresLeRassemblementOuvrentLeurFenetre)
{
    Site s;
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "garder.txt", "un");
    test::ecrire_fichier(d / "b.txt", "deux");
    test::ecrire_fichier(d / "c" / "dedans.png", "trois");
    auto creation = [](const nlohmann::json& v) {
        return v.is_object() && v.contains("page") && v["page"].get<std::string>().starts_with("?c=");
    };
    auto ajout = [](const nlohmann::json& v) { return v.is_object() && v.contains("ajout"); };
    test::Lancement premier({test::programme_brenza().string(), "--archives-compresser", "garder.txt"},
                            s.env.temporaire() / "premier.log", d.chemin());
    ASSERT_TRUE(premier.lance());
    ASSERT_TRUE(test::attendre([&] { return s.recus.compter(creation) > 0; }, 90s))
        << s.recus.tout() << premier.journal();
    std::this_thread::sleep_for(1s);

    const std::vector<std::string> tardifs[] = {
        {"--archives-compresser", "b.txt"},
        {"--archives-compresser", "c", "./b.txt"},
    };
    std::size_t attendues = 1;
    for (const auto& t : tardifs) {
        std::vector<std::string> args{test::programme_brenza().string()};
        args.insert(args.end(), t.begin(), t.end());
        test::Lancement tardif(args, s.env.temporaire() / "tardif.log", d.chemin());
        EXPECT_EQ(tardif.fin(60s), 0) << tardif.journal();
        ++attendues;
        EXPECT_TRUE(test::attendre([&] { return s.recus.compter(creation) >= attendues; }, 60s))
            << t.back() << "\n" << s.recus.tout() << premier.journal();
        // Past the next gathering's delay, so that each launch gathers alone.
        std::this_thread::sleep_for(1s);
    }
    premier.arreter();
    EXPECT_EQ(s.recus.compter(creation), 3u) << "one creation window for each launch\n" << s.recus.tout();
    EXPECT_EQ(s.recus.compter(ajout), 0u) << s.recus.tout();
}

namespace {

// An address on this machine where nothing listens.
std::string site_injoignable()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        if (s >= 0)
            ::close(s);
        return "http://127.0.0.1:9";
    }
    ::close(s);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

std::optional<test::FenetreX> fenetre_exacte(const std::string& nom)
{
    for (auto& f : test::fenetres_visibles())
        if (f.nom == nom)
            return f;
    return std::nullopt;
}

// The close button of the title bar, as a window manager sends it.
void fermer_x(Display* x, const std::string& id)
{
    const Window w = std::stoul(id, nullptr, 0);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &e);
    XSync(x, False);
}

// The share of a window's pixels in the local pages' accent colour (their main buttons).
double part_accent(const fs::path& ecran, const test::FenetreX& f)
{
    return test::part_pixels(ecran, f, [](double r, double g, double b) {
        return std::abs(r - 0.373) < 0.05 && std::abs(g - 0.384) < 0.05 && std::abs(b - 0.941) < 0.05;
    });
}

} // namespace

// With the site out of reach, an archive handed at launch and one handed with
// "--archives-extraire-ici" open on the local notice (a Close button in the accent colour,
// not the engine's error page), and each window closes from its title bar.
TEST(ProgrammeArchives, HorsLigneAvisLocalEtFenetresFermables)
{
    ASSERT_TRUE(test::outil_present("import") && test::outil_present("convert"));
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("WAYLAND_DISPLAY", std::nullopt);
    for (const char* v : {"LANG", "LC_ALL"})
        env.definir(v, "C.UTF-8");
    env.definir("LANGUAGE", "fr");
    env.definir("BRENZA_URL", site_injoignable());
    test::DossierTemporaire d;
    outil(d.chemin(), {"python3", "-c",
                       "import zipfile\nfor n in ('x.zip','y.zip'):\n zipfile.ZipFile(n,'w').writestr('x','x')"});
    test::Lancement appli({test::programme_brenza().string(), "x.zip"}, env.temporaire() / "programme.log", d.chemin());
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([] { return fenetre_exacte("x.zip — ZIZUZE").has_value(); }, 90s))
        << test::noms_fenetres(test::fenetres_visibles()) << appli.journal();
    test::Lancement second({test::programme_brenza().string(), "--archives-extraire-ici", "y.zip"},
                           env.temporaire() / "second.log", d.chemin());
    EXPECT_EQ(second.fin(60s), 0) << second.journal();
    const bool y = test::attendre([] { return fenetre_exacte("y.zip — ZIZUZE").has_value(); }, 90s);

    const fs::path ecran = env.temporaire() / "ecran.png";
    std::map<std::string, double> accent;
    for (const std::string nom : {"x.zip — ZIZUZE", "y.zip — ZIZUZE"}) {
        test::attendre(
            [&] {
                auto f = fenetre_exacte(nom);
                if (!f || test::executer({"import", "-window", "root", ecran.string()}).code != 0)
                    return false;
                accent[nom] = part_accent(ecran, *f);
                return accent[nom] > 0.0005;
            },
            30s);
    }
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    std::map<std::string, bool> fermee;
    for (const std::string nom : {"x.zip — ZIZUZE", "y.zip — ZIZUZE"}) {
        if (auto f = fenetre_exacte(nom))
            fermer_x(x, f->id);
        fermee[nom] = test::attendre([&] { return !fenetre_exacte(nom).has_value(); }, 30s);
    }
    XCloseDisplay(x);
    const auto journal = appli.journal();
    appli.arreter();

    EXPECT_TRUE(y) << journal;
    for (const std::string nom : {"x.zip — ZIZUZE", "y.zip — ZIZUZE"}) {
        EXPECT_GT(accent[nom], 0.0005) << nom << "\n" << journal;
        EXPECT_TRUE(fermee[nom]) << nom << "\n" << journal;
    }
    EXPECT_NE(journal.find("[archives] site injoignable : page locale pour x.zip"), std::string::npos) << journal;
    // Nothing was extracted offline.
    EXPECT_FALSE(fs::exists(d / "y"));
    EXPECT_FALSE(fs::exists(d / "x"));
}

using zizuze::archives::essai::fichiers_sous;

// An extraction running in an archive window when the program quits (as a signal or the end
// of the session makes it quit: no question asked): the next start of brenza-desktop tells
// which archive was cut, into which folder and how many files were kept, and leaves nothing
// hidden.
TEST(FenetresArchivesGtk, ExtractionCoupeeParLaSortieDiteAuDemarrageSuivant)
{
    Site s;
    test::DossierTemporaire d;
    constexpr int total = 60000;
    zizuze::archives::essai::tar_petits_fichiers(d / "long.tar", total, 100, "photos");
    const fs::path sortie = d / "long";
    bool lancee = false, avancee = false;
    executer_appli(s, [&](cadre::Application& appli) {
        archives::archives_traiter_arguments(appli, {"p", "long.tar"}, d.chemin().string());
        lancee = test::attendre([&] { return s.recus.compter([](const nlohmann::json& v) {
                                           return v.is_object() && v.contains("extraction");
                                       }) > 0; }, 90s);
        avancee = lancee && test::attendre([&] { return fichiers_sous(sortie, false) >= 2000; }, 60s);
    });
    ASSERT_TRUE(lancee) << s.recus.tout();
    ASSERT_TRUE(avancee);
    // The worker sees the program's end and stops.
    std::size_t avant = 0;
    EXPECT_TRUE(test::attendre(
        [&] {
            const auto n = fichiers_sous(sortie, false);
            const bool stable = n == avant;
            avant = n;
            std::this_thread::sleep_for(300ms);
            return stable;
        },
        30s));
    const auto gardes = fichiers_sous(sortie, false);
    ASSERT_LT(gardes, static_cast<std::size_t>(total)) << "the extraction ended before the program";

    // The next start, without a display.
    s.env.definir("ZIZUZE_CADRE", "sans-tete");
    s.env.definir("BRENZA_URL", std::nullopt);
    const fs::path journal = s.env.temporaire() / "sans-tete.txt";
    s.env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal.string());
    s.env.definir("LANGUAGE", std::nullopt);
    s.env.definir("LC_ALL", "fr_FR.UTF-8"); // the notification read below is the French one
    test::Lancement second({test::programme_brenza().string()}, s.env.temporaire() / "second.log", d.chemin());
    ASSERT_TRUE(second.lance());
    EXPECT_TRUE(test::attendre([&] { return second.journal().find("extraction interrompue") != std::string::npos; },
                               60s))
        << second.journal();
    second.arreter();
    std::string dite;
    std::ifstream f(journal);
    for (std::string l; std::getline(f, l);)
        if (l.starts_with("notification Extraction interrompue : "))
            dite = l;
    EXPECT_NE(dite.find("« long.tar » vers « " + sortie.string() + " »"), std::string::npos) << dite;
    // A kill between noting a name and making its file counts that one too.
    EXPECT_TRUE(dite.find(std::to_string(gardes) + " fichiers ont été gardés") != std::string::npos ||
                dite.find(std::to_string(gardes + 1) + " fichiers ont été gardés") != std::string::npos)
        << dite << " (" << gardes << " visibles)";
    EXPECT_EQ(fichiers_sous(sortie, true), 0u);
    EXPECT_EQ(fichiers_sous(sortie, false), gardes);
}

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string_view(argv[1]) == zizuze::archives::ARGUMENT_TRAVAILLEUR) {
        zizuze::archives::travailleur_archives();
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
