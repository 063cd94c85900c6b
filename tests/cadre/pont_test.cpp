// The page bridge and the dialog guard, run for real in Node.
#include <gtest/gtest.h>

#include <fstream>

#include "cadre/plugins/garde_dialogues.hpp"
#include "cadre/pont.hpp"
#include "support/environnement.hpp"

using namespace zizuze;

namespace {

std::string executer_js(const std::string& script)
{
    test::DossierTemporaire d;
    auto fichier = d / "essai.js";
    std::ofstream(fichier) << script;
    auto r = test::executer({"node", fichier.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return r.sortie;
}

} // namespace

TEST(Pont, MessagesDePageEtReponses)
{
    auto m = cadre::lire_message_page(R"({"id":7,"cmd":"monpc_ecrire","octets":"AAEC/w==","headers":{"x-debut":"0"}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 7u);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(m->requete.corps), (std::vector<std::uint8_t>{0, 1, 2, 255}));
    for (const char* faux : {"", "[]", R"({"cmd":"a"})", R"({"id":-1,"cmd":"a"})", R"({"id":1,"cmd":"a","octets":"!!"})"})
        EXPECT_FALSE(cadre::lire_message_page(faux)) << faux;
    EXPECT_EQ(cadre::base64({}), "");
    EXPECT_EQ(cadre::base64({'a'}), "YQ==");
    EXPECT_EQ(cadre::base64({'a', 'b'}), "YWI=");
    EXPECT_EQ(cadre::script_reponse(2, cadre::ReponseIpc::echec("refusé\u2028")),
              "window.__ZIZUZE__._r(2,2,\"refusé\\u2028\");");
}

TEST(Pont, InvokeDansUnePageSimuleeParNode)
{
    if (!test::outil_present("node"))
        GTEST_SKIP() << "node absent";
    std::string script = R"(
var envoyes=[];var window={};window.top=window;globalThis.window=window;
)" + cadre::script_pont("function(m){envoyes.push(JSON.parse(m));}") +
                         R"(
var Z=window.__ZIZUZE__;
var p1=Z.invoke('version_pelto',{a:1},{headers:{'x-zizuze-jeton':'t'}});
var p2=Z.invoke('monpc_ecrire',new Uint8Array([0,1,255]).buffer);
var p3=Z.invoke('maj_etat');
)" + cadre::script_reponse(1, cadre::ReponseIpc::json("1.1.81")) +
                         cadre::script_reponse(2, cadre::ReponseIpc::brut({9, 8})) +
                         cadre::script_reponse(3, cadre::ReponseIpc::echec("réservé à la fenêtre principale")) + R"(
Promise.allSettled([p1,p2,p3]).then(function(r){
 console.log(JSON.stringify(envoyes));
 console.log(r[0].value);
 console.log(Array.from(new Uint8Array(r[1].value)).join(','));
 console.log(r[2].reason);
 try{window.__ZIZUZE__=null;}catch(e){}
 console.log(typeof window.__ZIZUZE__.invoke);
});
)";
    auto sortie = executer_js(script);
    EXPECT_EQ(sortie, R"([{"id":1,"cmd":"version_pelto","headers":{"x-zizuze-jeton":"t"},"args":{"a":1}},{"id":2,"cmd":"monpc_ecrire","headers":{},"octets":"AAH/"},{"id":3,"cmd":"maj_etat","headers":{},"args":{}}]
1.1.81
9,8
réservé à la fenêtre principale
function
)");
}

TEST(Pont, LePontNExistePasDansUnCadreInterieur)
{
    if (!test::outil_present("node"))
        GTEST_SKIP() << "node absent";
    auto sortie = executer_js("var window={top:{}};globalThis.window=window;" + cadre::script_pont("function(m){}") +
                              "console.log(typeof window.__ZIZUZE__);");
    EXPECT_EQ(sortie, "undefined\n");
}

TEST(GardeDialogues, ConfirmPromptEtAlertRepondentSansAttendre)
{
    if (!test::outil_present("node"))
        GTEST_SKIP() << "node absent";
    std::string script = R"(
var journal=[];console.error=function(){journal.push(Array.from(arguments));};
var window={};window.top=window;globalThis.window=window;
window.confirm=function(){return Promise.resolve(true);};
)" + cadre::script_garde_dialogues() +
                         R"(
var sortie=[];
sortie.push(window.confirm('Supprimer ?'));
sortie.push(window.prompt('Nom ?','défaut'));
sortie.push(window.alert('sans boîte'));
var recus=[];window.__zizuzeAlerte=function(t){recus.push(t);};
window.alert(null);window.alert({toString:function(){return 'objet';}});
var long='é'.repeat(250);window.alert(long);
window.__zizuzeAlerte=function(){throw new Error('boîte cassée');};
window.alert('repli');
window.confirm(long);
console.log(JSON.stringify(sortie));
console.log(JSON.stringify(recus.map(function(t){return t.length;})), recus[0]==='', recus[1]);
console.log(journal.length);
journal.forEach(function(l){console.log(l[0]+'|'+l[1].length+'|'+(typeof l[2]));});
console.log(window.__zizuzeGardeDialogues);
)";
    auto sortie = executer_js(script);
    EXPECT_EQ(sortie, "[false,null,null]\n[0,5,250] true objet\n5\n"
                      "[zizuze] window.confirm() bloqué dans l’appli PC : la boîte du système ne s’ouvre pas ici. "
                      "Réponse « Annuler ».|11|string\n"
                      "[zizuze] window.prompt() bloqué dans l’appli PC : la boîte du système ne s’ouvre pas ici. "
                      "Réponse « Annuler ».|5|string\n"
                      "[zizuze] window.alert() bloqué dans l’appli PC : la boîte du système ne s’ouvre pas ici. "
                      "Réponse « Annuler ».|10|string\n"
                      "[zizuze] window.alert() bloqué dans l’appli PC : la boîte du système ne s’ouvre pas ici. "
                      "Réponse « Annuler ».|5|string\n"
                      "[zizuze] window.confirm() bloqué dans l’appli PC : la boîte du système ne s’ouvre pas ici. "
                      "Réponse « Annuler ».|200|string\n"
                      "1\n");
}
