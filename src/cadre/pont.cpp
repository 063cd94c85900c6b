#include "cadre/pont.hpp"

#include <fmt/format.h>

namespace zizuze::cadre {

namespace {

std::string echapper_texte_json(const std::string& texte)
{
    std::string r;
    r.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size(); ++i) {
        // U+2028 and U+2029 are E2 80 A8 / E2 80 A9: line ends for older script parsers.
        if (i + 2 < texte.size() && static_cast<unsigned char>(texte[i]) == 0xE2
            && static_cast<unsigned char>(texte[i + 1]) == 0x80
            && (static_cast<unsigned char>(texte[i + 2]) == 0xA8 || static_cast<unsigned char>(texte[i + 2]) == 0xA9)) {
            r += static_cast<unsigned char>(texte[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (texte[i] == '<' && i + 1 < texte.size() && texte[i + 1] == '/') {
            r += "<\\/"; // harmless in JSON strings, and never closes a surrounding <script>
            ++i;
        } else {
            r += texte[i];
        }
    }
    return r;
}

} // namespace

std::string json_pour_script(const nlohmann::json& valeur)
{
    return echapper_texte_json(valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string script_evenement(std::string_view nom, const nlohmann::json& detail)
{
    return fmt::format("window.dispatchEvent(new CustomEvent({},{{detail:{}}}));",
                       json_pour_script(fmt::format("zizuze:{}", nom)), json_pour_script(detail));
}

std::string script_pont(std::string_view envoi)
{
    return fmt::format(R"JS((function(){{
if(window.top!==window||window.__ZIZUZE__)return;
var envoyer=({});var attente=new Map();var suivant=1;
function b64(u){{var s='';for(var i=0;i<u.length;i+=32768){{s+=String.fromCharCode.apply(null,u.subarray(i,i+32768));}}return btoa(s);}}
function octets(t){{var s=atob(t);var u=new Uint8Array(s.length);for(var i=0;i<s.length;i++)u[i]=s.charCodeAt(i);return u.buffer;}}
Object.defineProperty(window,'__ZIZUZE__',{{value:Object.freeze({{
invoke:function(cmd,args,opts){{return new Promise(function(ok,ko){{
var id=suivant++;attente.set(id,{{ok:ok,ko:ko}});
var m={{id:id,cmd:String(cmd),headers:(opts&&opts.headers)||{{}}}};
if(args instanceof ArrayBuffer){{m.octets=b64(new Uint8Array(args));}}
else if(ArrayBuffer.isView(args)){{m.octets=b64(new Uint8Array(args.buffer,args.byteOffset,args.byteLength));}}
else{{m.args=(args===undefined)?{{}}:args;}}
try{{envoyer(JSON.stringify(m));}}catch(e){{attente.delete(id);ko(String(e));}}
}});}},
_r:function(id,sorte,v){{var a=attente.get(id);if(!a)return;attente.delete(id);
if(sorte===0)a.ok(v);else if(sorte===1)a.ok(octets(v));else a.ko(v);}}
}}),writable:false,configurable:false}});
}})();)JS",
                       envoi);
}

namespace {

int valeur_b64(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::expected<std::vector<std::uint8_t>, std::string> debase64(std::string_view t)
{
    std::vector<std::uint8_t> r;
    r.reserve(t.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t i = 0;
    for (; i < t.size() && t[i] != '='; ++i) {
        int v = valeur_b64(t[i]);
        if (v < 0)
            return std::unexpected("octets illisibles");
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            r.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    for (; i < t.size(); ++i)
        if (t[i] != '=')
            return std::unexpected("octets illisibles");
    return r;
}

} // namespace

std::string base64(const std::vector<std::uint8_t>& o)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    r.reserve((o.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < o.size(); i += 3) {
        std::uint32_t v = (o[i] << 16) | (o[i + 1] << 8) | o[i + 2];
        r += alphabet[v >> 18];
        r += alphabet[(v >> 12) & 63];
        r += alphabet[(v >> 6) & 63];
        r += alphabet[v & 63];
    }
    if (i < o.size()) {
        std::uint32_t v = o[i] << 16;
        if (i + 1 < o.size())
            v |= o[i + 1] << 8;
        r += alphabet[v >> 18];
        r += alphabet[(v >> 12) & 63];
        r += i + 1 < o.size() ? alphabet[(v >> 6) & 63] : '=';
        r += '=';
    }
    return r;
}

std::expected<MessagePage, std::string> lire_message_page(std::string_view texte)
{
    auto j = nlohmann::json::parse(texte, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::unexpected("message de page illisible");
    auto id = j.find("id");
    auto cmd = j.find("cmd");
    if (id == j.end() || !id->is_number_unsigned() || cmd == j.end() || !cmd->is_string())
        return std::unexpected("message de page illisible");
    MessagePage m;
    m.id = id->get<std::uint64_t>();
    m.requete.commande = cmd->get<std::string>();
    if (auto o = j.find("octets"); o != j.end()) {
        if (!o->is_string())
            return std::unexpected("message de page illisible");
        auto octets = debase64(o->get_ref<const std::string&>());
        if (!octets)
            return std::unexpected(octets.error());
        m.requete.corps = std::move(*octets);
    } else if (auto a = j.find("args"); a != j.end()) {
        m.requete.corps = std::move(*a);
    }
    if (auto h = j.find("headers"); h != j.end() && h->is_object())
        for (auto& [nom, valeur] : h->items())
            if (valeur.is_string())
                m.requete.entetes.emplace_back(nom, valeur.get<std::string>());
    return m;
}

std::string script_reponse(std::uint64_t id, const ReponseIpc& r)
{
    switch (r.sorte) {
    case ReponseIpc::Sorte::valeur:
        return fmt::format("window.__ZIZUZE__._r({},0,{});", id, json_pour_script(r.valeur));
    case ReponseIpc::Sorte::texte_json:
        return fmt::format("window.__ZIZUZE__._r({},0,{});", id, echapper_texte_json(r.texte_json));
    case ReponseIpc::Sorte::octets:
        return fmt::format("window.__ZIZUZE__._r({},1,{});", id, json_pour_script(base64(r.octets)));
    case ReponseIpc::Sorte::erreur:
        break;
    }
    return fmt::format("window.__ZIZUZE__._r({},2,{});", id, json_pour_script(r.erreur));
}

} // namespace zizuze::cadre
