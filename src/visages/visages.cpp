#include "visages/visages.hpp"

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"
#include "trousseau/secrets.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::visages {

namespace {

// Only the windows the access table grants the command to: the video-call windows. A local
// player window shows whatever file it is given and must never read the key.
std::expected<void, std::string> exiger_fenetre_appel(std::string_view label)
{
    if (label.starts_with("vconv-"))
        return {};
    return std::unexpected("réservé aux fenêtres d'appel vidéo");
}

} // namespace

std::expected<CleVisages, std::string> cle_depuis_texte(std::string_view brut)
{
    const std::string texte = coquille::texte_depuis_octets(brut);
    const std::string_view t = coquille::rogner(texte);
    CleVisages cle{};
    if (t.size() != 64)
        return std::unexpected("clé des visages abîmée");
    for (std::size_t i = 0; i < cle.size(); ++i) {
        const int h = plateforme::valeur_hexa(t[2 * i]), l = plateforme::valeur_hexa(t[2 * i + 1]);
        if (h < 0 || l < 0)
            return std::unexpected("clé des visages abîmée");
        cle[i] = static_cast<std::uint8_t>(h * 16 + l);
    }
    return cle;
}

std::expected<std::optional<CleVisages>, std::string> visages_cle_obtenir(bool creer, bool detruire)
{
    if (detruire) {
        if (auto r = trousseau::secret_effacer(SERVICE_VISAGES, COMPTE_VISAGES); !r)
            return std::unexpected(r.error());
        return std::nullopt;
    }
    // A store that cannot be read is an error: a new key must never replace one we could not see.
    auto lu = trousseau::secret_lire(SERVICE_VISAGES, COMPTE_VISAGES);
    if (!lu)
        return std::unexpected(lu.error());
    if (*lu) {
        auto cle = cle_depuis_texte(**lu);
        if (!cle)
            return std::unexpected(cle.error());
        return *cle;
    }
    if (!creer)
        return std::nullopt;
    CleVisages cle{};
    if (int e = coquille::octets_hasard(cle); e != 0)
        return std::unexpected("hasard indisponible : " + coquille::texte_erreur_systeme(e));
    if (!trousseau::secret_ecrire(SERVICE_VISAGES, COMPTE_VISAGES, coquille::en_hexa(cle), "ZIZUZE : clé des visages"))
        return std::unexpected("Trousseau : clé non rangée");
    return cle;
}

void visages_cle(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto creer = x.argument<bool>("creer");
        if (!creer)
            return std::unexpected(creer.error());
        auto detruire = x.argument<bool>("detruire");
        if (!detruire)
            return std::unexpected(detruire.error());
        if (auto g = exiger_fenetre_appel(x.requete().fenetre); !g)
            return std::unexpected(g.error());
        auto cle = visages_cle_obtenir(*creer, *detruire);
        if (!cle)
            return std::unexpected(cle.error());
        if (!*cle)
            return cadre::ReponseIpc::json(nullptr);
        return cadre::ReponseIpc::json(nlohmann::json(std::vector<int>((*cle)->begin(), (*cle)->end())));
    });
}

} // namespace zizuze::visages
