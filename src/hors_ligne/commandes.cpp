#include "hors_ligne/commandes.hpp"

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "cadre/aiguillage.hpp"
#include "coquille/dernier_dossier.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "fichiers/documents_locaux.hpp"
#include "fichiers/sauvegarde_document.hpp"
#include "hors_ligne/ecran_local.hpp"
#include "hors_ligne/ouverture.hpp"
#include "hors_ligne/recents.hpp"
#include "hors_ligne/sonde.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::hors_ligne {

namespace fs = std::filesystem;
using Reponse = std::expected<cadre::ReponseIpc, std::string>;

namespace {

constexpr std::array SORTES_OUVERTES{"docx", "xlsx", "pptx", "csv", "txt"};
constexpr std::array SORTES_NOUVELLES{"docx", "xlsx", "pptx", "txt"};

template <std::size_t N>
bool parmi(const std::array<const char*, N>& liste, std::string_view x)
{
    for (const char* e : liste)
        if (x == e)
            return true;
    return false;
}

// The last folder the user chose, else the Documents folder, else the panel's default.
std::string dossier_depart()
{
    if (auto d = coquille::lire_dernier_dossier())
        return d->string();
    if (auto d = coquille::chemin_ou_dossier_documents(std::nullopt))
        return d->string();
    return {};
}

std::expected<void, std::string> principale_seulement(const cadre::Extraction& x)
{
    return coquille::exiger_principale(x.requete().fenetre);
}

bool identifiant_valide(std::string_view id)
{
    if (id.size() != 24)
        return false;
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string majuscules(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// The kind as extension: kept when the path already ends with it (any case), else added.
fs::path fichiers_comparer_noms(const fs::path& chemin, std::string_view sorte)
{
    std::string ext = chemin.extension().string();
    if (!ext.empty() && plateforme::minuscules_ascii(std::string_view(ext).substr(1)) == sorte)
        return chemin;
    return fs::path(chemin.native() + "." + std::string(sorte));
}

} // namespace

std::expected<std::pair<std::string, std::string>, std::string> fichiers_nom_autorise(std::string_view nom)
{
    std::string propre;
    std::string_view garde = coquille::premiers_caracteres(nom, 150);
    for (char c : garde) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            continue;
        propre += c;
    }
    std::string_view t = coquille::rogner(propre, ".");
    auto point = t.rfind('.');
    std::string sorte = point == std::string_view::npos ? "" : plateforme::minuscules_ascii(t.substr(point + 1));
    if (!parmi(SORTES_OUVERTES, sorte))
        return std::unexpected("format non autorisé : " + sorte);
    std::string base(coquille::rogner(t.substr(0, point), "."));
    if (base.empty())
        base = "ZIZUZE";
    return std::pair{base + "." + sorte, sorte};
}

void ohl_recents(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (auto r = principale_seulement(x); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json_ecrit(vue_recents());
    });
}

void ohl_ouvrir_recent(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        if (auto r = principale_seulement(x); !r)
            return std::unexpected(r.error());
        if (!identifiant_valide(*id))
            return std::unexpected("identifiant refusé");
        std::optional<std::string> chemin;
        for (const auto& e : hors_ligne_lire_recents())
            if (empreinte_sha256_courte(e.chemin) == *id) {
                chemin = coquille::nom_de_texte(e.chemin);
                break;
            }
        if (!chemin)
            return std::unexpected("document introuvable");
        cadre::Application appli = x.appli();
        return cadre::attendre_bloquant(appli, [appli, c = *chemin]() -> Reponse {
            if (auto r = hors_ligne_ouvrir_document(appli, c); !r)
                return std::unexpected(r.error());
            return cadre::ReponseIpc::json(nullptr);
        });
    });
}

void ohl_ouvrir_fichier(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (auto r = principale_seulement(x); !r)
            return std::unexpected(r.error());
        cadre::Application appli = x.appli();
        std::string fenetre = x.requete().fenetre;
        return cadre::attendre_bloquant(appli, [appli, fenetre, depart = dossier_depart()]() -> Reponse {
            cadre::DemandeDialogue d;
            d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
            d.fenetre = fenetre;
            d.multiple = true;
            d.filtres = {{"Word, Excel, PowerPoint, CSV, TXT", {"docx", "xlsx", "pptx", "csv", "txt"}}};
            d.dossier_depart = depart;
            auto choix = appli.dialogue_bloquant(std::move(d));
            if (!choix)
                return std::unexpected(choix.error());
            if (!choix->accepte)
                return cadre::ReponseIpc::json(0);
            std::uint32_t ouverts = 0;
            std::optional<std::string> erreur;
            for (const auto& c : choix->chemins) {
                if (c.empty() || c.front() != '/')
                    continue;
                coquille::retenir_dernier_dossier(c);
                if (auto r = hors_ligne_ouvrir_document(appli, c); r)
                    ++ouverts;
                else
                    erreur = r.error();
            }
            if (ouverts == 0 && erreur)
                return std::unexpected(*erreur);
            return cadre::ReponseIpc::json(ouverts);
        });
    });
}

void ohl_nouveau(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (auto r = principale_seulement(x); !r)
            return std::unexpected(r.error());
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        auto entete = coquille::entete_texte(x.requete().entetes, "x-brenza-nom");
        auto nom = fichiers_nom_autorise(entete ? fichiers::decoder_pourcent(*entete) : "");
        if (!nom)
            return std::unexpected(nom.error());
        const auto& [fichier, sorte] = *nom;
        if (!parmi(SORTES_NOUVELLES, sorte))
            return std::unexpected("format non autorisé : " + sorte);
        if (octets->size() > NOUVEAU_MAX || !contenu_conforme(sorte, *octets))
            return std::unexpected("le contenu ne correspond pas au format");
        cadre::Application appli = x.appli();
        std::string fenetre = x.requete().fenetre;
        return cadre::attendre_bloquant(appli, [appli, fenetre, fichier, sorte, o = std::move(*octets),
                                          depart = dossier_depart()]() -> Reponse {
            cadre::DemandeDialogue d;
            d.sorte = cadre::DemandeDialogue::Sorte::enregistrer;
            d.fenetre = fenetre;
            d.filtres = {{majuscules(sorte), {sorte}}};
            d.dossier_depart = depart;
            d.nom_propose = fichier;
            auto choix = appli.dialogue_bloquant(std::move(d));
            if (!choix)
                return std::unexpected(choix.error());
            if (!choix->accepte || choix->chemins.empty())
                return cadre::ReponseIpc::json(false);
            const std::string& choisi = choix->chemins.front();
            if (choisi.empty() || choisi.front() != '/')
                return std::unexpected("chemin invalide : " + choisi);
            fs::path cible = fichiers_comparer_noms(choisi, sorte);
            if (auto r = fichiers::enregistrer_document(cible, o); !r)
                return std::unexpected(r.error());
            coquille::retenir_dernier_dossier(cible);
            if (auto r = hors_ligne_ouvrir_document(appli, cible); !r)
                return std::unexpected(r.error());
            return cadre::ReponseIpc::json(true);
        });
    });
}

void ohl_reessayer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (auto r = principale_seulement(x); !r)
            return std::unexpected(r.error());
        cadre::Application appli = x.appli();
        return cadre::attendre_bloquant(appli, [appli]() -> Reponse {
            bool joignable = hors_ligne_sonder(appli, SONDE_S);
            if (joignable)
                hors_ligne_revenir_au_site(appli);
            return cadre::ReponseIpc::json(joignable);
        });
    });
}

void ohl_site_joignable(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        cadre::Application appli = x.appli();
        return cadre::attendre_bloquant(
            appli, [appli]() -> Reponse { return cadre::ReponseIpc::json(hors_ligne_sonder(appli, SONDE_S)); });
    });
}

void ohl_ouvrir_zizuze(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        cadre::Application appli = x.appli();
        return cadre::attendre_bloquant(appli, [appli]() -> Reponse {
            if (hors_ligne_sonder(appli, SONDE_S))
                hors_ligne_revenir_au_site(appli);
            fenetre_principale::montrer_principale(appli);
            return cadre::ReponseIpc::json(nullptr);
        });
    });
}

} // namespace zizuze::hors_ligne
