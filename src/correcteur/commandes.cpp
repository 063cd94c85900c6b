#include "correcteur/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "coquille/site.hpp"
#include "correcteur/fichiers.hpp"
#include "correcteur/telechargement.hpp"

namespace zizuze::correcteur {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

// The argument checked, then its path; nothing is read or written before.
template <class Valider, class Chemin>
std::expected<std::pair<std::string, fs::path>, std::string> cible(cadre::Extraction& x, const char* cle,
                                                                   Valider valider, Chemin chemin)
{
    auto v = x.argument<std::string>(cle);
    if (!v)
        return std::unexpected(v.error());
    auto nom = valider(*v);
    if (!nom)
        return std::unexpected(nom.error());
    auto p = chemin(*nom);
    if (!p)
        return std::unexpected(p.error());
    return std::pair{*nom, *p};
}

auto fichier(cadre::Extraction& x)
{
    return cible(x, "fichier", correcteur_nom_valide, correcteur_chemin);
}

auto langue(cadre::Extraction& x)
{
    return cible(x, "langue", synonymes_langue_valide, synonymes_chemin);
}

Reponse en_octets(std::expected<Octets, std::string> r)
{
    if (!r)
        return std::unexpected(r.error());
    return cadre::ReponseIpc::brut(std::move(*r));
}

} // namespace

void correcteur_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto c = fichier(x);
        if (!c)
            return std::unexpected(c.error());
        return en_octets(cadre::attendre_bloquant(x.appli(), [p = c->second] { return correcteur_lire_fichier(p); }));
    });
}

void correcteur_telecharger(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto c = fichier(x);
        if (!c)
            return std::unexpected(c.error());
        const std::string adresse = correcteur_adresse(coquille::url_du_site(), c->first);
        return en_octets(cadre::attendre_bloquant(x.appli(), [adresse, c = *c] {
            return correcteur_telecharger_fichier(adresse, c.first, c.second);
        }));
    });
}

void correcteur_oublier(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto c = fichier(x);
        if (!c)
            return std::unexpected(c.error());
        auto r = cadre::attendre_bloquant(x.appli(), [p = c->second] { return correcteur_retirer_fichier(p); });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void synonymes_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto c = langue(x);
        if (!c)
            return std::unexpected(c.error());
        return en_octets(cadre::attendre_bloquant(x.appli(), [p = c->second] { return synonymes_lire_fichier(p); }));
    });
}

void synonymes_telecharger(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto c = langue(x);
        if (!c)
            return std::unexpected(c.error());
        const std::string adresse = synonymes_adresse(coquille::url_du_site(), c->first);
        return en_octets(cadre::attendre_bloquant(
            x.appli(), [adresse, p = c->second] { return synonymes_telecharger_fichier(adresse, p); }));
    });
}

} // namespace zizuze::correcteur
