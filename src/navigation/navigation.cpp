#include "navigation/navigation.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::navigation {

namespace {

bool finit_par_sous_domaine(std::string_view hote, std::string_view domaine)
{
    return hote.size() > domaine.size() && hote.ends_with(domaine) &&
           hote[hote.size() - domaine.size() - 1] == '.';
}

std::string_view schema_de(std::string_view adresse)
{
    auto deux_points = adresse.find(':');
    return deux_points == std::string_view::npos ? std::string_view{} : adresse.substr(0, deux_points);
}

// The text before the first colon, lower-cased, when it is a well-formed scheme; else "".
std::string schema_valide(std::string_view adresse)
{
    auto lettre = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::string_view s = schema_de(adresse);
    if (s.empty() || !lettre(s.front()))
        return {};
    for (char c : s)
        if (!lettre(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return {};
    return plateforme::minuscules_ascii(s);
}

// Blanks and control characters escaped, for an opener that takes only well-formed
// addresses; nothing else changes.
std::string blancs_echappes(std::string_view adresse)
{
    std::string r;
    for (unsigned char c : adresse) {
        if (c <= 0x20 || c == 0x7f)
            r += fmt::format("%{:02X}", c);
        else
            r += static_cast<char>(c);
    }
    return r;
}

// The address as the engine loads it: for the web's special schemes a "\" before the query
// or fragment is a "/", so "https://a.example\@b.example/" goes to a.example.
std::optional<cadre::AdresseAnalysee> analyser_comme_le_moteur(std::string_view adresse)
{
    const std::string s = schema_valide(adresse);
    if (s != "http" && s != "https" && s != "ws" && s != "wss" && s != "ftp" && s != "file")
        return cadre::analyser_url(adresse);
    std::string lue(adresse);
    const auto fin = std::min(lue.find_first_of("?#"), lue.size());
    for (std::size_t i = 0; i < fin; ++i)
        if (lue[i] == '\\')
            lue[i] = '/';
    return cadre::analyser_url(lue);
}

} // namespace

bool hote_du_site(std::string_view hote, std::string_view hote_site)
{
    return hote == hote_site || hote == DOMAINE_PRINCIPAL || finit_par_sous_domaine(hote, DOMAINE_PRINCIPAL) ||
           hote == DOMAINE_APPLI || finit_par_sous_domaine(hote, DOMAINE_APPLI);
}

Decision politique_url(std::string_view adresse, std::string_view hote_site)
{
    // Telephone and mail addresses are decided on their scheme alone: their rest (spaces
    // in a number, a subject) is the handler's business.
    if (auto s = schema_valide(adresse); s == "tel" || s == "mailto")
        return Decision::dehors;
    auto a = analyser_comme_le_moteur(adresse);
    if (!a || a->schema.empty())
        return Decision::refusee;
    const std::string& s = a->schema;
    if (s == "tel" || s == "mailto")
        return Decision::dehors;
    if (s == "http" || s == "https") {
        if (a->hote.empty())
            return Decision::refusee;
        return hote_du_site(a->hote, hote_site) ? Decision::dedans : Decision::dehors;
    }
    if (s == "about")
        return a->chemin == "blank" || a->chemin == "srcdoc" ? Decision::dedans : Decision::refusee;
    if (s == "blob") {
        auto interieur = analyser_comme_le_moteur(a->chemin);
        if (interieur && (interieur->schema == "http" || interieur->schema == "https") && !interieur->hote.empty() &&
            hote_du_site(interieur->hote, hote_site))
            return Decision::dedans;
        return Decision::refusee;
    }
    return Decision::refusee;
}

bool origine_locale(std::string_view adresse)
{
    auto a = cadre::analyser_url(adresse);
    if (!a || a->hote.empty())
        return false;
    // Our framework serves its pages under its own scheme only; there is no http form.
    return a->schema == cadre::SCHEMA_LOCAL && a->hote == cadre::HOTE_LOCAL;
}

void ouvrir_dehors(const cadre::Application& appli, const std::string& adresse, std::string_view hote_site)
{
    if (politique_url(adresse, hote_site) == Decision::dehors)
        (void)appli.ouvrir_dehors(blancs_echappes(adresse));
}

std::string adresse_securisee(std::string_view adresse, std::string_view hote_site)
{
    auto a = analyser_comme_le_moteur(adresse);
    if (!a || a->schema != "http" || a->hote.empty() || !hote_du_site(a->hote, hote_site))
        return std::string(adresse);
    // A site deliberately configured on plain http (a local test site) stays on http.
    if (coquille::url_du_site().starts_with("http:"))
        return std::string(adresse);
    // Only the scheme changes; the rest is kept as written.
    return "https" + std::string(adresse.substr(4));
}

std::function<bool(const std::string&)> navigation_secondaire(cadre::Application appli, std::string hote_site)
{
    return [appli, hote_site](const std::string& adresse) {
        Decision d = politique_url(adresse, hote_site);
        if (d != Decision::dedans) {
            ouvrir_dehors(appli, adresse, hote_site);
            return false;
        }
        return true;
    };
}

std::function<bool(const std::string&)> navigation_question()
{
    return [](const std::string& adresse) { return origine_locale(adresse) || schema_de(adresse) == "about"; };
}

std::function<bool(const std::string&)> navigation_pages_locales()
{
    return [](const std::string& adresse) {
        auto a = cadre::analyser_url(adresse);
        return a && a->schema == cadre::SCHEMA_LOCAL;
    };
}

std::function<void(const std::string&)> nouvelle_fenetre_site(cadre::Application appli, std::string hote_site)
{
    return [appli, hote_site](const std::string& adresse) {
        if (politique_url(adresse, hote_site) != Decision::dedans)
            ouvrir_dehors(appli, adresse, hote_site);
        else
            fenetre_principale::aller_dans_principale(appli, adresse);
    };
}

} // namespace zizuze::navigation
