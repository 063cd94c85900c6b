#include "agenda/ics.hpp"

#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "agenda/adresse.hpp"
#include "agenda/coffre.hpp"
#include "agenda/garde.hpp"
#include "agenda/lecture.hpp"
#include "agenda/requetes.hpp"
#include "coquille/texte.hpp"

namespace zizuze::agenda {

std::expected<std::string, std::string> normaliser_lien_ics(std::string_view lien)
{
    std::string t(coquille::rogner(lien));
    if (t.empty() || t.size() > 2048)
        return std::unexpected("lien_invalide");
    constexpr std::string_view webcal = "webcal://";
    bool est_webcal = t.size() >= webcal.size();
    for (std::size_t i = 0; est_webcal && i < webcal.size(); ++i)
        est_webcal = std::tolower(static_cast<unsigned char>(t[i])) == webcal[i];
    if (est_webcal)
        t = "https://" + t.substr(webcal.size());
    auto a = analyser_adresse(t);
    if (!a || a->schema != "https" || a->identifiants || hote_prive(a->hote))
        return std::unexpected("lien_invalide");
    return a->texte;
}

std::expected<nlohmann::json, std::string> ics_ajouter(EtatAgenda& etat, const std::string& utilisateur,
                                                       const std::string& url)
{
    auto lien = normaliser_lien_ics(url);
    if (!lien)
        return std::unexpected(lien.error());
    // Downloaded before the vault is touched: only a link that serves a calendar is kept.
    auto texte = telecharger_ics(*lien);
    if (!texte)
        return std::unexpected(texte.error());
    unsigned char empreinte[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(lien->data()), lien->size(), empreinte);
    Compte c;
    c.utilisateur = utilisateur;
    c.id = "ics:" + coquille::en_hexa(std::string_view(reinterpret_cast<const char*>(empreinte), 8));
    c.fournisseur = "ics";
    c.libelle = analyser_adresse(*lien)->hote;
    c.url_ics = *lien;
    auto vue = agenda_vue_compte(c);
    if (auto r = ajouter_compte(etat, c); !r)
        return std::unexpected(r.error());
    return nlohmann::json{{"compte", std::move(vue)}, {"texte", std::move(*texte)}};
}

std::expected<std::string, std::string> ics_lire(EtatAgenda& etat, const std::string& utilisateur,
                                                 const std::string& compte)
{
    auto c = trouver_compte(etat, utilisateur, compte);
    if (!c)
        return std::unexpected(c.error());
    if (!c->url_ics || c->fournisseur != "ics")
        return std::unexpected("compte_inconnu");
    auto lien = normaliser_lien_ics(*c->url_ics);
    if (!lien)
        return std::unexpected(lien.error());
    return telecharger_ics(*lien);
}

} // namespace zizuze::agenda
