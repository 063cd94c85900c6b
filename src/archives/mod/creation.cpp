// Creation commands: sources added with the open dialog, and the new archive written by a
// background task once the save dialog has named it.
#include "archives/mod/creation.hpp"

#include "archives/mod/appel_fenetre.hpp"
#include "archives/mod/commandes.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/lecture.hpp"
#include "archives/mod/taches.hpp"
#include "archives_coeur/creation.hpp"
#include "archives_coeur/noms.hpp"
#include "cadre/arguments.hpp"
#include "cadre/url.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "coquille/dernier_dossier.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

std::string sans_points_aux_bouts(std::string_view t)
{
    while (!t.empty() && t.front() == '.')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == '.')
        t.remove_suffix(1);
    return std::string(t);
}

// Reads the chosen path back from the save dialog; none when cancelled.
std::expected<std::optional<fs::path>, std::string> demander_sortie(const cadre::Application& appli,
                                                                    const std::string& label,
                                                                    const std::string& propose,
                                                                    const FormatPropose& format,
                                                                    const std::optional<fs::path>& dossier)
{
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::enregistrer;
    d.fenetre = label;
    d.nom_propose = propose;
    d.filtres = {{format.filtre, {format.extension_dialogue}}};
    if (dossier)
        d.dossier_depart = dossier->string();
    return chemin_choisi(appli, d, "emplacement qui n'est pas un fichier local");
}

} // namespace

std::optional<FormatPropose> format_propose(const std::string& format)
{
    auto f = lire_format_creation(format);
    if (!f)
        return std::nullopt;
    switch (*f) {
    case FormatCreation::Zip: return FormatPropose{"zip", "zip", "ZIP"};
    case FormatCreation::SeptZ: return FormatPropose{"7z", "7z", "7Z"};
    case FormatCreation::TarGz: return FormatPropose{"tar.gz", "gz", "GZ"};
    case FormatCreation::TarZst: return FormatPropose{"tar.zst", "zst", "ZST"};
    }
    return std::nullopt;
}

std::string nom_archive_propose(const nlohmann::json& options, const std::vector<fs::path>& sources)
{
    auto nom_page = membre_options(options, "nom");
    std::string nom = nom_page.is_string() ? std::string(coquille::rogner(nom_page.get<std::string>())) : "";
    if (nom.empty())
        nom = sources.empty() ? "Archive" : coquille::nom_de_fichier_ou(sources.front(), "Archive");
    nom = filtrer_nom(nom, 120);
    nom = sans_points_aux_bouts(coquille::rogner(nom));
    nom = retirer_extensions_archive(nom);
    return nom.empty() ? "Archive" : nom;
}

fs::path chemin_avec_extension(const fs::path& choisi, const std::string& extension)
{
    const std::string& t = choisi.native();
    if (plateforme::minuscules_ascii(t).ends_with("." + extension))
        return fs::path(t);
    return fs::path(t + "." + extension);
}

nlohmann::json requete_creation(const nlohmann::json& options, const std::vector<fs::path>& sources,
                                const fs::path& sortie)
{
    nlohmann::json r = nlohmann::json::object();
    r["op"] = "creer";
    nlohmann::json liste = nlohmann::json::array();
    for (const auto& s : sources)
        liste.push_back(coquille::texte_de_nom(s.native()));
    r["sources"] = std::move(liste);
    r["sortie"] = coquille::texte_de_nom(sortie.native());
    auto format = membre_options(options, "format");
    r["format"] = format.is_string() ? format.get<std::string>() : "zip";
    auto niveau = membre_options(options, "niveau");
    r["niveau"] = std::min<std::uint64_t>(entier_positif(niveau).value_or(5), 9);
    auto noms = membre_options(options, "chiffrerNoms");
    r["chiffrerNoms"] = noms.is_boolean() && noms.get<bool>();
    auto volume = membre_options(options, "volume");
    auto v = entier_positif(volume);
    r["volume"] = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
    auto mdp = membre_options(options, "motDePasse");
    if (mdp.is_string() && !mdp.get<std::string>().empty())
        r["mdp"] = mdp;
    return r;
}

void archives_creer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, cadre::requis<nlohmann::json>("options"), fenetre_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [options, appelant] = *p;
        auto sources = sources_de_fenetre(*appelant.archives, appelant.label);
        if (!sources)
            return std::unexpected(sources.error());
        if (sources->empty())
            return std::unexpected("es:rien à compresser");
        auto f = membre_options(options, "format");
        std::string texte_format = f.is_string() ? f.get<std::string>() : "zip";
        auto format = format_propose(texte_format);
        if (!format)
            return std::unexpected("non-pris-en-charge:" + texte_format);
        std::string propose = nom_archive_propose(options, *sources) + "." + format->extension;
        std::optional<fs::path> dossier;
        if (sources->front().has_parent_path())
            dossier = sources->front().parent_path();
        // A name the added extension turns into another existing file is asked again, never
        // replaced behind the user's back.
        fs::path sortie;
        for (;;) {
            auto choisi = demander_sortie(x.appli(), appelant.label, propose, *format, dossier);
            if (!choisi)
                return std::unexpected(choisi.error());
            if (!*choisi)
                return cadre::ReponseIpc::json(nullptr);
            sortie = chemin_avec_extension(**choisi, format->extension);
            std::error_code ec;
            if (sortie == **choisi || !fs::exists(fs::symlink_status(sortie, ec)))
                break;
            propose = nom_de_fichier(sortie);
            dossier = sortie.parent_path();
        }
        return repondre_tache(appelant, "creer", requete_creation(options, *sources, sortie), sortie);
    });
}

void archives_ajouter_sources(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, cadre::requis<bool>("dossier"), fenetre_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [dossier, appelant] = *p;
        cadre::DemandeDialogue d;
        d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
        d.fenetre = appelant.label;
        d.dossiers = dossier;
        d.multiple = !dossier;
        if (auto dernier = coquille::lire_dernier_dossier())
            d.dossier_depart = dernier->string();
        auto r = choix_dialogue(x.appli(), d);
        if (!r)
            return std::unexpected(r.error());
        std::vector<fs::path> choisis;
        for (const auto& c : *r)
            if (auto local = cadre::chemin_local_choisi(c))
                choisis.emplace_back(*local);
        if (!choisis.empty())
            coquille::retenir_dernier_dossier(choisis.front());
        return repondre_sources_changees(appelant, [&](std::vector<fs::path>& sources) {
            for (auto& c : choisis) {
                bool deja = false;
                for (const auto& s : sources)
                    deja = deja || coquille::meme_fichier(s, c);
                if (!deja)
                    sources.push_back(std::move(c));
            }
        });
    });
}

} // namespace zizuze::archives
