#include "video/commandes_video.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/reponses.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "ecrans/ecrans.hpp"
#include "ecrans/reglages.hpp"
#include "fichiers/lecture.hpp"
#include "lecteur/commandes.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/montage.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/mod/vues.hpp"
#include "mediatheque/sous_titres/lisible.hpp"
#include "plateforme/ascii.hpp"
#include "caracteres/unicode.hpp"
#include "video/fichiers_video.hpp"

namespace zizuze::video {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

// Milliseconds of the modification time; none before the epoch.
json date_de(const fs::path& chemin)
{
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0)
        return nullptr;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

bool dans_dossier(const fs::path& chemin, const fs::path& dossier)
{
    auto c = chemin.begin();
    for (auto d = dossier.begin(); d != dossier.end(); ++d, ++c) {
        if (d->empty() && std::next(d) == dossier.end())
            return true; // trailing "/"
        if (c == chemin.end() || *c != *d)
            return false;
    }
    return true;
}

bool installation_valide(std::string_view s)
{
    if (s.size() < 8 || s.size() > 64)
        return false;
    for (char c : s)
        if (!plateforme::est_chiffre(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-' && c != '_')
            return false;
    return true;
}

json sous_titres(const fs::path& video)
{
    json r = json::array();
    fs::path dossier = video.parent_path();
    if (dossier.empty() || !video.has_stem())
        return r;
    std::string tige = video.stem().string();
    if (!coquille::utf8_valide(tige))
        return r;
    const std::string prefixe = caracteres::minuscules(tige) + ".";
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return r;
    std::vector<fs::path> gardes;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        fs::path p = dossier / it->path().filename();
        std::string ext = p.extension().string();
        if (ext.empty())
            continue;
        ext = plateforme::minuscules_ascii(std::string_view(ext).substr(1));
        if (!coquille::utf8_valide(ext) || (ext != "srt" && ext != "vtt"))
            continue;
        std::string nom = p.filename().string();
        if (!coquille::utf8_valide(nom) || !caracteres::minuscules(nom).starts_with(prefixe))
            continue;
        struct stat st{};
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) > SOUS_TITRES_MAX)
            continue;
        gardes.push_back(std::move(p));
    }
    std::stable_sort(gardes.begin(), gardes.end());
    for (auto lisible = mediatheque::sous_titres::sous_titres_lire_srt(gardes, SOUS_TITRES_MAX); lisible;
         lisible = mediatheque::sous_titres::sous_titres_lire_srt(gardes, SOUS_TITRES_MAX, lisible->rang + 1))
        r.push_back({{"nom", std::move(lisible->nom)}, {"texte", std::move(lisible->texte)}});
    return r;
}

json identifiants_mediatheque(const cadre::Application& appli, const fs::path& video)
{
    auto ecrans = appli.etat<ecrans::Ecrans>();
    if (!ecrans)
        return nullptr;
    std::vector<fs::path> dossiers;
    std::shared_ptr<mediatheque::ContexteMediatheque> contexte;
    std::string installation;
    {
        auto g = ecrans::verrouiller_ecrans(*ecrans);
        if (!g)
            return nullptr;
        ecrans::charger_reglages_ecrans(**g);
        if (!(*g)->reglages.actif)
            return nullptr;
        for (const auto& d : (*g)->reglages.dossiers) {
            std::error_code ec;
            auto c = fs::canonical(d.chemin, ec);
            if (!ec)
                dossiers.push_back(std::move(c));
        }
        contexte = mediatheque::mediatheque_des_ecrans(**g);
        installation = (*g)->reglages.installation;
    }
    std::error_code ec;
    fs::path canonique = fs::canonical(video, ec);
    if (ec || !contexte)
        return nullptr;
    if (std::none_of(dossiers.begin(), dossiers.end(), [&](const fs::path& d) { return dans_dossier(canonique, d); }))
        return nullptr;
    if (!installation_valide(installation))
        return nullptr;
    json vue = mediatheque::mediatheque_etat_json(*contexte, mediatheque::AvecCle::oui);
    if (!vue.is_object() || !vue.contains("cle") || !vue["cle"].is_string())
        return nullptr;
    const std::string cle = vue["cle"].get<std::string>();
    auto octets = coquille::base64_decoder(cle);
    if (!octets || octets->size() != 32)
        return nullptr;
    auto media = mediatheque::empreinte_fichier(*octets, canonique);
    if (!media) {
        fmt::print(stderr, "écrans : identifiant de médiathèque impossible : {}\n", media.error());
        return nullptr;
    }
    return {{"cle", cle}, {"media", *media}, {"pc", installation}};
}

} // namespace

std::expected<fs::path, std::string> video_fichier_ou_copie(const cadre::Application& appli, std::string_view label,
                                                            bool montage)
{
    if (!montage)
        return lecteur::video_fichier_de_fenetre(appli, label);
    if (!est_fenetre_video(label))
        return std::unexpected(REFUS_PAS_VIDEO);
    auto l = appli.etat<lecteur::Lecteur>();
    if (!l)
        return std::unexpected("copie de travail pas prête");
    auto copie = lecteur::montage_pret(*l, std::string(label.substr(PREFIXE_VIDEO.size())));
    if (!copie)
        return std::unexpected("copie de travail pas prête");
    return *copie;
}

void video_infos_fichier_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto montage = x.optionnel<bool>("montage");
        if (!montage)
            return std::unexpected(montage.error());
        const std::string& label = x.requete().fenetre;
        auto fichier = lecteur::video_fichier_de_fenetre(x.appli(), label);
        if (!fichier)
            return std::unexpected(fichier.error());
        if (montage->value_or(false)) {
            auto copie = video_fichier_ou_copie(x.appli(), label, true);
            if (!copie)
                return std::unexpected(copie.error());
            auto meta = fichiers::metadonnees(*copie);
            if (!meta)
                return std::unexpected(meta.error());
            std::string nom = coquille::nom_de_fichier_ou(*fichier, "vidéo");
            if (auto p = nom.rfind('.'); p != std::string::npos)
                nom.resize(p);
            return cadre::ReponseIpc::json({{"date", date_de(*fichier)},
                                            {"nom", fmt::format("{}.mp4", nom)},
                                            {"taille", static_cast<std::uint64_t>(meta->st_size)},
                                            {"type", "video/mp4"}});
        }
        auto v = video_verifier_fichier(*fichier);
        if (!v)
            return std::unexpected(v.error());
        return cadre::ReponseIpc::json({{"date", date_de(*fichier)},
                                        {"nom", coquille::nom_de_fichier_ou(*fichier, "vidéo")},
                                        {"taille", static_cast<std::uint64_t>(v->meta.st_size)},
                                        {"type", video_type_mime(v->extension)}});
    });
}

void video_lire_morceau_pc(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto debut = x.argument<std::uint64_t>("debut");
        if (!debut)
            return std::unexpected(debut.error());
        auto fin = x.argument<std::uint64_t>("fin");
        if (!fin)
            return std::unexpected(fin.error());
        auto montage = x.optionnel<bool>("montage");
        if (!montage)
            return std::unexpected(montage.error());
        auto fichier = video_fichier_ou_copie(x.appli(), x.requete().fenetre, montage->value_or(false));
        if (!fichier)
            return std::unexpected(fichier.error());
        auto octets = cadre::attendre_bloquant(
            x.appli(), [f = *fichier, d = *debut, e = *fin] { return coquille::lire_tranche(f, d, e); },
            "lecture interrompue : ");
        if (!octets)
            return std::unexpected(octets.error());
        return cadre::ReponseIpc::brut(std::move(*octets));
    });
}

void video_sous_titres_voisins(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fichier = lecteur::video_fichier_de_fenetre(x.appli(), x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        auto r = cadre::attendre_bloquant(
            x.appli(), [f = *fichier]() -> std::expected<json, std::string> { return sous_titres(f); },
            "sous-titres interrompus : ");
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void video_mediatheque(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fichier = lecteur::video_fichier_de_fenetre(x.appli(), x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        auto r = cadre::attendre_bloquant(
            x.appli(),
            [appli = x.appli(), f = *fichier]() -> std::expected<json, std::string> {
                return identifiants_mediatheque(appli, f);
            },
            "médiathèque interrompue : ");
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

} // namespace zizuze::video
