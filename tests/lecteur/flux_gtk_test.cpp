// A video window's page in a real WebKitGTK window under Xvfb plays a Matroska file as an
// HLS playlist of the "zizuzevideo" scheme: the engine plays no HLS itself, the window's
// start script (hls.js and its shim) takes the <video> over; the page reports its clock.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/essai_page.hpp"
#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "cadre/schema.hpp"
#include "essai_lecteur.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/flux/pages_hls.hpp"
#include "lecteur/flux/schema.hpp"
#include "support/environnement.hpp"
#include "video/branchement_lecteur.hpp"
#include "video/etat.hpp"

using namespace zizuze;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The page only sets the source, as it would for a player with native HLS.
constexpr const char* PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<video id="v" muted playsinline></video><script>
var v = document.getElementById('v'), fini = false, debut = Date.now();
function rendre(r) {
  if (fini) return; fini = true;
  r.hls = typeof window.Hls; r.peutLire = v.canPlayType('application/vnd.apple.mpegurl');
  fetch('/resultat', {method: 'POST', body: JSON.stringify(r)});
}
v.addEventListener('timeupdate', function () { if (v.currentTime > 5) rendre({temps: v.currentTime}); });
v.addEventListener('error', function () { rendre({erreur: String(v.error && v.error.message)}); });
v.src = 'zizuzevideo://localhost/t/l/r0/index.m3u8';
v.play().catch(function (e) { rendre({lecture: String(e)}); });
setTimeout(function () { rendre({delai: v.currentTime, etat: v.readyState}); }, 60000);
</script></body></html>)HTML";

} // namespace

TEST(LecteurFluxGtk, LaPageLitLaPlaylistParLeSchema)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";
    ASSERT_FALSE(lecteur::script_hls().empty()) << "hls.js absent du programme";
    const auto film = env.home() / "film.mkv";
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=20", "-f", "lavfi", "-i", "sine=f=440:d=20", "-c:v",
                  "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", film.string()});

    test::EssaiPage essai;
    essai.pages = {{"/", PAGE}};
    essai.label = "video-t";
    essai.construire = [](cadre::Constructeur& c) {
        c.gerer<lecteur::Lecteur>().gerer<video::FichiersVideo>();
        video::brancher_lecteur();
        c.plugin(std::make_unique<lecteur::PluginHls>());
        // As the program does: each request on a thread of its own.
        c.schema_asynchrone("zizuzevideo", [](cadre::ContexteSchema ctx, cadre::RequeteHttp r, cadre::RepondeurSchema rep) {
            std::thread([ctx = std::move(ctx), r = std::move(r), rep = std::make_shared<cadre::RepondeurSchema>(std::move(rep))]() mutable {
                lecteur::lecteur_requete_video(std::move(ctx), std::move(r), std::move(*rep));
            }).detach();
        });
    };
    essai.avant_fenetre = [film](cadre::Application& a) { (*a.etat<video::FichiersVideo>()->fenetres.verrouiller())["t"] = film; };
    essai.evenements = [](cadre::Application& a, cadre::EvenementExecution& e) {
        if (e.sorte == cadre::EvenementExecution::Sorte::sortie)
            if (auto l = a.etat<lecteur::Lecteur>())
                lecteur::lecteur_quitter(*l);
    };
    auto resultat = test::executer_essai_page(env, std::move(essai));
    ASSERT_TRUE(resultat) << resultat.error();
    json r = std::move(*resultat);
    SCOPED_TRACE(r.dump(2));
    ASSERT_TRUE(r.contains("temps"));
    EXPECT_GT(r["temps"].get<double>(), 5.0);
    EXPECT_EQ(r["hls"], "function");
    EXPECT_EQ(r["peutLire"], "maybe");
}
