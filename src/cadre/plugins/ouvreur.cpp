#include "cadre/plugins/ouvreur.hpp"

#include "cadre/acces.hpp"
#include "cadre/aiguillage.hpp"
#include "cadre/moteur.hpp"

namespace zizuze::cadre {

std::vector<std::string> PluginOuvreur::scripts_page() const
{
    return {R"JS((function(){if(window.top!==window||!window.__ZIZUZE__)return;
window.addEventListener('click',function(e){
if(e.defaultPrevented||e.button!==0||e.metaKey||e.altKey)return;
var a=e.target&&e.target.closest?e.target.closest('a'):null;if(!a||!a.href)return;
var u;try{u=new URL(a.href);}catch(x){return;}
if(['http:','https:','mailto:','tel:'].indexOf(u.protocol)<0)return;
if(a.target!=='_blank'&&!e.ctrlKey&&!e.shiftKey)return;
e.preventDefault();window.__ZIZUZE__.invoke('plugin:opener|open_url',{url:a.href}).catch(function(){});
});})();)JS"};
}

namespace {

bool admis_par(const nlohmann::json& liste, const std::string& url)
{
    if (!liste.is_array())
        return false;
    for (auto& e : liste)
        if (e.is_object() && e.contains("url") && e["url"].is_string()
            && motif_joker(e["url"].get_ref<const std::string&>(), url))
            return true;
    return false;
}

} // namespace

bool PluginOuvreur::invoquer(const std::string& commande, Appel& appel)
{
    if (commande == "open_url") {
        repondre_avec(appel, [&](Extraction& x) -> std::expected<ReponseIpc, std::string> {
            auto url = x.argument<std::string>("url");
            if (!url)
                return std::unexpected(url.error());
            bool admis = false, refuse = false;
            for (auto& p : appel.portees) {
                admis = admis || admis_par(p["autorise"], *url);
                refuse = refuse || admis_par(p["refuse"], *url);
            }
            if (!admis || refuse)
                return std::unexpected("adresse non autorisée : " + *url);
            if (auto r = x.appli().ouvrir_dehors(*url); !r)
                return std::unexpected(r.error());
            return ReponseIpc::json(nullptr);
        });
        return true;
    }
    if (commande == "reveal_item_in_dir") {
        repondre_avec(appel, [&](Extraction& x) -> std::expected<ReponseIpc, std::string> {
            auto chemin = x.argument<std::string>("path");
            if (!chemin)
                return std::unexpected(chemin.error());
            if (!std::filesystem::path(*chemin).is_absolute())
                return std::unexpected("chemin absolu attendu");
            if (auto r = x.appli().reveler(*chemin); !r)
                return std::unexpected(r.error());
            return ReponseIpc::json(nullptr);
        });
        return true;
    }
    return false;
}

std::vector<std::string> PluginNotification::scripts_page() const
{
    return {R"JS((function(){if(window.top!==window||!window.__ZIZUZE__)return;
var Z=window.__ZIZUZE__;
function N(titre,options){options=options||{};this.title=String(titre);this.body=options.body||'';
Z.invoke('plugin:notification|notify',{options:{title:this.title,body:this.body,tag:options.tag||''}}).catch(function(){});}
N.permission='granted';
N.requestPermission=function(cb){var p=Z.invoke('plugin:notification|request_permission',{});if(cb)p.then(cb);return p;};
N.prototype.close=function(){};
Object.defineProperty(window,'Notification',{value:N,writable:true,configurable:true});
})();)JS"};
}

bool PluginNotification::invoquer(const std::string& commande, Appel& appel)
{
    if (commande == "notify" || commande == "show") {
        repondre_avec(appel, [&](Extraction& x) -> std::expected<ReponseIpc, std::string> {
            auto options = x.argument<nlohmann::json>("options");
            if (!options)
                return std::unexpected(options.error());
            Notification n;
            if (options->is_object()) {
                n.titre = options->value("title", std::string());
                n.corps = options->value("body", std::string());
                n.etiquette = options->value("tag", std::string());
            }
            if (auto r = x.appli().notifier(n); !r)
                return std::unexpected(r.error());
            return ReponseIpc::json(nullptr);
        });
        return true;
    }
    if (commande == "is_permission_granted") {
        appel.reponse.valeur(true);
        return true;
    }
    if (commande == "request_permission" || commande == "permission_state" || commande == "check_permissions") {
        appel.reponse.valeur("granted");
        return true;
    }
    if (commande == "get_active" || commande == "get_pending" || commande == "list_channels") {
        appel.reponse.valeur(nlohmann::json::array());
        return true;
    }
    static const char* sans_effet[] = {"batch", "cancel", "create_channel", "delete_channel",
                                       "register_action_types", "register_listener", "remove_active"};
    for (auto* c : sans_effet)
        if (commande == c) {
            appel.reponse.valeur(nullptr);
            return true;
        }
    return false;
}

} // namespace zizuze::cadre
