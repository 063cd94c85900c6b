#include "mediatheque/travail/surveillance.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/travail/fil_travail.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/instance_inotify.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zizuze::mediatheque {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

namespace {

constexpr std::string_view EXTENSIONS_VIDEO[] = {"mp4", "m4v", "mkv", "webm", "mov", "avi", "ts",  "m2ts", "mts",
                                                 "m2t", "3gp", "3g2", "wmv",  "asf", "flv", "f4v", "ogm",  "ogv",
                                                 "vob", "mpg", "mpeg", "m2v", "divx", "rm", "rmvb", "mxf"};
constexpr std::string_view EXTENSIONS_VOISINES[] = {"nfo", "jpg", "jpeg", "png", "webp", "srt", "ass", "ssa", "vtt"};
constexpr std::string_view FINS_EN_COURS[] = {".tmp", ".part", ".crdownload", ".!qb"};

constexpr std::uint32_t MASQUE = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                 IN_EXCL_UNLINK;

// The extension's text (without the dot), none without one.
std::optional<std::string> extension_de(const std::string& nom)
{
    auto point = nom.rfind('.');
    if (point == std::string::npos || point == 0)
        return std::nullopt;
    return nom.substr(point + 1);
}

// The library's text for real folders below its shared folders (names by texte_de_nom).
std::vector<std::string> chemins_virtuels_de(const std::vector<DossierMediatheque>& partages,
                                             const std::vector<fs::path>& reels)
{
    std::vector<std::string> r;
    for (const auto& reel : reels)
        for (const auto& d : partages) {
            const auto relatif = reel.lexically_relative(d.chemin);
            if (relatif.empty() || *relatif.begin() == "..")
                continue;
            std::string v = d.nom;
            for (const auto& c : relatif)
                if (c != ".")
                    // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for an
                    // overflow of the string (false -Wstringop-overflow / -Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
                    v += "/" + coquille::texte_de_nom(c.native());
#pragma GCC diagnostic pop
            r.push_back(std::move(v));
            break;
        }
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

bool extension_video(const fs::path& chemin)
{
    auto ext = extension_de(chemin.filename().string());
    if (!ext)
        return false;
    auto e = plateforme::minuscules_ascii(*ext);
    return std::find(std::begin(EXTENSIONS_VIDEO), std::end(EXTENSIONS_VIDEO), e) != std::end(EXTENSIONS_VIDEO);
}

bool chemin_compte(const fs::path& chemin, bool dossier)
{
    const std::string nom = chemin.filename().string();
    // Any bytes: the library lists names that are not UTF-8 too.
    if (nom.empty())
        return false;
    if (nom.front() == '.')
        return false;
    for (auto fin : FINS_EN_COURS)
        if (nom.size() >= fin.size() && nom.compare(nom.size() - fin.size(), fin.size(), fin) == 0)
            return false;
    if (dossier)
        return true;
    auto ext = extension_de(nom);
    if (!ext || !coquille::utf8_valide(*ext))
        return true;
    auto e = plateforme::minuscules_ascii(*ext);
    return std::find(std::begin(EXTENSIONS_VIDEO), std::end(EXTENSIONS_VIDEO), e) != std::end(EXTENSIONS_VIDEO) ||
           std::find(std::begin(EXTENSIONS_VOISINES), std::end(EXTENSIONS_VOISINES), e) !=
               std::end(EXTENSIONS_VOISINES);
}

// ---- channel ----

void CanalSurveillance::envoyer(MessageSurveillance message)
{
    {
        std::lock_guard l(mutex_);
        if (ferme_)
            return;
        file_.push_back(std::move(message));
    }
    signal_.notify_one();
}

void CanalSurveillance::fermer()
{
    {
        std::lock_guard l(mutex_);
        ferme_ = true;
    }
    signal_.notify_all();
}

std::optional<MessageSurveillance> CanalSurveillance::recevoir(std::chrono::milliseconds attente, bool& ferme)
{
    std::unique_lock l(mutex_);
    signal_.wait_for(l, attente, [&] { return ferme_ || !file_.empty(); });
    ferme = false;
    if (!file_.empty()) {
        auto m = std::move(file_.front());
        file_.pop_front();
        return m;
    }
    ferme = ferme_;
    return std::nullopt;
}

// ---- inotify watcher ----

struct Surveillance::Interne {
    plateforme::InstanceInotify inotify;
    int arret = -1; // eventfd that wakes the delivery thread to end it
    std::chrono::milliseconds reessai{REESSAI_SURVEILLANCE};
    std::mutex mutex;
    std::map<int, fs::path> dossiers; // watch descriptor → folder
    std::vector<fs::path> racines;    // the library folders, walked again when events were lost
    std::set<fs::path> echecs;        // folders whose watch failed (limit reached, say): retried
    bool echecs_changes = false;      // the list the state shows is to be sent again
    std::string echec_instance;       // why there is no inotify instance
    plateforme::Fil fil;

    // The inotify instance; without one (the instance limit reached, say), every folder waits
    // in `echecs` and the instance is asked for again at each retry.
    bool ouvrir()
    {
        auto r = inotify.obtenir();
        if (!r)
            echec_instance = std::strerror(r.error());
        return r.has_value();
    }

    ~Interne()
    {
        if (arret >= 0)
            ::close(arret);
    }

    // One folder; the system's error text on failure. A folder that could not be watched for
    // any other reason than being gone is kept for a retry. Caller holds `mutex`.
    std::expected<void, std::string> ajouter(const fs::path& dossier)
    {
        if (inotify.descripteur() < 0) {
            echecs_changes |= echecs.insert(dossier).second;
            return std::unexpected(fmt::format("{} : {}", coquille::chemin_lisible(dossier), echec_instance));
        }
        int wd = ::inotify_add_watch(inotify.descripteur(), dossier.c_str(), MASQUE);
        if (wd < 0) {
            const int e = errno;
            if (e != ENOENT && e != ENOTDIR)
                echecs_changes |= echecs.insert(dossier).second;
            else
                echecs_changes |= echecs.erase(dossier) > 0;
            return std::unexpected(fmt::format("{} : {}", coquille::chemin_lisible(dossier), std::strerror(e)));
        }
        echecs_changes |= echecs.erase(dossier) > 0;
        dossiers[wd] = dossier;
        return {};
    }

    // The folder and its subfolders; the first failure below the folder itself is answered
    // apart so that the caller reports it once. Caller holds `mutex`.
    std::expected<void, std::string> ajouter_arbre(const fs::path& racine, std::optional<std::string>& erreur_dessous)
    {
        if (auto r = ajouter(racine); !r)
            return r;
        if (inotify.descripteur() < 0)
            return {};
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(racine, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code ec2;
            if (!it->is_directory(ec2) || it->is_symlink(ec2)) {
                if (it->is_symlink(ec2))
                    it.disable_recursion_pending();
                continue;
            }
            if (auto r = ajouter(it->path()); !r && !erreur_dessous)
                erreur_dessous = r.error();
        }
        return {};
    }

    // Watches again the folders that failed; true when one of them is watched now (changes
    // made there meanwhile were missed: the folders must be read again).
    bool reprendre(std::optional<std::string>& erreur_dessous)
    {
        std::lock_guard l(mutex);
        if (!ouvrir())
            return false;
        const auto avant = echecs;
        for (const auto& d : avant)
            if (echecs.contains(d))
                (void)ajouter_arbre(d, erreur_dessous);
        return std::ranges::any_of(avant, [&](const fs::path& d) { return !echecs.contains(d); });
    }

    // The failed folders, when that list changed since it was last sent.
    std::optional<std::vector<fs::path>> echecs_a_signaler()
    {
        std::lock_guard l(mutex);
        if (!echecs_changes)
            return std::nullopt;
        echecs_changes = false;
        return std::vector<fs::path>(echecs.begin(), echecs.end());
    }

    void livrer(CanalSurveillance& canal)
    {
        alignas(inotify_event) std::array<char, 64 * 1024> tampon{};
        auto prochain_essai = Horloge::now() + reessai;
        {
            std::lock_guard l(mutex);
            echecs_changes = true;
        }
        for (;;) {
            if (auto liste = echecs_a_signaler())
                canal.envoyer(DossiersNonSurveilles{std::move(*liste)});
            bool en_echec;
            {
                std::lock_guard l(mutex);
                en_echec = !echecs.empty();
            }
            int delai = -1;
            if (en_echec) {
                const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(prochain_essai - Horloge::now());
                delai = static_cast<int>(std::clamp<std::int64_t>(reste.count(), 0, 3600000));
            }
            const int fd_inotify = inotify.descripteur();
            // Without an instance yet, poll leaves the negative descriptor out.
            std::array<pollfd, 2> attente{{{fd_inotify, POLLIN, 0}, {arret, POLLIN, 0}}};
            const int pret = ::poll(attente.data(), attente.size(), delai);
            if (pret < 0) {
                if (errno == EINTR)
                    continue;
                canal.envoyer(ErreurSurveillance{fmt::format("attente impossible : {}", std::strerror(errno))});
                return;
            }
            if (attente[1].revents != 0)
                return;
            if (en_echec && Horloge::now() >= prochain_essai) {
                prochain_essai = Horloge::now() + reessai;
                std::optional<std::string> erreur_dessous;
                if (reprendre(erreur_dessous)) {
                    EvenementDossiers lot;
                    lot.relire = true;
                    canal.envoyer(std::move(lot));
                }
            }
            if (pret == 0 || attente[0].revents == 0)
                continue;
            ssize_t lu = ::read(fd_inotify, tampon.data(), tampon.size());
            if (lu < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                canal.envoyer(ErreurSurveillance{fmt::format("lecture impossible : {}", std::strerror(errno))});
                return;
            }
            EvenementDossiers lot;
            std::optional<std::string> erreur_dessous;
            for (ssize_t i = 0; i + static_cast<ssize_t>(sizeof(inotify_event)) <= lu;) {
                const auto* e = reinterpret_cast<const inotify_event*>(tampon.data() + i);
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    lot.relire = true;
                    continue;
                }
                fs::path dossier;
                {
                    std::lock_guard l(mutex);
                    auto it = dossiers.find(e->wd);
                    if (it == dossiers.end())
                        continue;
                    dossier = it->second;
                    if (e->mask & IN_IGNORED) {
                        dossiers.erase(it);
                        continue;
                    }
                }
                const bool est_dossier = (e->mask & IN_ISDIR) != 0;
                fs::path chemin = e->len > 0 ? dossier / std::string(e->name) : dossier;
                // A new subfolder is watched from now on, with what it already holds; one that
                // goes away is no longer retried.
                if (est_dossier && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
                    std::lock_guard l(mutex);
                    (void)ajouter_arbre(chemin, erreur_dessous);
                } else if (est_dossier && (e->mask & (IN_DELETE | IN_MOVED_FROM))) {
                    std::lock_guard l(mutex);
                    echecs_changes |= std::erase_if(echecs, [&](const fs::path& p) {
                                          auto r = p.lexically_relative(chemin);
                                          return !r.empty() && *r.begin() != "..";
                                      }) > 0;
                }
                CheminTouche t{std::move(chemin), est_dossier};
                if (std::find(lot.chemins.begin(), lot.chemins.end(), t) == lot.chemins.end())
                    lot.chemins.push_back(std::move(t));
            }
            // Lost events may have hidden new subfolders: every tree is walked again.
            if (lot.relire) {
                std::lock_guard l(mutex);
                const auto copie = racines;
                for (const auto& r : copie)
                    (void)ajouter_arbre(r, erreur_dessous);
            }
            if (erreur_dessous)
                canal.envoyer(ErreurSurveillance{*erreur_dessous});
            if (!lot.chemins.empty() || lot.relire)
                canal.envoyer(std::move(lot));
        }
    }
};

std::expected<std::shared_ptr<Surveillance>, std::string> Surveillance::creer(std::chrono::milliseconds reessai)
{
    auto s = std::shared_ptr<Surveillance>(new Surveillance());
    s->interne_ = std::make_unique<Interne>();
    s->interne_->reessai = reessai;
    s->canal_ = std::make_shared<CanalSurveillance>();
    // No instance is like folders that cannot be watched: kept, and tried again.
    (void)s->interne_->ouvrir();
    s->interne_->arret = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->interne_->arret < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    return s;
}

Surveillance::~Surveillance()
{
    if (interne_) {
        if (interne_->fil.joignable()) {
            std::uint64_t un = 1;
            if (::write(interne_->arret, &un, sizeof un) < 0) {
                // The descriptor is ours and counts far below its limit: this does not fail.
            }
            interne_->fil.joindre();
        }
    }
    if (canal_)
        canal_->fermer();
}

std::expected<void, std::string> Surveillance::surveiller(const fs::path& racine)
{
    std::optional<std::string> erreur_dessous;
    std::expected<void, std::string> r;
    {
        std::lock_guard l(interne_->mutex);
        r = interne_->ajouter_arbre(racine, erreur_dessous);
        // A folder that could not be watched is retried; once watched it is a tree like the others.
        interne_->racines.push_back(racine);
    }
    if (r && erreur_dessous)
        canal_->envoyer(ErreurSurveillance{*erreur_dessous});
    return r;
}

std::vector<fs::path> Surveillance::non_surveilles() const
{
    std::lock_guard l(interne_->mutex);
    return {interne_->echecs.begin(), interne_->echecs.end()};
}

std::expected<void, std::string> Surveillance::demarrer()
{
    auto canal = canal_;
    Interne* interne = interne_.get();
    auto fil = plateforme::Fil::lancer("mediatheque-livraison", [interne, canal] { interne->livrer(*canal); });
    if (!fil)
        return std::unexpected(fil.error());
    interne_->fil = std::move(*fil);
    return {};
}

// ---- settling thread ----

void fil_surveillance(std::shared_ptr<CanalSurveillance> canal, std::weak_ptr<ContexteMediatheque> contexte,
                      std::string nom_pc)
{
    struct EnAttente {
        std::optional<std::pair<std::uint64_t, std::uint64_t>> valeurs;
        Horloge::time_point instant;
    };
    std::map<fs::path, EnAttente> en_attente;
    std::optional<Horloge::time_point> dernier;

    for (;;) {
        bool ferme = false;
        auto message = canal->recevoir(ATTENTE_SURVEILLANCE, ferme);
        if (ferme)
            return;
        if (message) {
            if (auto* liste = std::get_if<DossiersNonSurveilles>(&*message)) {
                auto fort = contexte.lock();
                if (!fort)
                    return;
                auto etat = mediatheque_verrouiller(*fort);
                etat->non_surveilles = chemins_virtuels_de(etat->dossiers, liste->dossiers);
                continue;
            }
            if (auto* erreur = std::get_if<ErreurSurveillance>(&*message)) {
                journaliser(fmt::format("médiathèque : surveillance : {}", erreur->texte));
                dernier = Horloge::now();
            } else {
                auto& evenement = std::get<EvenementDossiers>(*message);
                bool garde = false;
                for (const auto& t : evenement.chemins) {
                    if (!chemin_compte(t.chemin, t.dossier))
                        continue;
                    garde = true;
                    std::error_code ec;
                    if (!t.dossier && extension_video(t.chemin) && fs::is_regular_file(t.chemin, ec))
                        en_attente[t.chemin] = EnAttente{coquille::date_modification_ms(t.chemin), Horloge::now()};
                }
                if (!garde && !evenement.relire)
                    continue;
                dernier = Horloge::now();
            }
        }

        const auto maintenant = Horloge::now();
        bool changement = false;
        for (auto it = en_attente.begin(); it != en_attente.end();) {
            auto valeurs = coquille::date_modification_ms(it->first);
            if (!valeurs) {
                it = en_attente.erase(it);
                changement = true;
                continue;
            }
            if (!it->second.valeurs || *it->second.valeurs != *valeurs) {
                it->second = EnAttente{valeurs, maintenant};
            } else if (maintenant - it->second.instant >= VIDEO_STABLE) {
                it = en_attente.erase(it);
                changement = true;
                continue;
            }
            ++it;
        }
        const bool passe = changement || (dernier && maintenant - *dernier >= CHANGEMENTS_CALMES);
        if (!passe)
            continue;

        auto fort = contexte.lock();
        if (!fort)
            return;
        fort->refaire.store(true);
        fil_travail_lancer(fort, nom_pc);
        fort.reset();
        dernier.reset();
    }
}

} // namespace zizuze::mediatheque
