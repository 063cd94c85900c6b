#include "agenda/lecture.hpp"

#include <nlohmann/json.hpp>

#include "agenda/adresse.hpp"
#include "agenda/connexion.hpp"
#include "agenda/reglages.hpp"
#include "agenda/requetes.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

namespace zizuze::agenda {

namespace {

using json = nlohmann::json;

constexpr std::uint64_t MARGE_RENOUVELLEMENT = 60;

// Unicode white space (the White_Space property) or a control character anywhere.
bool espace_ou_controle(std::string_view t)
{
    std::string texte = coquille::texte_depuis_octets(t);
    for (std::size_t i = 0; i < texte.size();) {
        auto b = static_cast<unsigned char>(texte[i]);
        std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        char32_t cp = n == 1 ? b : b & (0x7f >> n);
        for (std::size_t k = 1; k < n && i + k < texte.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(texte[i + k]) & 0x3f);
        i += n;
        if (cp <= 0x20 || (cp >= 0x7f && cp <= 0xa0) || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) ||
            cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000)
            return true;
    }
    return false;
}

std::string suivi_de(std::string_view base)
{
    auto a = analyser_adresse(base);
    return a ? a->hote + (a->port ? ":" + *a->port : std::string()) : std::string();
}

// Steps 5 and 6 of the refresh: store the new tokens, or remove the refused account.
void retirer(EtatAgenda& etat, const Compte& compte)
{
    (void)changer_coffre(etat, [&](std::vector<Compte>& comptes) -> std::expected<void, std::string> {
        std::erase_if(comptes, [&](const Compte& c) { return c.utilisateur == compte.utilisateur && c.id == compte.id; });
        return {};
    });
}

} // namespace

std::expected<Compte, std::string> trouver_compte(EtatAgenda& etat, const std::string& utilisateur,
                                                  const std::string& id)
{
    auto garde = etat.coffre.verrouiller();
    if (garde.empoisonne())
        return std::unexpected("coffre_indisponible");
    auto comptes = agenda_lire_coffre();
    if (!comptes)
        return std::unexpected(comptes.error());
    for (const auto& c : *comptes)
        if (c.utilisateur == utilisateur && c.id == id)
            return c;
    return std::unexpected("compte_inconnu");
}

bool url_agenda_permise(std::string_view fournisseur, std::string_view adresse)
{
    if (adresse.size() > 4096 || adresse.find('#') != std::string_view::npos || espace_ou_controle(adresse))
        return false;
    auto a = analyser_adresse(adresse);
    if (!a || a->schema != "https" || a->identifiants)
        return false;
    const auto& p = a->chemin;
    if (p.find("/../") != std::string::npos || p.find("/./") != std::string::npos || p.ends_with("/.."))
        return false;
    // The host and port must be those of the setting: in the shipped build a bare host, so no
    // explicit port passes.
    std::string hote = a->hote + (a->port ? ":" + *a->port : std::string());
    auto r = reglages_agenda();
    if (fournisseur == "microsoft")
        return hote == suivi_de(r.microsoft_graph) && (p == "/v1.0/me/calendars" || p.starts_with("/v1.0/me/calendars/"));
    if (fournisseur == "google")
        return hote == suivi_de(r.google_api) &&
               (p == "/calendar/v3/users/me/calendarList" || p.starts_with("/calendar/v3/users/me/calendarList/") ||
                (p.starts_with("/calendar/v3/calendars/") && p.ends_with("/events")));
    return false;
}

std::expected<void, std::string> renouveler_acces(EtatAgenda& etat, Compte& compte)
{
    if (!compte.renouvellement) {
        retirer(etat, compte);
        return std::unexpected("acces_expire");
    }
    auto r = reglages_agenda();
    Formulaire f;
    std::string adresse;
    if (compte.fournisseur == "google") {
        adresse = r.google_jeton + "/token";
        f = {{"client_id", r.google_client_id},
             {"client_secret", r.google_client_secret},
             {"grant_type", "refresh_token"},
             {"refresh_token", *compte.renouvellement}};
    } else {
        adresse = r.microsoft_connexion + "/common/oauth2/v2.0/token";
        f = {{"client_id", r.microsoft_client_id},
             {"grant_type", "refresh_token"},
             {"refresh_token", *compte.renouvellement},
             {"scope", PORTEE_MICROSOFT}};
    }
    RefusJeton refus;
    auto reponse = poster_jeton(adresse, f, &refus);
    if (!reponse) {
        if (reponse.error() != "acces_expire")
            return std::unexpected(reponse.error());
        // Only a refused grant ends the account; a refused client is the build's fault and
        // an interaction asked of the user may succeed later.
        if (refus.erreur == "invalid_client" || refus.erreur == "unauthorized_client")
            return std::unexpected("http_" + std::to_string(refus.statut));
        if (refus.erreur == "invalid_grant")
            retirer(etat, compte);
        return std::unexpected("acces_expire");
    }
    if (auto l = agenda_lire_jetons(compte, *reponse, coquille::maintenant_s()); !l)
        return l;
    return changer_coffre(etat, [&](std::vector<Compte>& comptes) -> std::expected<void, std::string> {
        for (auto& c : comptes)
            if (c.utilisateur == compte.utilisateur && c.id == compte.id) {
                c = compte;
                break;
            }
        return {};
    });
}

std::expected<json, std::string> agenda_lire(EtatAgenda& etat, const std::string& utilisateur, const std::string& id,
                                             const std::string& url)
{
    if (!agenda_compte_id_valide(id))
        return std::unexpected("compte_inconnu");
    auto compte = trouver_compte(etat, utilisateur, id);
    if (!compte)
        return std::unexpected(compte.error());
    if (!url_agenda_permise(compte->fournisseur, url))
        return std::unexpected("adresse_refusee");
    bool renouvele = false;
    if (compte->expire_a <= coquille::maintenant_s() + MARGE_RENOUVELLEMENT) {
        if (auto r = renouveler_acces(etat, *compte); !r)
            return std::unexpected(r.error());
        renouvele = true;
    }
    auto reponse = lire_api_agenda(url, compte->acces, compte->fournisseur);
    if (!reponse)
        return std::unexpected(reponse.error());
    if (reponse->statut == 401 && !renouvele) {
        if (auto r = renouveler_acces(etat, *compte); !r)
            return std::unexpected(r.error());
        reponse = lire_api_agenda(url, compte->acces, compte->fournisseur);
        if (!reponse)
            return std::unexpected(reponse.error());
    }
    switch (reponse->statut) {
    case 200: {
        json v = json::parse(reponse->corps, nullptr, false);
        if (v.is_discarded())
            return std::unexpected("reponse_inattendue");
        return v;
    }
    case 401:
        return std::unexpected("acces_expire");
    case 403: {
        json v = json::parse(reponse->corps, nullptr, false);
        if (v.is_object() && v.contains("error") && v["error"].is_object() && v["error"].contains("errors") &&
            v["error"]["errors"].is_array())
            for (const auto& e : v["error"]["errors"])
                if (e.is_object() && e.contains("reason") && e["reason"].is_string()) {
                    auto raison = e["reason"].get<std::string>();
                    if (raison == "quotaExceeded" || raison == "rateLimitExceeded" || raison == "dailyLimitExceeded" ||
                        raison == "userRateLimitExceeded")
                        return std::unexpected("limite");
                }
        return std::unexpected("acces_expire");
    }
    case 429:
        return std::unexpected("limite");
    default:
        return std::unexpected("http_" + std::to_string(reponse->statut));
    }
}

} // namespace zizuze::agenda
