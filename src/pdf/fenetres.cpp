#include "pdf/fenetres.hpp"

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/appli/pdf_ouverts.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "demarrage/ouverture.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/gardes.hpp"
#include "documents/reouverture.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/jetons.hpp"
#include "fichiers/lecture.hpp"
#include "pdf/etat.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::pdf {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

constexpr std::string_view PREFIXE = "pdf-";
constexpr const char* REFUS = "réservé aux fenêtres de l'éditeur PDF";

void lier(const cadre::Application& appli, const std::string& id, const fs::path& chemin)
{
    if (auto e = appli.etat<FichiersPdf>()) {
        auto g = e->fenetres.verrouiller();
        if (!g.empoisonne())
            (*g)[id] = chemin;
    }
}

void delier(const cadre::Application& appli, const std::string& id)
{
    if (auto e = appli.etat<FichiersPdf>()) {
        auto g = e->fenetres.verrouiller();
        if (!g.empoisonne())
            g->erase(id);
    }
}

std::string titre_pdf(const fs::path& chemin)
{
    return coquille::nom_de_fichier_ou(chemin, "document.pdf");
}

// Opens the window of one file: the window already showing it, else a new id.
std::expected<std::string, std::string> ouvrir_fichier(const cadre::Application& appli, const fs::path& chemin,
                                                       const std::string& suffixe)
{
    std::optional<std::string> id;
    if (auto e = appli.etat<FichiersPdf>()) {
        auto g = e->fenetres.verrouiller();
        if (!g.empoisonne())
            for (const auto& [i, p] : *g)
                if (coquille::meme_fichier(p, chemin)) {
                    id = i;
                    break;
                }
    }
    if (id && !appli.fenetre(std::string(PREFIXE) + *id))
        id.reset();
    if (!id) {
        id = coquille::jeton_hasard().substr(0, 24);
        lier(appli, *id, chemin);
    }
    if (auto r = pdf_creer_fenetre(appli, *id, titre_pdf(chemin), "f=" + *id + pdf_marque_dossier(chemin) + suffixe);
        !r) {
        delier(appli, *id);
        return std::unexpected(r.error());
    }
    return std::string(PREFIXE) + *id;
}

} // namespace

bool id_court_valide(std::string_view t)
{
    if (t.empty() || t.size() > 64)
        return false;
    for (char c : t)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

std::expected<std::vector<std::uint8_t>, std::string> pdf_lire_fichier(const fs::path& chemin)
{
    auto st = fichiers::metadonnees(chemin);
    if (!st)
        return std::unexpected(st.error());
    if (!S_ISREG(st->st_mode))
        return std::unexpected("pas un fichier");
    const auto taille = static_cast<std::uint64_t>(st->st_size);
    if (taille == 0 || taille > TAILLE_MAX_PDF)
        return std::unexpected(fichiers::texte_taille_refusee(taille));
    auto octets = fichiers::lire_octets(chemin, TAILLE_MAX_PDF);
    if (!octets)
        return std::unexpected(octets.error());
    if (!fichiers::signature_pdf(*octets))
        return std::unexpected("le fichier n'est pas un PDF");
    return octets;
}

std::expected<std::string, std::string> pdf_requete(std::string_view id, bool jeton,
                                                    const std::optional<std::string>& ids,
                                                    const std::optional<std::string>& brouillon,
                                                    const std::optional<std::string>& outil)
{
    std::string r;
    if (jeton) {
        r = "f=" + std::string(id);
    } else if (brouillon && !brouillon->empty()) {
        if (!id_court_valide(*brouillon))
            return std::unexpected("brouillon refusé");
        r = "brouillon=" + *brouillon;
    } else {
        std::vector<std::string_view> morceaux;
        std::string_view reste = ids ? std::string_view(*ids) : std::string_view();
        while (!reste.empty()) {
            auto virgule = reste.find(',');
            auto m = reste.substr(0, virgule);
            if (!m.empty())
                morceaux.push_back(m);
            if (virgule == std::string_view::npos)
                break;
            reste.remove_prefix(virgule + 1);
        }
        if (morceaux.empty() || morceaux.size() > 30)
            return std::unexpected("documents refusés");
        r = "r=";
        for (std::size_t i = 0; i < morceaux.size(); ++i) {
            if (!id_court_valide(morceaux[i]))
                return std::unexpected("documents refusés");
            if (i)
                r += ',';
            r += morceaux[i];
        }
    }
    if (outil && !outil->empty()) {
        if (*outil != "signer" && *outil != "pages" && *outil != "formulaire")
            return std::unexpected("outil refusé");
        r += "&outil=" + *outil;
    }
    return r;
}

std::string pdf_marque_dossier(const fs::path& chemin)
{
    switch (documents::etat_ecriture(chemin)) {
    case documents::EtatEcriture::garde: return "&tmp=pj";
    case documents::EtatEcriture::lecture_seule: return "&tmp=ls";
    default: return {};
    }
}

std::expected<void, std::string> pdf_creer_fenetre(const cadre::Application& appli, const std::string& id,
                                                   std::string_view titre, const std::string& requete)
{
    auto f = documents::ouvrir_fenetre_editeur(appli, std::string(PREFIXE) + id, "/pdf?" + requete, titre, false,
                                               false);
    if (!f)
        return std::unexpected(f.error());
    if (f->creee)
        documents::installer_fermeture_document(f->fenetre, documents::SorteDocument::pdf);
    return {};
}

std::vector<std::string> pdf_fichiers_des_arguments(const std::vector<std::string>& arguments,
                                                    std::string_view dossier)
{
    std::vector<std::string> r;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].starts_with('-'))
            continue;
        std::string chemin = demarrage::chemin_argument(arguments[i], dossier);
        if (demarrage::extension_de(chemin) == "pdf")
            r.push_back(std::move(chemin));
    }
    return r;
}

std::uint32_t pdf_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                  std::string_view dossier)
{
    std::uint32_t n = 0;
    for (const auto& chemin : pdf_fichiers_des_arguments(arguments, dossier)) {
        if (auto r = pdf_lire_fichier(chemin); !r) {
            fmt::print(stderr, "PDF ignoré ({}) : {}\n", chemin, r.error());
            demarrage::noter_refus(chemin, r.error());
            continue;
        }
        if (auto r = ouvrir_fichier(appli, chemin, ""); !r) {
            fmt::print(stderr, "fenêtre de l'éditeur PDF impossible ({}) : {}\n", chemin, r.error());
            demarrage::noter_refus(chemin, r.error());
        } else {
            ++n;
        }
    }
    return n;
}

void pdf_rattacher_fichier(const cadre::Application& appli, std::string_view label, const fs::path& chemin)
{
    if (!label.starts_with(PREFIXE))
        return;
    lier(appli, std::string(label.substr(PREFIXE.size())), chemin);
    if (auto f = appli.fenetre(label))
        (void)f->appliquer(cadre::op::Titre{coquille::titre_fenetre(titre_pdf(chemin))});
}

void installer_pdf()
{
    demarrage::installer_ouvreur(demarrage::pdf, pdf_ouvrir_fichiers);
    documents::installer_rouvreur(
        documents::SorteDocument::pdf,
        [](const cadre::Application& appli, const nlohmann::json& fiche,
           const std::string& suffixe) -> std::expected<std::string, std::string> {
            auto texte = [&](const char* cle) -> std::optional<std::string> {
                auto it = fiche.find(cle);
                if (it == fiche.end() || !it->is_string())
                    return std::nullopt;
                return it->get<std::string>();
            };
            if (auto chemin = texte("chemin")) {
                if (auto r = pdf_lire_fichier(*chemin); !r)
                    return std::unexpected(r.error());
                return ouvrir_fichier(appli, *chemin, suffixe);
            }
            const std::string id = coquille::jeton_hasard().substr(0, 24);
            auto requete = pdf_requete(id, false, texte("r"), texte("brouillon"), texte("outil"));
            if (!requete)
                return std::unexpected(requete.error());
            if (auto r = pdf_creer_fenetre(appli, id, texte("titre").value_or("PDF"), *requete + suffixe); !r)
                return std::unexpected(r.error());
            return std::string(PREFIXE) + id;
        });
}

void pdf_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (x.requete().fenetre != "main")
            return std::unexpected("réservé à la fenêtre principale");
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        auto titre = x.argument<std::string>("titre");
        if (!titre)
            return std::unexpected(titre.error());
        auto ids = x.optionnel<std::string>("ids");
        if (!ids)
            return std::unexpected(ids.error());
        auto brouillon = x.optionnel<std::string>("brouillon");
        if (!brouillon)
            return std::unexpected(brouillon.error());
        auto outil = x.optionnel<std::string>("outil");
        if (!outil)
            return std::unexpected(outil.error());
        auto jeton = x.optionnel<std::string>("jeton");
        if (!jeton)
            return std::unexpected(jeton.error());
        if (!coquille::id_hex24_valide(*id))
            return std::unexpected("identifiant refusé");
        cadre::Application appli = x.appli();
        std::optional<fs::path> chemin;
        if (*jeton && !(*jeton)->empty()) {
            chemin = fichiers::fichiers_chemin_du_jeton(appli, **jeton, "main");
            if (!chemin)
                return std::unexpected("jeton inconnu");
        }
        auto requete = pdf_requete(*id, chemin.has_value(), *ids, *brouillon, *outil);
        if (!requete)
            return std::unexpected(requete.error());
        if (chemin) {
            *requete += pdf_marque_dossier(*chemin);
            lier(appli, *id, *chemin);
        }
        try {
            std::thread([appli, id = *id, titre = *titre, requete = *requete] {
                if (auto r = pdf_creer_fenetre(appli, id, titre, requete); !r) {
                    fmt::print(stderr, "fenêtre de l'éditeur PDF impossible : {}\n", r.error());
                    delier(appli, id);
                }
            }).detach();
        } catch (const std::system_error& e) {
            delier(appli, *id);
            return std::unexpected(e.what());
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void pdf_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (!x.requete().fenetre.starts_with(PREFIXE))
            return std::unexpected(REFUS);
        auto f = x.fenetre();
        if (!f)
            return std::unexpected(f.error());
        if (auto r = f->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void pdf_prendre_fichier_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        const std::string label = x.requete().fenetre;
        if (!label.starts_with(PREFIXE))
            return std::unexpected(REFUS);
        auto etat = x.etat<FichiersPdf>();
        if (!etat)
            return std::unexpected(etat.error());
        fs::path chemin;
        {
            auto g = (*etat)->fenetres.verrouiller();
            if (g.empoisonne())
                return std::unexpected("poisoned lock: another task failed inside");
            auto it = g->find(label.substr(PREFIXE.size()));
            if (it == g->end())
                return std::unexpected("aucun fichier du PC pour cette fenêtre");
            chemin = it->second;
        }
        auto octets = pdf_lire_fichier(chemin);
        if (!octets)
            return std::unexpected(octets.error());
        fichiers::FichierEmballe f{titre_pdf(chemin), fichiers::fichiers_donner_jeton(x.appli(), chemin, label),
                                   std::move(*octets)};
        return cadre::ReponseIpc::brut(fichiers::emballer_fichiers({std::move(f)}));
    });
}

void prendre_pdf_ouvert(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        std::vector<fichiers::FichierEmballe> liste;
        if (auto file = x.appli().etat<appli::PdfOuverts>()) {
            auto g = file->file.verrouiller();
            if (!g.empoisonne())
                for (auto& d : *g)
                    liste.push_back({std::move(d.nom), std::string(d.complement.begin(), d.complement.end()),
                                     std::move(d.octets)});
            if (!g.empoisonne())
                g->clear();
        }
        return cadre::ReponseIpc::brut(fichiers::emballer_fichiers(liste));
    });
}

} // namespace zizuze::pdf
