// A site page in the real main window under Xvfb sends files as the phone would: a 9 MiB file
// in 4 MiB chunks, cut after the first chunk and resumed, the same name again, a wrong
// digest, then a photo backed up twice. The files on disk are compared with the sources.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/essai_page.hpp"
#include "appli/aiguilleur.hpp"
#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "coquille/texte.hpp"
#include "mon_pc/etat.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t TAILLE = 9 << 20;
constexpr std::size_t PHOTO = 5000;

// The same bytes on both sides: octet(i) here, motif(i) in the page.
std::uint8_t octet(std::size_t i)
{
    return static_cast<std::uint8_t>(((i * 131 + 7) ^ (i >> 9)) & 0xFF);
}

constexpr const char* PAGE_ENVOIS = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
var r={};
function hex(b){return Array.from(new Uint8Array(b)).map(function(x){return x.toString(16).padStart(2,'0');}).join('');}
function motif(n){var o=new Uint8Array(n);for(var i=0;i<n;i++)o[i]=((i*131+7)^(i>>9))&255;return o;}
(async function(){
  var I=function(n,a,o){return window.__ZIZUZE__.invoke(n,a,o);};
  var D=function(d){return I('monpc_demande',{demande:d});};
  try{
    var o=await D({t:'ouvrir',tel:'telephone-xvfb',nom:'Pixel',jeton:'jeton-fichiers-xvfb'});
    var s=o.session;
    var M=4194304;
    var morceau=function(up,debut,octets){
      return I('monpc_ecrire',octets,{headers:{'x-zizuze-session':s,'x-zizuze-up':up,'x-zizuze-debut':String(debut)}});
    };
    var envoyer=async function(up,octets,deja){
      for(var d=deja;d<octets.length;){var n=Math.min(M,octets.length-d);
        var fin=await morceau(up,d,octets.subarray(d,d+n));if(fin!==d+n)throw 'décalage '+fin;d=fin;}
    };
    var source=motif(9437184);
    var sha=hex(await crypto.subtle.digest('SHA-256',source));
    var e=await D({t:'deposer',session:s,dest:'recus',nom:'video.bin',taille:source.length,cle:'cle-video-xvfb-1'});
    r.deja1=e.deja;
    r.premier=await morceau(e.up,0,source.subarray(0,M));
    // The connection drops: the phone starts again and is told where to resume.
    var reprise=await D({t:'deposer',session:s,dest:'recus',nom:'video.bin',taille:source.length,cle:'cle-video-xvfb-1'});
    r.deja2=reprise.deja;
    await envoyer(reprise.up,source,reprise.deja);
    r.fin=await D({t:'deposer-fin',session:s,up:reprise.up,sha256:sha});
    var deux=await D({t:'deposer',session:s,nom:'video.bin',taille:source.length,cle:'cle-video-xvfb-2'});
    await envoyer(deux.up,source,deux.deja);
    r.fin2=await D({t:'deposer-fin',session:s,up:deux.up,sha256:sha});
    var faux=await D({t:'deposer',session:s,nom:'faux.bin',taille:1000,cle:'cle-faux-xvfb-1'});
    await envoyer(faux.up,source.subarray(0,1000),0);
    try{await D({t:'deposer-fin',session:s,up:faux.up,sha256:sha});r.faux='accepté';}catch(x){r.faux=String(x);}

    var photo=motif(5000);
    var shaPhoto=hex(await crypto.subtle.digest('SHA-256',photo));
    r.regle=(await D({t:'sauvegarde-regler',session:s,parMois:true,active:true})).dossier;
    var sv={t:'sauver',session:s,cle:'IMG:2023-07-14_0042',nom:'IMG_0042.jpg',taille:5000,annee:2023,mois:7};
    var p=await D(sv);
    await envoyer(p.up,photo,p.deja);
    r.photo=await D({t:'sauver-fin',session:s,up:p.up,sha256:shaPhoto});
    r.octets1=(await D({t:'sauvegarde',session:s})).octets;
    r.encore=await D(sv);
    r.octets2=(await D({t:'sauvegarde',session:s})).octets;
  }catch(x){r.erreur=String(x);}
  fetch('/resultat',{method:'POST',body:JSON.stringify(r)});
})();
</script></body></html>)HTML";

} // namespace

TEST(MonPcEnvoisGtk, LaPageEnvoieRepriseEtSauvegarde)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";

    // Access on, a receive folder and a phone paired earlier (its files token known here).
    const fs::path recus = env.home() / "Downloads" / "Re\u00e7us de mon t\u00e9l\u00e9phone";
    fs::create_directories(recus);
    const fs::path donnees = env.donnees() / "com.brenza.desktop";
    fs::create_directories(donnees);
    const json reglages{
        {"actif", true},
        {"dossiers", json::array({{{"id", "a1b2c3d4e5f60718"},
                                   {"nom", "Re\u00e7us de mon t\u00e9l\u00e9phone"},
                                   {"chemin", fs::canonical(recus).string()},
                                   {"droit", "recevoir"},
                                   {"recus", true}}})},
        {"telephones", json::array({{{"id", "telephone-xvfb"},
                                     {"nom", "Pixel"},
                                     {"empreinte_fichiers", coquille::sha256_hex("jeton-fichiers-xvfb")},
                                     {"empreinte_sauvegarde", coquille::sha256_hex("jeton-sauvegarde-xvfb")},
                                     {"cree", 1}}})},
        {"veille", true}};
    test::ecrire_fichier(donnees / "mon-pc.json", reglages.dump(2));

    std::string source(TAILLE, '\0');
    for (std::size_t i = 0; i < TAILLE; ++i)
        source[i] = static_cast<char>(octet(i));
    const fs::path fichier_source = env.home() / "source.bin";
    test::ecrire_fichier(fichier_source, source);
    std::string photo(PHOTO, '\0');
    for (std::size_t i = 0; i < PHOTO; ++i)
        photo[i] = static_cast<char>(octet(i));

    test::EssaiPage essai;
    essai.brenza_url = false;
    essai.pages = {{"/", PAGE_ENVOIS}};
    essai.delai = std::chrono::seconds(150);
    essai.construire = [](cadre::Constructeur& c) {
        c.gerer<mon_pc::EtatMonPc>();
        c.gestionnaire_ipc(appli::aiguilleur_commandes);
    };
    auto resultat = test::executer_essai_page(env, std::move(essai));
    ASSERT_TRUE(resultat) << resultat.error();
    json r = std::move(*resultat);
    SCOPED_TRACE(r.dump(2));
    EXPECT_FALSE(r.contains("erreur"));
    EXPECT_EQ(r["deja1"], 0);
    EXPECT_EQ(r["premier"], 4194304);
    EXPECT_EQ(r["deja2"], 4194304);
    EXPECT_EQ(r["fin"], (json{{"nom", "video.bin"}, {"verifie", true}}));
    auto cmp = test::executer({"cmp", fichier_source.string(), (recus / "video.bin").string()});
    EXPECT_EQ(cmp.code, 0) << cmp.sortie << cmp.erreurs;
    EXPECT_EQ(r["fin2"], (json{{"nom", "video (2).bin"}, {"verifie", true}}));
    EXPECT_EQ(test::executer({"cmp", fichier_source.string(), (recus / "video (2).bin").string()}).code, 0);
    EXPECT_EQ(r["faux"], "empreinte");
    std::vector<std::string> dans_recus;
    for (const auto& e : fs::directory_iterator(recus))
        dans_recus.push_back(e.path().filename().string());
    std::sort(dans_recus.begin(), dans_recus.end());
    EXPECT_EQ(dans_recus, (std::vector<std::string>{"video (2).bin", "video.bin"}));

    EXPECT_EQ(r["regle"], "Images \u203a ZIZUZE \u203a Pixel");
    EXPECT_EQ(r["photo"], (json{{"nom", "IMG_0042.jpg"}, {"verifie", true}}));
    EXPECT_EQ(test::lire_fichier(env.home() / "Pictures/ZIZUZE/Pixel/2023/07/IMG_0042.jpg"), photo);
    EXPECT_EQ(r["octets1"], PHOTO);
    EXPECT_EQ(r["encore"], (json{{"existe", true}}));
    EXPECT_EQ(r["octets2"], PHOTO);
    auto index = json::parse(test::lire_fichier(donnees / "mon-pc-sauvegarde-telephone-xvfb.json"));
    EXPECT_EQ(index["photos"]["IMG:2023-07-14_0042"]["taille"], PHOTO);
}
