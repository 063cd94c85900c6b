#include "pdf/fenetres.hpp"
#include "cadre/interfaces.hpp"

#include <atomic>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/arguments.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "documents/sortes/descriptions.hpp"
#include "pdf/description.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/jetons.hpp"
#include "fichiers/lecture.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::pdf {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::string titre_pdf(const fs::path& chemin)
{
    return coquille::nom_de_fichier_ou(chemin, "document.pdf");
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

std::expected<std::string, std::string> pdf_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                const fs::path& chemin, const std::string& suffixe)
{
    return documents::ouvrir_fichier_de_sorte(appli, description_pdf(), chemin, suffixe,
                                              {documents::lisible<pdf_lire_fichier>, {}});
}

std::vector<std::string> pdf_fichiers_des_arguments(const std::vector<std::string>& arguments,
                                                    std::string_view dossier)
{
    return ouvreurs::trouver(ouvreurs::pdf, arguments, dossier);
}

std::uint32_t pdf_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                  std::string_view dossier)
{
    return documents::ouvrir_fichiers_de_sorte(appli, description_pdf(), pdf_ouvrir_pour_fichier, arguments, dossier);
}

void pdf_rattacher_fichier(const cadre::Application& appli, std::string_view label, const fs::path& chemin)
{
    auto id = documents::id_de_fenetre(description_pdf(), label);
    if (!id)
        return;
    documents::lier_fichier(appli, description_pdf(), *id, chemin);
    if (auto f = appli.fenetre(label))
        (void)f->appliquer(cadre::op::Titre{coquille::titre_fenetre(titre_pdf(chemin))});
}

void installer_pdf()
{
    // A record without a file reopens the site's documents or draft it named.
    documents::installer_sorte(
        description_pdf(), pdf_ouvrir_pour_fichier,
        [](const cadre::Application& appli, const nlohmann::json& fiche,
           const std::string& suffixe) -> std::expected<std::string, std::string> {
            auto texte = [&](const char* cle) -> std::optional<std::string> {
                auto it = fiche.find(cle);
                if (it == fiche.end() || !it->is_string())
                    return std::nullopt;
                return it->get<std::string>();
            };
            if (auto chemin = texte("chemin"))
                return pdf_ouvrir_pour_fichier(appli, *chemin, suffixe);
            const std::string id = coquille::jeton_hasard().substr(0, 24);
            auto requete = pdf_requete(id, false, texte("r"), texte("brouillon"), texte("outil"));
            if (!requete)
                return std::unexpected(requete.error());
            if (auto r = documents::ouvrir_fenetre_de_sorte(appli, description_pdf(), id,
                                                            texte("titre").value_or("PDF"), *requete + suffixe);
                !r)
                return std::unexpected(r.error());
            return std::string(description_pdf().prefixe()) + id;
        });
}

void pdf_ouvrir_fenetre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        if (x.requete().fenetre != "main")
            return std::unexpected("réservé à la fenêtre principale");
        auto p = cadre::lire_parametres(x, cadre::requis<std::string>("id"), cadre::requis<std::string>("titre"),
                                        cadre::facultatif<std::string>("ids"),
                                        cadre::facultatif<std::string>("brouillon"),
                                        cadre::facultatif<std::string>("outil"), cadre::facultatif<std::string>("jeton"));
        if (!p)
            return std::unexpected(p.error());
        auto& [id, titre, ids, brouillon, outil, jeton] = *p;
        if (!coquille::id_hex24_valide(id))
            return std::unexpected("identifiant refusé");
        cadre::Application appli = x.appli();
        std::optional<fs::path> chemin;
        if (jeton && !jeton->empty()) {
            chemin = fichiers::fichiers_chemin_du_jeton(appli, *jeton, "main");
            if (!chemin)
                return std::unexpected("jeton inconnu");
        }
        auto requete = pdf_requete(id, chemin.has_value(), ids, brouillon, outil);
        if (!requete)
            return std::unexpected(requete.error());
        if (chemin) {
            *requete += documents::marque_dossier(*chemin);
            documents::lier_fichier(appli, description_pdf(), id, *chemin);
        }
        documents::ouvrir_fenetre_plus_tard(appli, description_pdf(), id, titre, *requete,
                                            [appli, id] { documents::delier_fichier(appli, description_pdf(), id); });
        return cadre::ReponseIpc::json(nullptr);
    });
}

void pdf_fermer(cadre::Appel& appel)
{
    documents::fermer_fenetre_appelante(appel, description_pdf());
}

void pdf_prendre_fichier_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        const std::string label = x.requete().fenetre;
        auto chemin = documents::fichier_de_fenetre(x.appli(), description_pdf(), label);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto octets = pdf_lire_fichier(*chemin);
        if (!octets)
            return std::unexpected(octets.error());
        fichiers::FichierEmballe f{titre_pdf(*chemin), fichiers::fichiers_donner_jeton(x.appli(), *chemin, label),
                                   std::move(*octets)};
        return cadre::ReponseIpc::brut(fichiers::emballer_fichiers({std::move(f)}));
    });
}

namespace {

std::atomic<PrendreOuverts> prendre_ouverts{nullptr}; // a plain pointer: nothing to destroy

const cadre::InterfaceAttendue attendue{"pdf::PrendreOuverts"};

} // namespace

void installer_pdf_ouverts(PrendreOuverts prendre)
{
    cadre::interface_remise("pdf::PrendreOuverts", {{"prendre", prendre != nullptr}});
    prendre_ouverts = prendre;
}

void prendre_pdf_ouvert(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        std::vector<fichiers::FichierEmballe> liste;
        if (auto prendre = prendre_ouverts.load())
            liste = prendre(x.appli());
        return cadre::ReponseIpc::brut(fichiers::emballer_fichiers(liste));
    });
}

} // namespace zizuze::pdf
