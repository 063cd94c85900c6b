#include "mediatheque/analyse/parcours_bibliotheque.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/http/medias.hpp"
#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "plateforme/ascii.hpp"

#include <fmt/core.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace zizuze::mediatheque::analyse {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view SUFFIXES_ANNEXES[] = {".nfo"sv, ".jpg"sv, ".jpeg"sv, ".png"sv, ".webp"sv,
                                                 ".srt"sv, ".ass"sv, ".ssa"sv,  ".vtt"sv};

struct FermerDossier {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool annexe(std::string_view nom)
{
    const auto bas = plateforme::minuscules_ascii(nom);
    return std::any_of(std::begin(SUFFIXES_ANNEXES), std::end(SUFFIXES_ANNEXES),
                       [&](std::string_view s) { return std::string_view(bas).ends_with(s); });
}

struct DossierLu {
    std::vector<mediatheque::FichierParcouru> videos;
    std::vector<std::string> annexes;
    std::vector<std::string> sous_dossiers;
};

// One folder's entries, names as text (texte_de_nom: the records and pages hold text, which
// gives the bytes back when the file is opened). The counter goes up by one per entry. The
// error is the system's.
std::expected<DossierLu, std::string> dossier_lire(const std::filesystem::path& chemin, std::uint64_t& compteur)
{
    std::unique_ptr<DIR, FermerDossier> d(::opendir(chemin.c_str()));
    if (!d)
        return std::unexpected(fmt::format("{} : {}", coquille::chemin_lisible(chemin), std::strerror(errno)));
    const int fd = ::dirfd(d.get());
    DossierLu lu;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view nom = e->d_name;
        if (nom == "." || nom == "..")
            continue;
        ++compteur;
        if (nom.starts_with('.'))
            continue;
        if (e->d_type == DT_LNK)
            continue;
        if (e->d_type == DT_DIR) {
            lu.sous_dossiers.push_back(coquille::texte_de_nom(nom));
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            lu.sous_dossiers.push_back(coquille::texte_de_nom(nom));
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        const auto categorie = ecrans::categorie_par_extension(nom);
        if (categorie && *categorie == "video") {
            lu.videos.push_back({coquille::texte_de_nom(nom), static_cast<std::uint64_t>(st.st_size),
                                 coquille::date_en_ms({st.st_mtim.tv_sec, st.st_mtim.tv_nsec})});
        } else if (annexe(nom)) {
            lu.annexes.push_back(coquille::texte_de_nom(nom));
        }
    }
    return lu;
}

bool nom_tvshow(std::string_view nom)
{
    return plateforme::minuscules_ascii(nom) == "tvshow.nfo";
}

// The date a file joined the library: its creation time, else its modification time.
std::uint64_t date_creation_ms(const std::filesystem::path& chemin, std::uint64_t modifie)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, chemin.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return modifie;
    std::uint64_t ms = 0;
    if (sx.stx_mask & STATX_BTIME)
        ms = coquille::date_en_ms({sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec});
    else if (sx.stx_mask & STATX_MTIME)
        ms = coquille::date_en_ms({sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec});
    return ms == 0 ? modifie : ms;
}

bool memes_dossiers(const std::vector<mediatheque::DossierMediatheque>& a,
                    const std::vector<mediatheque::DossierMediatheque>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].herite != b[i].herite || a[i].nom != b[i].nom || !coquille::memes_composants(a[i].chemin, b[i].chemin))
            return false;
    return true;
}

std::string_view premier_composant(std::string_view virtuel)
{
    return virtuel.substr(0, virtuel.find('/'));
}

using Anciennes = std::map<std::string, mediatheque::Entree>;

// Older records named a file that is not UTF-8 by its repaired text (a lone U+FFFD per
// invalid sequence), which several names can share: the entry under that text goes, once, to
// the first video of the same size and time; it is then stored under the video's own text.
Anciennes::iterator ancienne_reparee(Anciennes& anciennes, const std::string& virtuel,
                                     const mediatheque::FichierParcouru& video, std::set<std::string>& reclamees)
{
    const auto repare = coquille::texte_repare_de_nom(virtuel);
    if (repare == virtuel || reclamees.contains(repare))
        return anciennes.end();
    auto it = anciennes.find(repare);
    if (it == anciennes.end() || it->second.taille != video.taille || it->second.modifie != video.modifie)
        return anciennes.end();
    reclamees.insert(repare);
    return it;
}

// Folder settings (family and children folders) of older records name a folder that is not
// UTF-8 by its repaired text: such a path, matching no folder now, takes the text of the
// folder shown that way (the first in order). True when one changed.
bool dossiers_reglages_repares(std::vector<std::string>& chemins, const std::set<std::string>& dossiers)
{
    bool change = false;
    for (auto& p : chemins) {
        if (dossiers.contains(p) || p.find("\xEF\xBF\xBD") == std::string::npos)
            continue;
        for (const auto& d : dossiers)
            if (d != p && coquille::texte_repare_de_nom(d) == p) {
                p = d;
                change = true;
                break;
            }
    }
    return change;
}

} // namespace

Parcours dossiers_parcourir(std::span<const mediatheque::DossierMediatheque> dossiers, const std::atomic<bool>& arret)
{
    Parcours r;
    for (const auto& partage : dossiers) {
        std::vector<std::pair<std::string, std::size_t>> pile{{"", 0}};
        std::uint64_t compteur = 0;
        while (!pile.empty()) {
            if (arret.load()) {
                r.interrompu = true;
                break;
            }
            if (compteur > PARCOURS_ENTREES_MAX)
                break;
            auto [relatif, profondeur] = std::move(pile.back());
            pile.pop_back();
            const auto octets = coquille::composants_en_octets(partage.chemin, relatif);
            auto lu = dossier_lire(octets.empty() ? partage.chemin : partage.chemin / octets, compteur);
            if (!lu) {
                journal_analyse("dossier illisible : " + lu.error());
                if (relatif.empty())
                    r.racines_illisibles.push_back(partage.nom);
                continue;
            }
            if (profondeur < PARCOURS_PROFONDEUR)
                for (const auto& s : lu->sous_dossiers)
                    pile.emplace_back(mediatheque::chemin_relatif_joindre(relatif, s), profondeur + 1);
            const bool garde = !lu->videos.empty() || std::any_of(lu->annexes.begin(), lu->annexes.end(), nom_tvshow);
            if (!garde)
                continue;
            std::sort(lu->videos.begin(), lu->videos.end(), [](const auto& a, const auto& b) {
                return std::tie(a.nom, a.taille, a.modifie) < std::tie(b.nom, b.taille, b.modifie);
            });
            mediatheque::DossierParcouru d;
            d.chemin = mediatheque::chemin_relatif_joindre(partage.nom, relatif);
            d.relatif = relatif;
            d.dossier = partage.nom;
            d.videos = std::move(lu->videos);
            d.autres = std::move(lu->annexes);
            d.herite = partage.herite;
            r.dossiers.push_back(std::move(d));
        }
        if (r.interrompu)
            break;
    }
    std::sort(r.dossiers.begin(), r.dossiers.end(), [](const auto& a, const auto& b) { return a.chemin < b.chemin; });
    return r;
}

bool entrees_fusionner(mediatheque::ContexteMediatheque& contexte, Parcours parcours,
                       const mediatheque::CleInstallation& cle,
                       const std::vector<mediatheque::DossierMediatheque>& dossiers)
{
    std::map<std::string, mediatheque::Entree> anciennes;
    std::vector<mediatheque::DossierParcouru> anciens_parcours;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        anciennes = etat->cache.videos;
        anciens_parcours = etat->parcours;
    }
    std::map<std::string, std::uint64_t> ajouts;
    for (const auto& [chemin, e] : anciennes)
        if (e.ajoute != 0)
            ajouts[e.media] = e.ajoute;

    const auto virtuels = dossiers_virtuels(dossiers);
    const auto illisible = [&](std::string_view nom) {
        return std::find(parcours.racines_illisibles.begin(), parcours.racines_illisibles.end(), nom) !=
               parcours.racines_illisibles.end();
    };
    std::map<std::string, mediatheque::Entree> nouvelles;
    std::set<std::string> reclamees;
    for (const auto& dossier : parcours.dossiers) {
        for (const auto& video : dossier.videos) {
            auto virtuel = mediatheque::chemin_relatif_joindre(dossier.chemin, video.nom);
            const auto reel = coquille::chemin_virtuel_resoudre(virtuels, virtuel);
            if (!reel)
                continue;
            mediatheque::Entree entree;
            auto ancienne = anciennes.find(virtuel);
            if (ancienne == anciennes.end())
                ancienne = ancienne_reparee(anciennes, virtuel, video, reclamees);
            if (ancienne != anciennes.end() && ancienne->second.taille == video.taille &&
                ancienne->second.modifie == video.modifie) {
                entree = ancienne->second;
            } else {
                auto media = mediatheque::empreinte_fichier(cle, *reel);
                if (!media) {
                    journal_analyse(fmt::format("vidéo illisible : {} : {}", virtuel, media.error()));
                    continue;
                }
                entree.taille = video.taille;
                entree.modifie = video.modifie;
                entree.media = std::move(*media);
            }
            if (entree.ajoute == 0) {
                if (const auto a = ajouts.find(entree.media); a != ajouts.end())
                    entree.ajoute = a->second;
                else if (anciennes.empty() || ancienne != anciennes.end())
                    entree.ajoute = date_creation_ms(*reel, video.modifie);
                else
                    entree.ajoute = coquille::maintenant_ms();
            }
            nouvelles.insert_or_assign(std::move(virtuel), std::move(entree));
        }
    }
    // A shared folder whose root could not be read (a drive briefly away) keeps what the
    // library knew of it; otherwise its return would redo every probe and identification.
    for (const auto& [chemin, e] : anciennes)
        if (illisible(premier_composant(chemin)))
            nouvelles.emplace(chemin, e);
    for (auto& d : anciens_parcours)
        if (illisible(d.dossier))
            parcours.dossiers.push_back(std::move(d));
    std::stable_sort(parcours.dossiers.begin(), parcours.dossiers.end(),
                     [](const auto& a, const auto& b) { return a.chemin < b.chemin; });

    // Every folder the walk met, with the folders above it.
    std::set<std::string> chemins_dossiers;
    for (const auto& d : parcours.dossiers)
        for (auto fin = d.chemin.find('/'); ; fin = d.chemin.find('/', fin + 1)) {
            chemins_dossiers.insert(d.chemin.substr(0, fin));
            if (fin == std::string::npos)
                break;
        }

    auto etat = mediatheque::mediatheque_verrouiller(contexte);
    if (!memes_dossiers(etat->dossiers, dossiers))
        return false;
    const bool famille = dossiers_reglages_repares(etat->reglage.famille, chemins_dossiers);
    const bool enfants = dossiers_reglages_repares(etat->reglage.enfants, chemins_dossiers);
    if (famille || enfants)
        if (auto e = mediatheque::reglage_enregistrer(contexte.dossier, etat->reglage); !e)
            journal_analyse("réglages des dossiers non enregistrés : " + e.error());
    etat->cache.videos = std::move(nouvelles);
    etat->parcours = std::move(parcours.dossiers);
    etat->dernier_parcours = std::chrono::steady_clock::now();
    etape_poser(*etat, "sonde");
    return true;
}

} // namespace zizuze::mediatheque::analyse
