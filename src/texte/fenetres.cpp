#include "texte/fenetres.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/dernier_dossier.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/gardes.hpp"
#include "fichiers/lecture.hpp"
#include "hors_ligne/ouverture.hpp"
#include "hors_ligne/recents.hpp"
#include "hors_ligne/sonde.hpp"
#include "office/fenetres_office.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "texte/etat.hpp"
#include "texte/regles.hpp"
#include "texte/description.hpp"

namespace zizuze::texte {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

} // namespace

std::expected<fs::path, std::string> texte_fichier_de_fenetre(const cadre::Application& appli, std::string_view label)
{
    return documents::fichier_de_fenetre(appli, description_texte(), label);
}

std::expected<std::vector<std::uint8_t>, std::string> texte_lire_verifie(const fs::path& chemin)
{
    if (!texte_extension_reconnue(chemin))
        return std::unexpected("format non pris en charge");
    auto st = fichiers::metadonnees(chemin);
    if (!st)
        return std::unexpected(st.error());
    const auto taille = static_cast<std::uint64_t>(st->st_size);
    if (!S_ISREG(st->st_mode) || taille > TAILLE_MAX_TEXTE)
        return std::unexpected(fichiers::texte_taille_refusee(taille));
    auto octets = fichiers::lire_octets(chemin, TAILLE_MAX_TEXTE);
    if (!octets)
        return std::unexpected(octets.error());
    if (!hors_ligne::ressemble_a_du_texte(*octets))
        return std::unexpected("le contenu n'est pas du texte");
    return octets;
}

std::expected<std::string, std::string> texte_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const fs::path& chemin, const std::string& suffixe)
{
    // Without the site: a ".txt" in the office window's offline editor, the other kinds in
    // that editor's text view inside their own text window.
    return documents::ouvrir_fichier_de_sorte(
        appli, description_texte(), chemin, suffixe,
        {documents::lisible<texte_lire_verifie>,
         [](const cadre::Application& a, const fs::path& c,
            const std::string& s) -> std::optional<std::expected<std::string, std::string>> {
             if (texte_extension_reconnue(c) == "txt")
                 return office::office_ouvrir_pour_fichier(a, c, s);
             return std::nullopt;
         }});
}

std::optional<std::string> texte_ouvrir_chemin(const cadre::Application& appli, const fs::path& chemin)
{
    auto r = texte_ouvrir_pour_fichier(appli, chemin, "");
    if (!r)
        return r.error();
    return std::nullopt;
}

std::vector<std::string> texte_fichiers_des_arguments(const std::vector<std::string>& arguments,
                                                      std::string_view dossier)
{
    return ouvreurs::trouver(ouvreurs::texte, arguments, dossier);
}

std::optional<fs::path> texte_dossier_de_depart(const cadre::Application& appli, std::string_view label)
{
    std::optional<fs::path> candidat;
    if (auto id = texte_id_du_libelle(label)) {
        if (auto f = texte_fichier_de_fenetre(appli, label);
            f && fichiers::etat_ecriture(*f) != fichiers::EtatEcriture::garde)
            candidat = f->parent_path();
        if (!candidat)
            if (auto e = appli.etat<NouveauxTexte>()) {
                auto g = e->fenetres.verrouiller();
                if (!g.empoisonne())
                    if (auto it = g->find(*id); it != g->end())
                        candidat = it->second;
            }
    }
    std::error_code ec;
    if (candidat && !candidat->empty() && fs::is_directory(*candidat, ec) && !fichiers::dans_dossier_garde(*candidat))
        return candidat;
    if (auto d = coquille::lire_dernier_dossier())
        return d;
    if (auto d = coquille::chemin_ou_dossier_documents(std::nullopt))
        return *d;
    return std::nullopt;
}

void installer_texte()
{
    documents::installer_sorte(description_texte(), texte_ouvrir_pour_fichier);
    hors_ligne::installer_lecteur_texte(
        [](const cadre::Application& appli, const fs::path& chemin) -> std::expected<void, std::string> {
            if (auto e = texte_ouvrir_chemin(appli, chemin))
                return std::unexpected(*e);
            return {};
        });
}

void texte_capacites(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction&) -> Reponse {
        return cadre::ReponseIpc::json_ecrit(R"({"formats":true,"nouveau":true,"ouvrir":true,"variante":false})");
    });
}

void texte_fermer(cadre::Appel& appel)
{
    documents::fermer_fenetre_appelante(appel, description_texte());
}

} // namespace zizuze::texte
