#include "musique/partage/routes.hpp"

#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "ecrans/fichier_prive.hpp"
#include "ecrans/serveur/fichiers.hpp"
#include "musique/partage/pochettes.hpp"
#include "musique/partage/dossiers.hpp"
#include "musique/partage/service_lan.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;
using ecrans::IssueRoute;
using ecrans::reponse_erreur;

namespace {

constexpr std::string_view PREFIXE = "/zizuze/v1/musique/";

IssueRoute route_info(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces)
{
    auto c = catalogue_partage_musique(etat);
    if (!c) {
        fmt::print(stderr, "musique (réseau) : bibliothèque illisible : {}\n", c.error());
        return reponse_erreur(503, "bibliothèque illisible");
    }
    std::uint64_t titres = 0;
    for (const auto& m : (*c)->morceaux)
        titres += partage_couvre_morceau(m, acces) ? 1 : 0;
    auto texte = catalogue_partage_json(etat, acces);
    return ecrans::reponse_json(200, json{{"v", 1},
                                          {"nom", appel.contexte.nom_pc},
                                          {"proprietaire", std::holds_alternative<AccesComplet>(acces.sorte)},
                                          {"telechargement", acces_telechargement(acces)},
                                          {"titres", titres},
                                          {"version", texte ? json((*texte)->etiquette) : json(nullptr)}});
}

bool etiquette_connue(std::string_view valeur, std::string_view etiquette)
{
    while (true) {
        const auto virgule = valeur.find(',');
        if (plateforme::rogner_ascii(valeur.substr(0, virgule)) == etiquette)
            return true;
        if (virgule == std::string_view::npos)
            return false;
        valeur.remove_prefix(virgule + 1);
    }
}

IssueRoute route_catalogue(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces)
{
    auto r = catalogue_partage_json(etat, acces);
    if (!r) {
        fmt::print(stderr, "musique (réseau) : bibliothèque illisible : {}\n", r.error());
        return reponse_erreur(503, "bibliothèque illisible");
    }
    const auto& rep = **r;
    auto& flux = appel.flux;
    if (auto inm = appel.requete.entete("if-none-match"); inm && etiquette_connue(*inm, rep.etiquette)) {
        if (auto e = ecrans::ecrire_entete_reponse(flux, 304, {{"ETag", rep.etiquette}}); !e)
            return e.error();
        if (auto e = flux.vider(); !e)
            return e.error();
        return ecrans::DejaEnvoye{};
    }
    std::shared_ptr<const std::string> gz;
    const auto ae = appel.requete.entete("accept-encoding");
    if (rep.corps.corps().size() > 256 && ae && ecrans::accepte_gzip(*ae)) {
        auto g = rep.corps.gzip();
        if (!g)
            return ecrans::ErreurFlux{ecrans::GenreErreurFlux::autre, g.error()};
        gz = *g;
    }
    const std::string& corps = gz ? *gz : rep.corps.corps();
    ecrans::ListeEntetes entetes{{"Content-Type", std::string(ecrans::TYPE_JSON)},
                                 {"Content-Length", std::to_string(corps.size())},
                                 {"ETag", rep.etiquette},
                                 {"Vary", "Accept-Encoding"}};
    if (gz)
        entetes.emplace_back("Content-Encoding", "gzip");
    if (auto e = ecrans::ecrire_entete_reponse(flux, 200, entetes); !e)
        return e.error();
    if (appel.requete.methode == "GET")
        if (auto e = flux.ecrire_tout(corps); !e)
            return e.error();
    if (auto e = flux.vider(); !e)
        return e.error();
    return ecrans::DejaEnvoye{};
}

IssueRoute route_dossiers(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces)
{
    if (!std::holds_alternative<AccesComplet>(acces.sorte))
        return reponse_erreur(404, "inconnu");
    auto texte = lister_dossiers_partage_musique(etat);
    if (!texte) {
        fmt::print(stderr, "musique (réseau) : bibliothèque illisible : {}\n", texte.error());
        return reponse_erreur(503, "bibliothèque illisible");
    }
    return ecrans::envoyer_json_compresse(appel.flux, appel.requete, **texte);
}

IssueRoute route_pochette(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces)
{
    auto p = trouver_morceau_partage(etat, appel.requete.parametre("p").value_or(""), acces);
    if (!p)
        return reponse_erreur(404, "pochette inconnue");
    auto octets = ecrans::lire_fichier_entier(p->chemin);
    if (!octets) {
        fmt::print(stderr, "musique (réseau) : pochette illisible : {}\n", octets.error().message);
        return reponse_erreur(404, "pochette inconnue");
    }
    return ecrans::ReponseEcrans{200, p->type_mime, std::move(*octets)};
}

IssueRoute route_pochettes(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces)
{
    std::vector<std::string> ids;
    auto valeur = appel.requete.parametre("p").value_or("");
    while (true) {
        const auto virgule = valeur.find(',');
        if (auto id = valeur.substr(0, virgule); !id.empty())
            ids.emplace_back(id);
        if (virgule == std::string_view::npos || ids.size() > 64)
            break;
        valeur.remove_prefix(virgule + 1);
    }
    if (ids.empty() || ids.size() > 64)
        return reponse_erreur(400, "1 à 64 pochettes");
    auto trouver = [&](std::string_view id) -> std::optional<PochetteTrouvee> {
        auto p = trouver_morceau_partage(etat, id, acces);
        if (!p)
            return std::nullopt;
        return PochetteTrouvee{p->chemin, p->type_mime};
    };
    return ecrans::reponse_json(200, pochettes_json(ids, trouver));
}

// One more phone listening while the request lasts.
struct Ecoute {
    const FournisseurMusique& f;
    explicit Ecoute(const FournisseurMusique& fournisseur) : f(fournisseur)
    {
        if (f.ecoute_debut)
            f.ecoute_debut();
    }
    ~Ecoute()
    {
        if (f.ecoute_fin)
            f.ecoute_fin();
    }
};

IssueRoute route_flux(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces)
{
    const auto& r = appel.requete;
    const auto formats = lire_liste_codes(r.parametre("formats"));
    const bool telecharger = r.parametre("telecharger") == std::optional<std::string_view>("1");
    const auto reseau = nature_reseau(r.parametre("reseau"));
    auto resolu = chemin_morceau_partage(etat, r.parametre("t").value_or(""), acces, telecharger, reseau, formats);
    if (auto* refus = std::get_if<bool>(&resolu))
        return *refus ? reponse_erreur(403, "ce partage ne permet pas de télécharger") : reponse_erreur(404, "morceau inconnu");
    auto& m = std::get<MorceauResolu>(resolu);
    std::optional<Ecoute> ecoute;
    if (r.methode == "GET")
        ecoute.emplace(etat.fournisseur);
    if (!m.plan.convertir) {
        const int fd = std::exchange(m.fd, -1);
        return ecrans::envoyer_fichier(appel.flux, r, fd, m.type_mime, std::make_pair(std::string("X-Zizuze-Envoi"), std::string("original")),
                                       appel.contexte, acces.revoque.get(), "un morceau");
    }
    return flux_converti(appel, etat, acces, std::move(m));
}

} // namespace

IssueRoute routes_musique(ecrans::AppelRoute& appel, const std::shared_ptr<AccesMusique>& acces_requete)
{
    const auto& r = appel.requete;
    if (r.methode != "GET" && r.methode != "HEAD")
        return reponse_erreur(405, "méthode non prise en charge");
    const auto servie = musique_servie(appel.contexte);
    if (!servie)
        return reponse_erreur(404, "ce PC ne sert pas sa musique");
    EtatPartageMusique& etat = *servie;
    const AccesMusique complet = acces_musique_complet();
    const AccesMusique& acces = acces_requete ? *acces_requete : complet;
    std::string_view sous = r.chemin;
    while (sous.starts_with(PREFIXE))
        sous.remove_prefix(PREFIXE.size());
    if (sous == "catalogue")
        return route_catalogue(appel, etat, acces);
    if (sous == "pochettes")
        return route_pochettes(appel, etat, acces);
    if (sous == "dossiers")
        return route_dossiers(appel, etat, acces);
    if (sous == "pochette")
        return route_pochette(appel, etat, acces);
    if (sous == "info")
        return route_info(appel, etat, acces);
    if (sous == "flux")
        return route_flux(appel, etat, acces);
    return reponse_erreur(404, "inconnu");
}

} // namespace zizuze::musique::partage
