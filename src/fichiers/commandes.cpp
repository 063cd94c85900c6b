#include "fichiers/commandes.hpp"

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "cadre/url.hpp"
#include "coquille/dernier_dossier.hpp"
#include "fichiers/dialogues.hpp"
#include "ouvreurs/ouvreurs.hpp"

namespace zizuze::fichiers {

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

// Reads the chosen files one after the other; a file that cannot be read is left out with
// one line on the error stream.
std::vector<FichierEmballe> lire_choisis(const cadre::Application& appli, const std::vector<std::string>& chemins,
                                         const std::string& proprietaire)
{
    std::vector<FichierEmballe> r;
    for (const auto& c : chemins) {
        auto p = c.starts_with('/') ? std::optional<std::string>(c) : cadre::chemin_local_choisi(c);
        if (!p)
            continue;
        auto f = lire_fichier_choisi(appli, *p, proprietaire);
        if (!f) {
            fmt::print(stderr, "fichier ignoré ({}) : {}\n", *p, f.error());
            continue;
        }
        coquille::retenir_dernier_dossier(*p);
        r.push_back(std::move(*f));
    }
    return r;
}

bool document_office(const std::string& chemin)
{
    auto e = ouvreurs::extension_de(chemin);
    return e && (*e == "docx" || *e == "xlsx" || *e == "pptx" || *e == "csv");
}

} // namespace

void documents_choisir_fichiers(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        const std::string fenetre = x.requete().fenetre;
        if (fenetre != "main")
            return std::unexpected("réservé à la fenêtre principale");
        cadre::Application appli = x.appli();
        auto choix = cadre::attendre_bloquant(appli, [appli, fenetre] { return dialogue_choisir_documents(appli, fenetre); });
        if (!choix)
            return std::unexpected(choix.error());
        std::uint32_t office = 0;
        std::vector<std::string> autres;
        for (const auto& c : choix->value_or(std::vector<std::string>{})) {
            auto p = c.starts_with('/') ? std::optional<std::string>(c) : cadre::chemin_local_choisi(c);
            if (!p)
                continue;
            if (!document_office(*p)) {
                autres.push_back(std::move(*p));
                continue;
            }
            // The office windows' opener reports its own failures ("document ignoré").
            if (ouvreurs::ouvrir(ouvreurs::office, appli, {"zizuze", *p}, "/") > 0) {
                ++office;
                coquille::retenir_dernier_dossier(*p);
            }
        }
        std::vector<std::uint8_t> octets;
        ajouter_u32(octets, office);
        auto paquet = emballer_fichiers(lire_choisis(appli, autres, "main"));
        octets.insert(octets.end(), paquet.begin(), paquet.end());
        return cadre::ReponseIpc::brut(std::move(octets));
    });
}

void choisir_fichiers(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        const std::string fenetre = x.requete().fenetre;
        cadre::Application appli = x.appli();
        auto choix = cadre::attendre_bloquant(appli, [appli, fenetre] { return dialogue_choisir_fichiers(appli, fenetre); });
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::brut({});
        return cadre::ReponseIpc::brut(emballer_fichiers(lire_choisis(appli, **choix, fenetre)));
    });
}

void lire_presse_papiers_images(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto images = cadre::attendre_bloquant(x.appli(), []() -> std::expected<std::vector<FichierEmballe>, std::string> {
            return lire_images_presse_papiers();
        });
        if (!images)
            return std::unexpected(images.error());
        return cadre::ReponseIpc::brut(emballer_fichiers(*images));
    });
}

} // namespace zizuze::fichiers
