#include "lecteur/flux/pages_hls.hpp"

#include "cadre/pages_locales/pages_locales.hpp"
#include "lecteur/etat.hpp"

namespace zizuze::lecteur {

const std::string& script_hls()
{
    static const std::string script = [] {
        auto bibliotheque = pages_locales::page(PAGE_HLS);
        auto cale = pages_locales::page(PAGE_CALE_HLS);
        if (!bibliotheque || !cale) {
            journal_lecteur("lecteur : hls.js absent du programme, pas de lecture HLS");
            return std::string();
        }
        std::string s(bibliotheque->contenu.begin(), bibliotheque->contenu.end());
        s += "\n;\n";
        s.append(cale->contenu.begin(), cale->contenu.end());
        return s;
    }();
    return script;
}

std::vector<std::string> PluginHls::scripts_fenetre(const std::string& label) const
{
    if (!label.starts_with(PREFIXE_VIDEO) || script_hls().empty())
        return {};
    return {script_hls()};
}

} // namespace zizuze::lecteur
