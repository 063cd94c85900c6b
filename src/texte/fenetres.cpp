#include "texte/fenetres.hpp"

#include <openssl/sha.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "demarrage/dernier_dossier.hpp"
#include "demarrage/ouverture.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/gardes.hpp"
#include "documents/reouverture.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/lecture.hpp"
#include "hors_ligne/ouverture.hpp"
#include "hors_ligne/recents.hpp"
#include "hors_ligne/sonde.hpp"
#include "office/fenetres_office.hpp"
#include "texte/etat.hpp"
#include "texte/regles.hpp"

namespace zizuze::texte {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::string marque_dossier(const fs::path& chemin)
{
    switch (documents::etat_ecriture(chemin)) {
    case documents::EtatEcriture::garde: return "&tmp=pj";
    case documents::EtatEcriture::lecture_seule: return "&tmp=ls";
    default: return {};
    }
}

// An id already bound to the same file whose window is still open.
std::optional<std::string> id_existant(const cadre::Application& appli, const fs::path& chemin)
{
    std::optional<std::string> id;
    if (auto e = appli.etat<FichiersTexte>()) {
        auto g = e->fenetres.verrouiller();
        if (!g.empoisonne())
            for (const auto& [i, p] : *g)
                if (coquille::meme_fichier(p, chemin)) {
                    id = i;
                    break;
                }
    }
    if (id && appli.fenetre("texte-" + *id))
        return id;
    return std::nullopt;
}

void lier(const cadre::Application& appli, const std::string& id, const fs::path& chemin)
{
    if (auto e = appli.etat<FichiersTexte>()) {
        auto g = e->fenetres.verrouiller();
        if (!g.empoisonne())
            (*g)[id] = chemin;
    }
}

void delier(const cadre::Application& appli, const std::string& id)
{
    if (auto e = appli.etat<FichiersTexte>()) {
        auto g = e->fenetres.verrouiller();
        if (!g.empoisonne())
            g->erase(id);
    }
}

} // namespace

std::expected<fs::path, std::string> texte_fichier_de_fenetre(const cadre::Application& appli, std::string_view label)
{
    auto id = texte_id_du_libelle(label);
    if (!id)
        return std::unexpected(id.error());
    auto e = appli.etat<FichiersTexte>();
    if (!e)
        return std::unexpected("aucun texte du PC pour cette fenêtre");
    auto g = e->fenetres.verrouiller();
    if (g.empoisonne())
        return std::unexpected("poisoned lock: another task failed inside");
    auto it = g->find(*id);
    if (it == g->end())
        return std::unexpected("aucun texte du PC pour cette fenêtre");
    return it->second;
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

std::expected<void, std::string> texte_creer_fenetre(const cadre::Application& appli, const std::string& id,
                                                     const std::string& titre, const std::string& suffixe)
{
    auto f = documents::ouvrir_fenetre_editeur(appli, "texte-" + id, "/texte?f=" + id + suffixe, titre, false, false);
    if (!f)
        return std::unexpected(f.error());
    if (f->creee)
        documents::installer_fermeture_document(f->fenetre, documents::SorteDocument::texte);
    return {};
}

std::expected<void, std::string> texte_creer_fenetre_hors_ligne(const cadre::Application& appli, const std::string& id,
                                                               const std::string& titre, const std::string& suffixe)
{
    auto f = documents::ouvrir_fenetre_editeur(appli, "texte-" + id, "?sorte=texte&f=" + id + suffixe, titre, true,
                                               false);
    if (!f)
        return std::unexpected(f.error());
    if (f->creee)
        documents::installer_fermeture_document(f->fenetre, documents::SorteDocument::texte);
    return {};
}

std::expected<std::string, std::string> texte_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const fs::path& chemin, const std::string& suffixe)
{
    if (auto r = texte_lire_verifie(chemin); !r)
        return std::unexpected(r.error());
    // Without the site: a ".txt" in the office window's offline editor, the other kinds in
    // that editor's text view inside their own text window.
    const bool hors_ligne = !hors_ligne::hors_ligne_sonder_si_besoin(appli);
    if (hors_ligne && texte_extension_reconnue(chemin) == "txt")
        return office::office_ouvrir_pour_fichier(appli, chemin, suffixe);
    std::string id;
    if (auto existant = id_existant(appli, chemin)) {
        id = *existant;
    } else {
        id = coquille::jeton_hasard().substr(0, 24);
        lier(appli, id, chemin);
    }
    const std::string titre = coquille::nom_de_fichier_ou(chemin, "texte.txt");
    auto r = hors_ligne ? texte_creer_fenetre_hors_ligne(appli, id, titre, marque_dossier(chemin) + suffixe)
                        : texte_creer_fenetre(appli, id, titre, marque_dossier(chemin) + suffixe);
    if (!r) {
        delier(appli, id);
        return std::unexpected("fenêtre du lecteur de texte impossible : " + r.error());
    }
    hors_ligne::hors_ligne_retenir_recent(appli, chemin);
    return "texte-" + id;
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
    std::vector<std::string> r;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].starts_with('-'))
            continue;
        std::string chemin = demarrage::chemin_argument(arguments[i], dossier);
        if (texte_extension_reconnue(chemin))
            r.push_back(std::move(chemin));
    }
    return r;
}

std::uint32_t texte_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                    std::string_view dossier)
{
    std::uint32_t n = 0;
    for (const auto& chemin : texte_fichiers_des_arguments(arguments, dossier)) {
        if (auto e = texte_ouvrir_chemin(appli, chemin)) {
            fmt::print(stderr, "texte ignoré ({}) : {}\n", chemin, *e);
            demarrage::noter_refus(chemin, std::move(*e));
        } else {
            ++n;
        }
    }
    return n;
}

std::optional<fs::path> texte_dossier_de_depart(const cadre::Application& appli, std::string_view label)
{
    std::optional<fs::path> candidat;
    if (auto id = texte_id_du_libelle(label)) {
        if (auto f = texte_fichier_de_fenetre(appli, label);
            f && documents::etat_ecriture(*f) != documents::EtatEcriture::garde)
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
    if (candidat && !candidat->empty() && fs::is_directory(*candidat, ec) && !documents::dans_dossier_garde(*candidat))
        return candidat;
    if (auto d = demarrage::lire_dernier_dossier())
        return d;
    if (auto d = coquille::chemin_ou_dossier_documents(std::nullopt))
        return *d;
    return std::nullopt;
}

std::expected<fs::path, std::string> texte_brouillon_chemin(const fs::path& fichier)
{
    auto donnees = coquille::dossier_donnees_cadre();
    if (!donnees)
        return std::unexpected("dossier de l'appli introuvable");
    std::error_code ec;
    fs::path canonique = fs::canonical(fichier, ec);
    std::string texte = coquille::texte_depuis_octets(ec ? fichier.native() : canonique.native());
    unsigned char empreinte[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), empreinte);
    return *donnees / "brouillons-texte" / (coquille::en_hexa(coquille::VueOctets(std::span(empreinte, 16))) + ".txt");
}

void texte_brouillon_supprimer(const fs::path& fichier)
{
    auto chemin = texte_brouillon_chemin(fichier);
    if (!chemin)
        return;
    std::error_code ec;
    if (!fs::remove(*chemin, ec) && ec && ec != std::errc::no_such_file_or_directory)
        fmt::print(stderr, "[texte] brouillon non effacé : {}\n", coquille::texte_erreur(ec));
}

void installer_texte()
{
    demarrage::installer_ouvreur(demarrage::texte, texte_ouvrir_fichiers);
    hors_ligne::installer_lecteur_texte(
        [](const cadre::Application& appli, const fs::path& chemin) -> std::expected<void, std::string> {
            if (auto e = texte_ouvrir_chemin(appli, chemin))
                return std::unexpected(*e);
            return {};
        });
    documents::installer_rouvreur(documents::SorteDocument::texte,
                                  [](const cadre::Application& appli, const nlohmann::json& fiche,
                                     const std::string& suffixe) -> std::expected<std::string, std::string> {
                                      auto c = fiche.find("chemin");
                                      if (c == fiche.end() || !c->is_string())
                                          return std::unexpected("chemin absent");
                                      return texte_ouvrir_pour_fichier(appli, fs::path(c->get<std::string>()),
                                                                       suffixe);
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
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (auto id = texte_id_du_libelle(x.requete().fenetre); !id)
            return std::unexpected(id.error());
        auto f = x.fenetre();
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::texte
