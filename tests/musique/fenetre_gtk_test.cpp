// The music window's page in a real WebKitGTK window under Xvfb: it reads an indexed track
// over 2 MiB through "vozezurozezuz" with a Range header, a cover, and calls the gain and
// audio-output commands through the bridge, the access check and the real command table.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/essai_page.hpp"
#include "appli/aiguilleur.hpp"
#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "cadre/schema.hpp"
#include "configuration/configuration.hpp"
#include "gabarits.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/schema/schema_musique.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
var r={};
(async function(){
  try{var t=await fetch('vozezurozezuz://localhost/t/ID.mp3',{headers:{Range:'bytes=0-'}});var b=await t.arrayBuffer();
    r.t={statut:t.status,plage:t.headers.get('Content-Range'),longueur:t.headers.get('Content-Length'),
         type:t.headers.get('Content-Type'),taille:b.byteLength};}catch(e){r.t='ERREUR '+e;}
  try{var p=await fetch('vozezurozezuz://localhost/p/POCHETTE');
    r.p={statut:p.status,type:p.headers.get('Content-Type'),taille:(await p.arrayBuffer()).byteLength};}catch(e){r.p='ERREUR '+e;}
  try{r.gain=await window.__ZIZUZE__.invoke('musique_retenir_gain',{id:'ID',gain:-3.14159});}catch(e){r.gain='ERREUR '+e;}
  try{r.sortie=await window.__ZIZUZE__.invoke('musique_sortie_audio',{});}catch(e){r.sortie='ERREUR '+e;}
  fetch('/resultat',{method:'POST',body:JSON.stringify(r)});
})();
</script></body></html>)HTML";

std::string remplacer(std::string s, const std::string& motif, const std::string& par)
{
    for (auto p = s.find(motif); p != std::string::npos; p = s.find(motif, p + par.size()))
        s.replace(p, motif.size(), par);
    return s;
}

} // namespace

TEST(MusiqueFenetreGtk, LaPageLitLeMorceauEtRetientSonGain)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";

    // The library as a previous run left it.
    test::DossierTemporaire d;
    test::musique::mp3_long(d / "longue.mp3");
    std::string id, pochette;
    {
        Musique avant;
        CachePochettes cache;
        auto m = musique_lire_fichier(d / "longue.mp3", *dossier_pochettes(), cache);
        ASSERT_TRUE(m) << m.error();
        id = m->id;
        ASSERT_TRUE(avec_index(avant, [&](IndexMusique& i) { i.titres.push_back(*m); }));
        ASSERT_TRUE(enregistrer_index_musique(avant));
        pochette = *ranger_pochette(*dossier_pochettes(), std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 1});
    }
    const auto taille = fs::file_size(d / "longue.mp3");


    test::EssaiPage essai;
    essai.pages = {{"/", remplacer(remplacer(PAGE, "POCHETTE", pochette), "ID", id)}};
    essai.label = "musique";
    essai.delai = std::chrono::seconds(90);
    essai.construire = [](cadre::Constructeur& c) {
        c.gerer<Musique>();
        c.gestionnaire_ipc(appli::aiguilleur_commandes);
        // As the program does: each request on a thread of its own.
        c.schema_asynchrone("vozezurozezuz", [](cadre::ContexteSchema ctx, cadre::RequeteHttp r, cadre::RepondeurSchema rep) {
            std::thread([ctx = std::move(ctx), r = std::move(r), rep = std::make_shared<cadre::RepondeurSchema>(std::move(rep))]() mutable {
                servir_schema_musique(std::move(ctx), std::move(r), std::move(*rep));
            }).detach();
        });
    };
    auto resultat = test::executer_essai_page(env, std::move(essai));
    ASSERT_TRUE(resultat) << resultat.error();
    json r = std::move(*resultat);
    SCOPED_TRACE(r.dump(2));
    EXPECT_EQ(r["t"]["statut"], 206);
    EXPECT_EQ(r["t"]["plage"], "bytes 0-2097151/" + std::to_string(taille));
    EXPECT_EQ(r["t"]["longueur"], "2097152");
    EXPECT_EQ(r["t"]["type"], "audio/mpeg");
    EXPECT_EQ(r["t"]["taille"], 2097152);
    EXPECT_EQ(r["p"]["statut"], 200);
    EXPECT_EQ(r["p"]["type"], "image/jpeg");
    EXPECT_EQ(r["p"]["taille"], 5);
    EXPECT_TRUE(r["gain"].is_null());
    EXPECT_TRUE(r["sortie"].is_null());
    auto index = json::parse(test::lire_fichier(*dossier_musique() / "index.json"));
    EXPECT_EQ(index["titres"][0]["gainMesure"].get<double>(), static_cast<double>(-3.14f));
}
