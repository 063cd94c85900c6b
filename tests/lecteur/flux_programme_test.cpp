// brenza-desktop itself under Xvfb: a Matroska file handed to the program opens its video
// window on the site's "/video" page, which plays the file as the player's HLS playlist
// through the program's "zizuzevideo" scheme and the window's hls.js start script.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/site_local.hpp"
#include "essai_lecteur.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr const char* PAGE_FLUX = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<video id="v" muted playsinline></video><script>
var v = document.getElementById('v'), fini = false;
var id = new URLSearchParams(location.search).get('f');
function rendre(r) {
  if (fini) return; fini = true; r.id = id;
  fetch('/resultat', {method: 'POST', body: JSON.stringify(r)});
}
v.addEventListener('timeupdate', function () { if (v.currentTime > 5) rendre({temps: v.currentTime}); });
v.addEventListener('error', function () { rendre({erreur: String(v.error && v.error.message)}); });
v.src = 'zizuzevideo://localhost/' + id + '/l/r0/index.m3u8';
v.play().catch(function (e) { rendre({lecture: String(e)}); });
setTimeout(function () {
  var b = [];
  for (var i = 0; i < v.buffered.length; i++) b.push([v.buffered.start(i), v.buffered.end(i)]);
  var lus = performance.getEntriesByType('resource').map(function (e) { return e.name + ' ' + Math.round(e.duration); });
  rendre({delai: v.currentTime, etat: v.readyState, pause: v.paused, tampon: b, lus: lus});
}, 60000);
</script></body></html>)HTML";

} // namespace

TEST(LecteurFluxProgramme, LaFenetreVideoLitSaPlaylist)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("ZIZUZE_CADRE", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const auto film = env.home() / "film.mkv";
    // Picture only: the window's sound goes nowhere under Xvfb, and WebKit's pipeline then
    // sometimes never starts under load (the GTK test plays picture and sound).
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=20", "-c:v", "libx264", "-preset", "ultrafast",
                  "-g", "25", "-pix_fmt", "yuv420p", film.string()});

    std::promise<json> resultat;
    auto futur = resultat.get_future();
    std::once_flag une_fois;
    test::SiteLocal site({{"/video", PAGE_FLUX}}, [&](const std::string& chemin, const std::string& corps) {
        if (chemin == "/resultat")
            std::call_once(une_fois, [&] { resultat.set_value(json::parse(corps, nullptr, false)); });
    });
    // The editor windows add their page's path ("/video?f=…") to the site address.
    env.definir("BRENZA_URL", site.origine());
    test::Lancement appli({test::programme_brenza().string(), film.string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    const bool rendu = futur.wait_for(120s) == std::future_status::ready;
    appli.arreter();
    ASSERT_TRUE(rendu) << appli.journal();
    const json r = futur.get();
    ASSERT_TRUE(r.contains("temps")) << r.dump() << appli.journal();
    EXPECT_GT(r["temps"].get<double>(), 5.0);
}
