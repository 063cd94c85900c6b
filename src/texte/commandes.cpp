#include "texte/commandes.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/url.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "coquille/dernier_dossier.hpp"
#include "fichiers/documents_locaux.hpp"
#include "documents/brouillons.hpp"
#include "documents/sortes/enregistrer_sous.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/sauvegarde_document.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/noms.hpp"
#include "hors_ligne/recents.hpp"
#include "plateforme/ascii.hpp"
#include "texte/etat.hpp"
#include "texte/fenetres.hpp"
#include "texte/regles.hpp"
#include "texte/description.hpp"

namespace zizuze::texte {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;
using json = nlohmann::json;

void retitrer(const cadre::Application& appli, const std::string& label, const fs::path& chemin)
{
    if (auto f = appli.fenetre(label))
        (void)f->appliquer(cadre::op::Titre{coquille::titre_fenetre(coquille::nom_de_fichier_ou(chemin, "texte.txt"))});
}

bool existe(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) || fs::exists(p, ec);
}

// The body of a command of the text windows, with the calling window's label and id; the
// other windows get the refusal.
template <class F>
void commande_de_texte(cadre::Appel& appel, F corps)
{
    cadre::repondre_avec(appel, [&corps](cadre::Extraction& x) -> Reponse {
        const std::string label = x.requete().fenetre;
        auto id = texte_id_du_libelle(label);
        if (!id)
            return std::unexpected(id.error());
        return corps(x, label, *id);
    });
}

// A dialog of the window on the blocking pool, starting in the window's folder: the chosen
// item, none when the user cancelled.
std::expected<std::optional<std::string>, std::string> dialogue_de_fenetre(const cadre::Application& appli,
                                                                           const std::string& label,
                                                                           cadre::DemandeDialogue d)
{
    d.fenetre = label;
    if (auto depart = texte_dossier_de_depart(appli, label))
        d.dossier_depart = depart->string();
    auto choix = cadre::attendre_bloquant(appli, [appli, d]() { return appli.dialogue_bloquant(d); });
    if (!choix)
        return std::unexpected(choix.error());
    if (!choix->accepte || choix->chemins.empty())
        return std::optional<std::string>();
    return std::optional<std::string>(choix->chemins.front());
}

// Offered formats of the page's list, in order, each once; "txt-brut" is never offered.
struct Offert {
    FormatSous format;
    std::string libelle;
};

std::vector<Offert> formats_offerts(const json& formats)
{
    std::vector<Offert> r;
    if (!formats.is_array())
        return r;
    for (const auto& e : formats) {
        const json* id = nullptr;
        const json* libelle = nullptr;
        if (e.is_object()) {
            auto i = e.find("id");
            auto l = e.find("libelle");
            id = i == e.end() ? nullptr : &*i;
            libelle = l == e.end() ? nullptr : &*l;
        } else if (e.is_array() && e.size() == 2) {
            id = &e[0];
            libelle = &e[1];
        }
        if (!id || !id->is_string())
            continue;
        auto f = format_sous_de_id(id->get_ref<const std::string&>());
        if (!f || *f == FormatSous::txt_brut)
            continue;
        bool deja = false;
        for (const auto& o : r)
            deja = deja || o.format == *f;
        if (deja)
            continue;
        std::string l = libelle && libelle->is_string() ? libelle->get<std::string>() : std::string();
        r.push_back({*f, texte_libelle_propre(l)});
    }
    return r;
}

} // namespace

void texte_ouvrir(cadre::Appel& appel)
{
    commande_de_texte(appel, [](cadre::Extraction& x, const std::string& label, const std::string&) -> Reponse {
        auto libelle = x.argument<std::string>("libelle");
        if (!libelle)
            return std::unexpected(libelle.error());
        cadre::Application appli = x.appli();
        cadre::DemandeDialogue d;
        d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
        d.filtres.push_back({texte_libelle_propre(*libelle), {"txt", "md", "markdown", "log", "json"}});
        auto choix = dialogue_de_fenetre(appli, label, std::move(d));
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::json(false);
        auto chemin = cadre::chemin_local_choisi(**choix);
        if (!chemin)
            return std::unexpected("URL is not a valid path");
        if (auto e = texte_ouvrir_chemin(appli, *chemin))
            return std::unexpected(*e);
        coquille::retenir_dernier_dossier(*chemin);
        return cadre::ReponseIpc::json(true);
    });
}

void texte_nouveau(cadre::Appel& appel)
{
    commande_de_texte(appel, [](cadre::Extraction& x, const std::string& label, const std::string&) -> Reponse {
        auto ext = x.argument<std::string>("ext");
        if (!ext)
            return std::unexpected(ext.error());
        auto nom = x.argument<std::string>("nom");
        if (!nom)
            return std::unexpected(nom.error());
        auto etat = x.etat<NouveauxTexte>();
        if (!etat)
            return std::unexpected(etat.error());
        const std::string sorte = texte_sorte_nouvelle(*ext);
        const std::string document = texte_nom_nouveau(*nom, sorte) + "." + sorte;
        cadre::Application appli = x.appli();
        auto depart = texte_dossier_de_depart(appli, label);
        const std::string id = coquille::jeton_hasard().substr(0, 24);
        {
            auto g = (*etat)->fenetres.verrouiller();
            if (!g.empoisonne())
                (*g)[id] = depart;
        }
        if (auto r = documents::ouvrir_fenetre_de_sorte(appli, description_texte(), id, document,
                                                        "f=" + id + "&nouveau=" + sorte);
            !r) {
            auto g = (*etat)->fenetres.verrouiller();
            if (!g.empoisonne())
                g->erase(id);
            return std::unexpected("nouvelle fenêtre de texte impossible : " + r.error());
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void texte_prendre_fichier_pc(cadre::Appel& appel)
{
    documents::donner_fichier_de_fenetre(appel, description_texte(), texte_lire_verifie);
}

void texte_enregistrer_fichier_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto envoi = documents::envoi_de_fenetre(x, description_texte());
        if (!envoi)
            return std::unexpected(envoi.error());
        const auto& [chemin, octets] = *envoi;
        if (auto r = texte_verifier_contenu(octets); !r)
            return std::unexpected(r.error());
        if (documents::brouillon_a_trancher(x.requete().fenetre))
            return std::unexpected(documents::ERREUR_BROUILLON_A_TRANCHER);
        if (auto r = fichiers::enregistrer_document(chemin, octets); !r)
            return std::unexpected(r.error());
        texte_brouillon_supprimer(chemin);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void texte_enregistrer_sous(cadre::Appel& appel)
{
    commande_de_texte(appel, [](cadre::Extraction& x, const std::string& label, const std::string& id) -> Reponse {
        cadre::Application appli = x.appli();
        auto ancien = texte_fichier_de_fenetre(appli, label);
        if (!ancien)
            return std::unexpected(ancien.error());
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (auto r = texte_verifier_contenu(*octets); !r)
            return std::unexpected(r.error());
        auto entete = coquille::entete_texte(x.requete().entetes, "x-brenza-nom");
        auto [nom, sorte] = texte_nom_propose(entete ? fichiers::decoder_pourcent(*entete) : std::string());
        std::string majuscules = sorte;
        for (char& c : majuscules)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        cadre::DemandeDialogue d;
        d.sorte = cadre::DemandeDialogue::Sorte::enregistrer;
        d.filtres = {{majuscules, {sorte}}, {"Texte", {"txt", "md", "markdown", "log", "json"}}};
        d.nom_propose = nom;
        auto choix = dialogue_de_fenetre(appli, label, std::move(d));
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::json(nullptr);
        auto choisi = cadre::chemin_local_choisi(**choix);
        if (!choisi)
            return std::unexpected("URL is not a valid path");
        fs::path cible = *choisi;
        if (!texte_extension_reconnue(cible)) {
            auto etendu = documents::nom_etendu_confirme(appli, label, cible, "txt", "texte.txt");
            if (!etendu)
                return cadre::ReponseIpc::json(nullptr);
            cible = std::move(*etendu);
        }
        if (auto r = fichiers::enregistrer_document(cible, *octets); !r)
            return std::unexpected(r.error());
        coquille::retenir_dernier_dossier(cible);
        texte_brouillon_supprimer(*ancien);
        if (auto e = x.etat<FichiersTexte>()) {
            auto g = (*e)->fenetres.verrouiller();
            if (!g.empoisonne())
                (*g)[id] = cible;
        }
        retitrer(appli, label, cible);
        return cadre::ReponseIpc::json(coquille::nom_de_fichier_ou(cible, "texte.txt"));
    });
}

void texte_sous_choisir(cadre::Appel& appel)
{
    commande_de_texte(appel, [](cadre::Extraction& x, const std::string& label, const std::string&) -> Reponse {
        auto nom = x.argument<std::string>("nom");
        if (!nom)
            return std::unexpected(nom.error());
        auto formats = x.argument<json>("formats");
        if (!formats)
            return std::unexpected(formats.error());
        auto offerts = formats_offerts(*formats);
        if (offerts.empty())
            return std::unexpected("aucun format");
        std::string base = texte_nom_propose(*nom).first;
        if (auto point = base.rfind('.'); point != std::string::npos)
            base.resize(point);
        cadre::Application appli = x.appli();
        cadre::DemandeDialogue d;
        d.sorte = cadre::DemandeDialogue::Sorte::enregistrer;
        d.nom_propose = base + "." + std::string(extension_de_format(offerts.front().format));
        for (const auto& o : offerts) {
            std::string e(extension_de_format(o.format));
            d.filtres.push_back({fmt::format("{} (*.{})", o.libelle, e), {e}});
        }
        auto choix = dialogue_de_fenetre(appli, label, std::move(d));
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::json(nullptr);
        auto choisi = cadre::chemin_local_choisi(**choix);
        if (!choisi)
            return cadre::ReponseIpc::json(nullptr);
        const fs::path chemin = *choisi;
        // The extension as text: absent, or not UTF-8, counts as none.
        std::optional<std::string> extension;
        if (auto point = chemin.filename().native().rfind('.'); point != std::string::npos && chemin.has_filename()) {
            std::string e = chemin.filename().native().substr(point + 1);
            if (coquille::utf8_valide(e))
                extension = plateforme::minuscules_ascii(e);
        }
        FormatSous format = offerts.front().format;
        if (extension)
            for (const auto& o : offerts)
                if (extension_de_format(o.format) == *extension) {
                    format = o.format;
                    break;
                }
        const std::string e(extension_de_format(format));
        fs::path final_ = chemin;
        if (!extension || extension->empty()) {
            final_ = fichiers::fichiers_comparer_noms(chemin, e);
        } else if (*extension == e || extension_gardee(format) == *extension) {
        } else {
            static constexpr std::array CONNUES{"md", "markdown", "txt", "html", "htm", "docx", "pdf", "log", "csv", "json"};
            bool connue = false;
            for (const char* c : CONNUES)
                connue = connue || *extension == c;
            if (connue)
                final_.replace_extension(e);
            else
                final_ = fichiers::fichiers_comparer_noms(chemin, e);
        }
        const bool a_confirmer = final_ != chemin && existe(final_);
        const std::string nom_final = coquille::nom_de_fichier_ou(final_, "texte.txt");
        if (auto c = x.etat<ChoixSous>()) {
            auto g = (*c)->choix.verrouiller();
            if (!g.empoisonne())
                (*g)[label] = ChoixEnAttente{final_, std::chrono::steady_clock::now(), a_confirmer, format};
        }
        json r = json::object();
        r["format"] = std::string(id_de_format(format));
        r["nom"] = nom_final;
        r["existe"] = a_confirmer;
        return cadre::ReponseIpc::json(std::move(r));
    });
}

void texte_sous_ecrire(cadre::Appel& appel)
{
    commande_de_texte(appel, [](cadre::Extraction& x, const std::string& label, const std::string& id) -> Reponse {
        auto entete = coquille::entete_texte(x.requete().entetes, "x-zizuze-format");
        auto format = entete ? format_sous_de_id(*entete) : std::nullopt;
        if (!format)
            return std::unexpected("format manquant");
        auto etat = x.etat<ChoixSous>();
        if (!etat)
            return std::unexpected(etat.error());
        ChoixEnAttente choix;
        {
            auto g = (*etat)->choix.verrouiller();
            if (g.empoisonne())
                return std::unexpected("poisoned lock: another task failed inside");
            auto it = g->find(label);
            if (it == g->end())
                return std::unexpected("aucun « Enregistrer sous » en cours");
            choix = std::move(it->second);
            g->erase(it);
        }
        if (choix.format_choisi != *format || std::chrono::steady_clock::now() - choix.moment > std::chrono::seconds(600))
            return std::unexpected("« Enregistrer sous » expiré : recommence");
        if (choix.a_confirmer && coquille::entete_texte(x.requete().entetes, "x-zizuze-remplacer") != "1")
            return std::unexpected("remplacement non confirmé");
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (octets->size() > taille_max_format(*format) || !contenu_conforme_au_format(*format, *octets))
            return std::unexpected("le contenu ne correspond pas au format choisi");
        if (auto r = fichiers::enregistrer_document(choix.chemin, *octets); !r)
            return std::unexpected(r.error());
        coquille::retirer_quarantaine(choix.chemin);
        coquille::retenir_dernier_dossier(choix.chemin);
        const std::string nom = coquille::nom_de_fichier_ou(choix.chemin, "texte.txt");
        cadre::Application appli = x.appli();
        const bool suivi = format_suivi(*format);
        if (suivi) {
            auto ancien = texte_fichier_de_fenetre(appli, label);
            if (auto e = appli.etat<FichiersTexte>()) {
                auto g = e->fenetres.verrouiller();
                if (!g.empoisonne())
                    (*g)[id] = choix.chemin;
            }
            if (auto e = appli.etat<NouveauxTexte>()) {
                auto g = e->fenetres.verrouiller();
                if (!g.empoisonne())
                    g->erase(id);
            }
            if (ancien)
                texte_brouillon_supprimer(*ancien);
            retitrer(appli, label, choix.chemin);
            hors_ligne::hors_ligne_retenir_recent(appli, choix.chemin);
        }
        json r = json::object();
        r["nom"] = nom;
        r["suivi"] = suivi;
        return cadre::ReponseIpc::json(std::move(r));
    });
}

} // namespace zizuze::texte
