#include "agenda/adresse.hpp"

#include <memory>

#include <curl/curl.h>


namespace zizuze::agenda {

namespace {

struct LibererUrl {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, LibererUrl>;

std::optional<std::string> partie(CURLU* u, CURLUPart p, unsigned drapeaux = 0)
{
    char* v = nullptr;
    if (curl_url_get(u, p, &v, drapeaux) != CURLUE_OK || !v)
        return std::nullopt;
    std::string r = v;
    curl_free(v);
    return r;
}

std::string minuscules(std::string t)
{
    for (auto& c : t)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return t;
}

} // namespace

std::optional<Adresse> analyser_adresse(std::string_view texte)
{
    Url u(curl_url());
    if (!u || texte.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string t(texte);
    if (curl_url_set(u.get(), CURLUPART_URL, t.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    Adresse a;
    a.schema = minuscules(partie(u.get(), CURLUPART_SCHEME).value_or(""));
    a.hote = minuscules(partie(u.get(), CURLUPART_HOST).value_or(""));
    a.port = partie(u.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    a.identifiants = partie(u.get(), CURLUPART_USER).has_value() || partie(u.get(), CURLUPART_PASSWORD).has_value();
    a.chemin = partie(u.get(), CURLUPART_PATH).value_or("/");
    a.requete = partie(u.get(), CURLUPART_QUERY);
    a.fragment = partie(u.get(), CURLUPART_FRAGMENT);
    a.texte = a.schema + "://";
    if (auto user = partie(u.get(), CURLUPART_USER)) {
        a.texte += *user;
        if (auto mdp = partie(u.get(), CURLUPART_PASSWORD))
            a.texte += ":" + *mdp;
        a.texte += "@";
    }
    a.texte += a.hote;
    if (a.port)
        a.texte += ":" + *a.port;
    a.texte += a.chemin;
    if (a.requete)
        a.texte += "?" + *a.requete;
    if (a.fragment)
        a.texte += "#" + *a.fragment;
    return a;
}

std::optional<std::string> joindre_adresse(const std::string& base, const std::string& cible)
{
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_URL, cible.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return partie(u.get(), CURLUPART_URL);
}

} // namespace zizuze::agenda
