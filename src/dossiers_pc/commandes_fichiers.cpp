// Browsing and reading the PC folders: one level, every file, a whole file, and opening a
// file for the user (PDF and images to the page, office documents in the office window).
#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_pc/chargement.hpp"
#include "dossiers_pc/commandes.hpp"
#include "dossiers_pc/commandes_communes.hpp"
#include "dossiers_pc/lecture.hpp"
#include "dossiers_pc/parcours.hpp"
#include "dossiers_pc/vue.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/jetons.hpp"
#include "office/fenetres_office.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::dossiers_pc {

namespace fs = std::filesystem;

namespace {

using detail::Reponse;

enum class SorteOuverture : std::uint32_t { contenu = 0, office = 1 };

// The folder's path and the subfolder switch, copied so that the lock is free during the walk.
std::expected<std::pair<fs::path, bool>, std::string> dossier_a_parcourir(EtatDossiersPc& etat, std::string_view id)
{
    return avec_donnees_dossiers_pc(etat, [&](DonneesDossiersPc& d) -> std::expected<std::pair<fs::path, bool>, std::string> {
        auto dossier = trouver_dossier_actif(d.reglages.dossiers, id);
        if (!dossier)
            return std::unexpected(std::move(dossier.error()));
        return std::pair{dossier->chemin, d.reglages.sous_dossiers};
    });
}

// Walks on the blocking pool, then the answer with the copies noted by then.
template <class F>
Reponse lister_puis_repondre(cadre::Extraction& x, EtatDossiersPc& etat, const std::string& id, F travail)
{
    auto parcours = cadre::attendre_bloquant(x.appli(), std::move(travail));
    if (!parcours)
        return std::unexpected(std::move(parcours.error()));
    auto vue = avec_donnees_dossiers_pc(etat, [&](DonneesDossiersPc& d) -> std::expected<nlohmann::json, std::string> {
        return vue_entrees(d.reglages, id, *parcours);
    });
    if (!vue)
        return std::unexpected(std::move(vue.error()));
    return cadre::ReponseIpc::json(std::move(*vue));
}

// The file a call names, opened: its folder and path, then the state, then the file.
struct FichierAppele {
    std::string id;
    std::string rel;
    std::shared_ptr<EtatDossiersPc> etat;
    FichierOuvert fichier;
};

std::expected<FichierAppele, std::string> fichier_appele(const cadre::Extraction& x)
{
    auto p = cadre::lire_parametres(x, detail::ID_DOSSIER, detail::CHEMIN_RELATIF, detail::ETAT_DOSSIERS_PC);
    if (!p)
        return std::unexpected(std::move(p.error()));
    auto& [id, rel, e] = *p;
    auto f = ouvrir_fichier_dossier(*e, id, rel);
    if (!f)
        return std::unexpected(std::move(f.error()));
    return FichierAppele{std::move(id), std::move(rel), std::move(e), std::move(*f)};
}

bool extension_office(const fs::path& chemin)
{
    const std::string ext = plateforme::minuscules_ascii(chemin.extension().string());
    return ext == ".docx" || ext == ".xlsx" || ext == ".pptx" || ext == ".csv";
}

std::vector<std::uint8_t> reponse_ouverture(SorteOuverture sorte, const std::vector<fichiers::FichierEmballe>& f)
{
    std::vector<std::uint8_t> r;
    fichiers::ajouter_u32(r, static_cast<std::uint32_t>(sorte));
    const auto paquet = fichiers::emballer_fichiers(f);
    r.insert(r.end(), paquet.begin(), paquet.end());
    return r;
}

} // namespace

void mfpc_lister(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, detail::ID_DOSSIER, detail::CHEMIN_RELATIF, detail::ETAT_DOSSIERS_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [id, rel, e] = *p;
        auto dossier = dossier_a_parcourir(*e, id);
        if (!dossier)
            return std::unexpected(std::move(dossier.error()));
        return lister_puis_repondre(x, *e, id, [d = std::move(*dossier), rel = std::move(rel)] {
            return lister_dossier_pc(d.first, rel, d.second, dossiers_gardes::liste_interdits());
        });
    });
}

void mfpc_tout(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, detail::ID_DOSSIER, detail::ETAT_DOSSIERS_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [id, e] = *p;
        auto dossier = dossier_a_parcourir(*e, id);
        if (!dossier)
            return std::unexpected(std::move(dossier.error()));
        return lister_puis_repondre(x, *e, id, [d = std::move(*dossier)] {
            return parcourir_dossier_pc(d.first, d.second, dossiers_gardes::liste_interdits());
        });
    });
}

void mfpc_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto a = fichier_appele(x);
        if (!a)
            return std::unexpected(std::move(a.error()));
        auto& f = a->fichier;
        const LectureNotee vue{f.taille, f.modifie};
        auto octets = cadre::attendre_bloquant(x.appli(), [fd = std::make_shared<dossiers_gardes::Fd>(std::move(f.fd))] {
            return lire_fichier_plafonne(std::move(*fd), PLAFOND_LIRE);
        });
        if (!octets)
            return std::unexpected(std::move(octets.error()));
        // What the page read is the version a copy it notes next will stand for.
        auto note = avec_donnees_dossiers_pc(*a->etat, [&](DonneesDossiersPc& d) -> std::expected<bool, std::string> {
            d.lectures.insert_or_assign(cle_copie(a->id, a->rel), vue);
            return true;
        });
        if (!note)
            return std::unexpected(std::move(note.error()));
        return cadre::ReponseIpc::brut(std::move(*octets));
    });
}

void mfpc_ouvrir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto a = fichier_appele(x);
        if (!a)
            return std::unexpected(std::move(a.error()));
        auto& f = a->fichier;
        if (extension_office(f.chemin)) {
            f.fd = dossiers_gardes::Fd();
            if (auto r = office::office_ouvrir_chemin(x.appli(), f.chemin); !r)
                return std::unexpected(std::move(r.error()));
            return cadre::ReponseIpc::brut(reponse_ouverture(SorteOuverture::office, {}));
        }
        auto octets = lire_fichier_plafonne(std::move(f.fd), PLAFOND_OUVRIR);
        if (!octets)
            return std::unexpected(std::move(octets.error()));
        if (octets->empty())
            return std::unexpected("fichier vide");
        fichiers::FichierEmballe fichier;
        if (fichiers::signature_pdf(*octets)) {
            fichier.nom = coquille::nom_de_fichier_ou(f.chemin, "document.pdf");
            // The page saves the edited PDF back through this token only.
            fichier.jeton = fichiers::fichiers_donner_jeton(x.appli(), f.chemin, x.requete().fenetre);
        } else if (fichiers::image_type_mime_par_contenu(*octets)) {
            fichier.nom = coquille::nom_de_fichier_ou(f.chemin, "image");
        } else {
            return std::unexpected("ni un PDF ni une image");
        }
        fichier.octets = std::move(*octets);
        return cadre::ReponseIpc::brut(reponse_ouverture(SorteOuverture::contenu, {fichier}));
    });
}

} // namespace zizuze::dossiers_pc
