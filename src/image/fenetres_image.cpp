#include "image/fenetres_image.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "demarrage/ouverture.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/reouverture.hpp"
#include "hors_ligne/sonde.hpp"
#include "image/etat.hpp"
#include "image/fichiers_image.hpp"

namespace zizuze::image {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

std::string label_de(std::string_view id)
{
    return std::string(PREFIXE_IMAGE) + std::string(id);
}

// The id of a window still showing this file, when there is one.
std::optional<std::string> fenetre_du_fichier(const cadre::Application& appli, FichiersImage& etat,
                                              const fs::path& chemin)
{
    std::optional<std::string> trouve;
    {
        auto g = etat.fenetres.verrouiller();
        if (g.empoisonne())
            return std::nullopt;
        for (const auto& [id, lie] : *g)
            if (coquille::meme_fichier(lie, chemin)) {
                trouve = id;
                break;
            }
    }
    if (trouve && appli.fenetre(label_de(*trouve)))
        return trouve;
    return std::nullopt;
}

void lier(FichiersImage& etat, const std::string& id, const fs::path& chemin)
{
    auto g = etat.fenetres.verrouiller();
    if (!g.empoisonne())
        (*g)[id] = chemin;
}

void delier(FichiersImage& etat, const std::string& id)
{
    auto g = etat.fenetres.verrouiller();
    if (!g.empoisonne())
        g->erase(id);
}

} // namespace

std::expected<void, std::string> image_creer_fenetre(const cadre::Application& appli, const std::string& id,
                                                     std::string_view titre, const std::string& requete,
                                                     bool hors_ligne)
{
    // Without the site, the offline editor's picture view reads the window's file itself.
    auto page = hors_ligne ? "?sorte=image&" + requete : "/image?" + requete;
    auto f = documents::ouvrir_fenetre_editeur(appli, label_de(id), page, titre, hors_ligne, false);
    if (!f)
        return std::unexpected(f.error());
    if (f->creee)
        documents::installer_fermeture_document(f->fenetre, documents::SorteDocument::image);
    return {};
}

std::expected<std::string, std::string> image_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const fs::path& chemin, std::string_view suffixe)
{
    if (auto lu = image_lire_fichier(chemin); !lu)
        return std::unexpected(lu.error());
    auto etat = appli.etat<FichiersImage>();
    if (!etat)
        return std::unexpected("fenêtre de l'éditeur d'images impossible : état absent");
    std::string id;
    if (auto existant = fenetre_du_fichier(appli, *etat, chemin)) {
        id = *existant;
    } else {
        id = coquille::jeton_hasard().substr(0, 24);
        lier(*etat, id, chemin);
    }
    std::string titre = coquille::nom_de_fichier_ou(chemin, "image");
    if (auto r = image_creer_fenetre(appli, id, titre, "f=" + id + std::string(suffixe),
                                       !hors_ligne::hors_ligne_sonder_si_besoin(appli));
        !r) {
        delier(*etat, id);
        return std::unexpected("fenêtre de l'éditeur d'images impossible : " + r.error());
    }
    return label_de(id);
}

std::uint32_t image_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                    std::string_view dossier)
{
    return demarrage::ouvrir_chacun(
        demarrage::image, arguments, dossier,
        [&](const std::string& chemin) { return image_ouvrir_pour_fichier(appli, chemin, ""); }, "image ignorée");
}

void installer_fenetres_image()
{
    demarrage::installer_ouvreur(demarrage::image, image_ouvrir_fichiers);
    documents::installer_rouvreur(documents::SorteDocument::image,
                                  documents::rouvreur_par_chemin(image_ouvrir_pour_fichier, "image sans chemin"));
}

void image_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        auto titre = x.argument<std::string>("titre");
        if (!titre)
            return std::unexpected(titre.error());
        const std::string& label = fenetre->label();
        if (label != "main" && !est_fenetre_image(label))
            return std::unexpected("réservé à la fenêtre principale et aux éditeurs d'images");
        if (!coquille::id_hex24_valide(*id))
            return std::unexpected("identifiant refusé");
        try {
            std::thread([appli = x.appli(), id = *id, titre = *titre] {
                if (auto r = image_creer_fenetre(appli, id, titre, "d=" + id); !r)
                    fmt::print(stderr, "fenêtre de l'éditeur d'images impossible : {}\n", r.error());
            }).detach();
        } catch (const std::system_error& e) {
            return std::unexpected(std::string(e.what()));
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void image_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (!est_fenetre_image(fenetre->label()))
            return std::unexpected(REFUS_PAS_IMAGE);
        if (auto r = fenetre->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void image_reglage_par_defaut(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        // No system-wide default picture viewer setting is made from here.
        if (fenetre->label() != "main")
            return std::unexpected("réservé à la fenêtre principale");
        return std::unexpected("non disponible sur ce système");
    });
}

} // namespace zizuze::image
