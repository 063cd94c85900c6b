#include "cadre/plugins/garde_dialogues.hpp"

namespace zizuze::cadre {

std::string script_garde_dialogues()
{
    // The sentence is shown as is in the console; its apostrophes are U+2019.
    return R"JS((function(){try{
var tracer=function(nom,message){try{
var texte=(message===null||message===undefined)?'':String(message);
console.error('[zizuze] window.'+nom+'() bloqué dans l’appli PC : la boîte du système ne s’ouvre pas ici. Réponse « Annuler ».',Array.from(texte).slice(0,200).join(''),new Error().stack);
}catch(e){}};
window.confirm=function(message){tracer('confirm',message);return false;};
window.prompt=function(message){tracer('prompt',message);return null;};
window.alert=function(message){
var boite=window.__zizuzeAlerte;
if(typeof boite==='function'){try{boite((message===null||message===undefined)?'':String(message));return;}catch(e){}}
tracer('alert',message);};
window.__zizuzeGardeDialogues=1;
}catch(e){}})();)JS";
}

std::vector<std::string> PluginDialogue::scripts_page() const
{
    return {R"JS((function(){if(!window.__ZIZUZE__)return;
window.alert=function(message){window.__ZIZUZE__.invoke('plugin:dialog|message',{message:String(message)}).catch(function(){});};
window.confirm=function(message){return window.__ZIZUZE__.invoke('plugin:dialog|confirm',{message:String(message)});};
})();)JS"};
}

} // namespace zizuze::cadre
