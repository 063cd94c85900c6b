#include "cadre/gtk/pont_gtk.hpp"

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/gtk/schemas_gtk.hpp"
#include "cadre/ipc.hpp"
#include "cadre/url.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::cadre::gtk {

const std::string& script_pont_gtk()
{
    // fetch is taken before the page runs, so a page replacing it cannot see the calls.
    static const std::string s = R"JS((function(){
if(window.top!==window||window.__ZIZUZE__)return;
var envoyer=window.fetch.bind(window);var base='zizuze-ipc://localhost/';
var pris=Object.prototype.hasOwnProperty;
function invoke(cmd,args,opts){
var h={};var e=opts&&opts.headers;
if(e){if(typeof Headers!=='undefined'&&e instanceof Headers){e.forEach(function(v,k){h[k]=v;});}
else{for(var k in e){if(pris.call(e,k))h[k]=String(e[k]);}}}
var corps;
if(args instanceof ArrayBuffer||ArrayBuffer.isView(args)){corps=args;h['Content-Type']='application/octet-stream';}
else{try{corps=JSON.stringify(args===undefined?{}:args);}catch(x){return Promise.reject(String(x));}h['Content-Type']='application/json';}
return envoyer(base+encodeURIComponent(String(cmd)),{method:'POST',body:corps,headers:h,cache:'no-store',credentials:'omit'}).then(function(r){
if(!r.ok)return r.text().then(function(t){throw t;});
var t=r.headers.get('Content-Type')||'';
if(t.indexOf('application/octet-stream')===0)return r.arrayBuffer();
return r.text().then(function(x){return x===''?null:JSON.parse(x);});
},function(x){throw String(x&&x.message||x);});}
Object.defineProperty(window,'__ZIZUZE__',{value:Object.freeze({invoke:invoke}),writable:false,configurable:false});
})();)JS";
    return s;
}

std::string expression_envoi_pont()
{
    return "function(m){throw new Error('pont indisponible');}";
}

namespace {

const std::string* entete(const RequeteHttp& q, std::string_view nom)
{
    for (auto& [n, v] : q.entetes)
        if (g_ascii_strcasecmp(n.c_str(), std::string(nom).c_str()) == 0)
            return &v;
    return nullptr;
}

coquille::ReponseLocale texte(std::uint16_t statut, const std::string& t)
{
    return coquille::ReponseLocale{statut, {{"Content-Type", "text/plain; charset=utf-8"}},
                                   std::vector<std::uint8_t>(t.begin(), t.end())};
}

coquille::ReponseLocale reponse_ipc(ReponseIpc r)
{
    auto octets = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    const std::pair<std::string, std::string> json_type{"Content-Type", "application/json; charset=utf-8"};
    if (r.sorte == ReponseIpc::Sorte::valeur)
        return {200, {json_type}, octets(r.valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))};
    if (r.sorte == ReponseIpc::Sorte::octets)
        return {200, {{"Content-Type", "application/octet-stream"}}, std::move(r.octets)};
    if (r.sorte == ReponseIpc::Sorte::erreur)
        return texte(400, r.erreur);
    // JSON already written by its command (key order kept), for cores that carry it.
    return [&](auto& x) -> coquille::ReponseLocale {
        if constexpr (requires { x.texte_json; })
            return {200, {json_type}, octets(std::move(x.texte_json))};
        else
            return texte(500, "réponse inconnue");
    }(r);
}

} // namespace

void servir_pont(WebKitURISchemeRequest* r, WebKitWebView* vue, const std::string& label, RappelsMoteur* rappels,
                 const std::shared_ptr<FilePrincipale>& file)
{
    bool trop_gros = false;
    RequeteHttp q = lire_requete(r, &trop_gros);
    const std::string* origine = entete(q, "Origin");
    std::vector<std::pair<std::string, std::string>> cors;
    if (origine) {
        cors = {{"Access-Control-Allow-Origin", *origine}, {"Vary", "Origin"}, {"Cache-Control", "no-store"}};
    }
    auto finir = [&](coquille::ReponseLocale rep) {
        rep.entetes.insert(rep.entetes.end(), cors.begin(), cors.end());
        finir_requete(r, std::move(rep));
    };
    if (q.methode == "OPTIONS") {
        coquille::ReponseLocale rep{204, {{"Access-Control-Allow-Methods", "POST"}, {"Access-Control-Max-Age", "600"}}, {}};
        if (const std::string* demandes = entete(q, "Access-Control-Request-Headers"))
            rep.entetes.emplace_back("Access-Control-Allow-Headers", *demandes);
        finir(std::move(rep));
        return;
    }
    if (q.methode != "POST") {
        finir(texte(405, "méthode refusée"));
        return;
    }
    if (trop_gros) {
        finir(texte(413, "arguments trop volumineux"));
        return;
    }
    if (!vue || label.empty() || !rappels) {
        finir(texte(403, "appel refusé : aucune fenêtre de l'application"));
        return;
    }
    auto a = analyser_url(q.uri);
    if (!a || a->chemin.size() < 2) {
        finir(texte(400, "commande absente"));
        return;
    }

    RequeteIpc requete;
    requete.commande = plateforme::decoder_pourcent_octets(std::string_view(a->chemin).substr(1));
    requete.fenetre = label;
    requete.webview = label;
    const char* adresse = webkit_web_view_get_uri(vue);
    requete.origine.url = adresse ? adresse : "";
    auto page = analyser_url(requete.origine.url);
    std::optional<std::string> origine_page = page ? origine_de(*page) : std::nullopt;
    requete.origine.propre = page && page->schema == SCHEMA_LOCAL && page->hote == HOTE_LOCAL;
    // The engine tells which document called: another origin than the top one's is a frame.
    requete.cadre_principal = origine && origine_page && *origine == *origine_page;

    const std::string* type = entete(q, "Content-Type");
    if (type && type->starts_with("application/octet-stream")) {
        requete.corps = std::move(q.corps);
    } else if (!q.corps.empty()) {
        auto j = nlohmann::json::parse(q.corps.begin(), q.corps.end(), nullptr, false);
        if (j.is_discarded()) {
            finir(texte(400, "arguments illisibles"));
            return;
        }
        requete.corps = std::move(j);
    }
    for (auto& [nom, valeur] : q.entetes)
        requete.entetes.emplace_back(nom, valeur);

    auto repondeur = std::make_shared<RepondeurSchema>(repondeur_pour(r, file));
    rappels->message_ipc(std::move(requete), [repondeur, cors](ReponseIpc rep) {
        auto http = reponse_ipc(std::move(rep));
        http.entetes.insert(http.entetes.end(), cors.begin(), cors.end());
        repondeur->repondre(std::move(http));
    });
}

} // namespace zizuze::cadre::gtk
