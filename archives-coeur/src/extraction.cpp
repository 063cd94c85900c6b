#include "archives_coeur/extraction.hpp"
#include "archives_coeur/depart_ecriture.hpp"
#include "archives_coeur/journal_extraction.hpp"
#include "archives_coeur/lecture.hpp"
#include "archives_coeur/noms.hpp"
#include "archives_coeur/risques.hpp"

#include <cerrno>
#include <atomic>
#include <fcntl.h>
#include <fmt/format.h>
#include <set>
#include <unordered_set>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zizuze::archives {
namespace fs = std::filesystem;

PolitiqueConflit lire_conflit(const std::optional<std::string>& texte) {
    if (texte == "remplacer") return PolitiqueConflit::Remplacer;
    if (texte == "ignorer") return PolitiqueConflit::Ignorer;
    return PolitiqueConflit::Renommer;
}

namespace {

ErreurArchive erreur_systeme(int numero) { return erreur_archive_depuis_es(ErreurEs::systeme(numero)); }

// Failures of creating one entry's folder or file that say nothing of the others: a name too
// long for the file system, a file standing where a folder is needed.
bool erreur_de_l_entree(const ErreurArchive& e) {
    const Es* es = e.si<Es>();
    if (!es) return false;
    const int n = es->erreur.numero_systeme;
    return n == ENAMETOOLONG || n == ENOTDIR || n == EEXIST;
}

bool erreur_d_arret(const ErreurArchive& e) {
    return e.est<MotDePasseRequis>() || e.est<VolumeManquant>() || e.est<Annule>() || e.est<Plafond>() ||
           e.est<EspaceInsuffisant>();
}

// True when `p` lies in `racine` (component by component); both canonical.
bool sous(const fs::path& p, const fs::path& racine) {
    auto i = p.begin();
    for (auto j = racine.begin(); j != racine.end(); ++j, ++i) {
        if (j->empty()) continue;  // trailing separator
        if (i == p.end() || *i != *j) return false;
    }
    return true;
}

struct Sortie {
    fs::path temporaire, final_, relatif;
    std::uint64_t ecrits = 0, attendu = 0, ordre = 0;
    int fd = -1;
    bool remplacer = false;
    // Written without a name (O_TMPFILE): a kill leaves nothing of it, and it takes its final
    // name once whole by a link that never replaces. Else under a hidden temporary name.
    bool anonyme = false;
    std::optional<dev_t> appareil;  // that of its folder, when the folder is open
};

// File systems that make no file without a name: each file there gets a hidden temporary name.
bool sans_nom_refuse(int numero) { return numero == EOPNOTSUPP || numero == EISDIR || numero == EINVAL; }

// A file without a name, in the folder `dossier` (open, or -1: then by its path).
int creer_sans_nom(int dossier, const fs::path& final_) {
    if (dossier >= 0) return ::openat(dossier, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    return ::open(final_.parent_path().c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
}

// The path the open file without a name is reached by, for those that need one.
std::string chemin_du_descripteur(int fd) { return fmt::format("/proc/self/fd/{}", fd); }

// Gives the file without a name `fd` the name `nom` in `dossier`; EEXIST when something has
// it. Linking a descriptor directly needs a privilege most users lack: its path in /proc then.
int lier(int fd, int dossier, const char* nom) {
    static std::atomic<bool> par_proc{false};
    if (!par_proc.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dossier, nom, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return errno;
        par_proc.store(true, std::memory_order_relaxed);
    }
    if (::linkat(AT_FDCWD, chemin_du_descripteur(fd).c_str(), dossier, nom, AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// The folder the last entries went to, kept open while the entries of the same folder follow:
// their names are then looked up, created and renamed relative to it instead of walking the
// whole path for each call.
class DossierOuvert {
public:
    DossierOuvert() = default;
    DossierOuvert(const DossierOuvert&) = delete;
    DossierOuvert& operator=(const DossierOuvert&) = delete;
    ~DossierOuvert() { fermer(); }

    // The descriptor of `dossier` (-1 when it cannot be opened: the caller then uses the whole
    // path, as it would without this cache).
    int ouvrir(std::string_view dossier) {
        if (fd_ >= 0 && chemin_ == dossier) return fd_;
        fermer();
        chemin_.assign(dossier);
        fd_ = ::open(chemin_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st{};
        if (fd_ >= 0 && ::fstat(fd_, &st) != 0) fermer();
        if (fd_ < 0) {
            chemin_.clear();
            return -1;
        }
        appareil_ = st.st_dev;
        return fd_;
    }
    dev_t appareil() const { return appareil_; }

    void fermer() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        chemin_.clear();
    }

private:
    int fd_ = -1;
    std::string chemin_;
    dev_t appareil_ = 0;
};

// The folder part of a path whose names are joined by single '/' (what parent_path() gives
// for it), without building a path for each file.
std::string_view dossier_de(const std::string& p) {
    const auto barre = p.rfind('/');
    if (barre == std::string::npos) return {};
    return std::string_view(p).substr(0, barre == 0 ? 1 : barre);
}

// The name to give a call made relative to `dossier`: the last component, or the whole path
// when no folder is open. Cut from the text, without a path for the name.
std::string nom_relatif(const fs::path& p, int dossier) {
    if (dossier < 0) return p.native();
    const auto barre = p.native().rfind('/');
    return barre == std::string::npos ? p.native() : p.native().substr(barre + 1);
}
int repere(int dossier) { return dossier >= 0 ? dossier : AT_FDCWD; }

// A file is started on its way to the disk as soon as it is whole (beside the extraction,
// see DepartEcriture), so that the one flush at the end finds little left; a large one at
// once even when the helper thread is busy.
constexpr std::uint64_t ecriture_anticipee_min = 1ULL << 20;
// Bytes (each write and each new file counted as at least one block) between two looks at the
// free space while writing.
constexpr std::uint64_t pas_espace = 1ULL << 20;
constexpr std::uint64_t bloc_min = 4096;

struct Espace {
    std::uint64_t libre = 0, volume = 0;
};

// The room left to the user on the volume of `fd`; none when the volume tells nothing.
std::optional<Espace> espace_du_volume(int fd) {
    struct statvfs sv{};
    if (::fstatvfs(fd, &sv) != 0 || sv.f_blocks == 0) return std::nullopt;
    return Espace{static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize,
                  static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize};
}

// What writing keeps free on a volume: 16 MiB, or a twentieth of a small volume. Well under
// the margin of the check made before the first write, so that an extraction that passed it
// stops only when something else fills the disk meanwhile.
std::uint64_t reserve_du_volume(std::uint64_t volume) {
    return std::min<std::uint64_t>(16777216, volume / 20);
}

bool manque_de_place(int numero) { return numero == ENOSPC || numero == EDQUOT; }

class RecepteurDisque final : public RecepteurEntrees {
public:
    // `tailles_sures`: the declared sizes are the real ones. The size a single gzip stream
    // declares is that of its last member, modulo 4 GiB: no bound to hold the data to.
    // `necessaire`: what the archive declares it needs (0 when unknown); `libre`: the free
    // space found before the first write.
    RecepteurDisque(const OptionsExtraction& options, fs::path canonique, std::uint64_t taille_archive,
                    bool tailles_sures, ControleTache& controle, JournalExtraction* journal,
                    std::uint64_t necessaire, std::optional<std::uint64_t> libre)
        : options_(options), canonique_(std::move(canonique)), taille_archive_(taille_archive),
          tailles_sures_(tailles_sures), controle_(controle), journal_(journal), necessaire_(necessaire),
          libre_depart_(libre) {}

    ~RecepteurDisque() override { abandonner(); }

    // Closes and removes a file left half-written.
    void abandonner() {
        if (sortie_) {
            ::close(sortie_->fd);
            sortie_->fd = -1;
            retirer_temporaire(*sortie_);
            sortie_.reset();
        }
    }

    RapportExtraction rapport;

    std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive& e) override {
        if (e.index >= traites_.size()) traites_.resize(std::max<std::uint64_t>(e.index + 1, traites_.size() * 2));
        if (traites_[e.index]) return false;
        traites_[e.index] = true;
        auto r = commencer(e);
        // An entry handled without a file to write (folder, blocked, skipped) is done too.
        if (r && !*r) controle_.entrees_faites.fetch_add(1, std::memory_order_relaxed);
        return r;
    }

    std::expected<bool, ErreurArchive> commencer(const EntreeArchive& e) {
        const std::uint64_t ordre = ordre_++;
        // The archive's root entry ("./" of most tarballs) is the destination: nothing to do.
        if (est_racine(e.chemin, e.dossier)) return false;
        if (e.piege) {
            rapport.bloques.emplace_back(e.chemin, std::string(texte_piege(*e.piege)));
            return false;
        }
        if (options_.bloquer_executables && e.executable) {
            rapport.bloques.emplace_back(e.chemin, "executable");
            return false;
        }
        std::string nom = e.chemin;
        std::replace(nom.begin(), nom.end(), '\\', '/');
        if (options_.base) {
            std::string_view b = *options_.base;
            while (!b.empty() && b.front() == '/') b.remove_prefix(1);
            while (!b.empty() && b.back() == '/') b.remove_suffix(1);
            if (!b.empty() && nom.size() > b.size() && nom.starts_with(b) && nom[b.size()] == '/')
                nom.erase(0, b.size() + 1);
        }
        auto sur = chemin_sur(nom, e.lien);
        if (!sur) {
            rapport.bloques.emplace_back(e.chemin, std::string(texte_piege(sur.error())));
            return false;
        }
        const fs::path relatif(*sur);
        const fs::path cible = options_.destination / relatif;
        if (e.dossier) {
            if (auto r = creer_dossier_sur(relatif); !r) return echec_entree(e, r.error());
            noter_premier(relatif, ordre);
            ++rapport.dossiers;
            return false;
        }
        if (const std::string_view parent = dossier_de(relatif.native());
            !parent.empty() && !verifies_.contains(std::string(parent)))
            if (auto r = creer_dossier_sur(relatif.parent_path()); !r) return echec_entree(e, r.error());
        if (auto r = compter_espace(bloc_min); !r) return std::unexpected(r.error());
        const int dossier = dossier_.ouvrir(dossier_de(cible.native()));
        auto s = choisir_sortie(e, cible, dossier);
        if (!s) return false;
        s->relatif = relatif;
        s->ordre = ordre;
        if (dossier >= 0) s->appareil = dossier_.appareil();
        // A file that replaces another is renamed over it: it needs a name of its own first.
        if (!s->remplacer && !(s->appareil && sans_nom_.contains(*s->appareil))) {
            const int fd = creer_sans_nom(dossier, s->final_);
            if (fd >= 0) {
                s->fd = fd;
                s->anonyme = true;
                sortie_ = std::move(*s);
                return true;
            }
            if (manque_de_place(errno)) return std::unexpected(plus_de_place(0));
            if (sans_nom_refuse(errno) && s->appareil) sans_nom_.insert(*s->appareil);
        }
        // A name already taken (an entry extracted earlier, a file of the user's, a link) is
        // left alone: the next numbered temporary name is used.
        SuiviNomsTemporaires suivi;
        if (journal_) {
            suivi.avant = [this](const fs::path& p) { journal_->noter_temporaire(p); };
            suivi.manque = [this](const fs::path& p) { journal_->oublier(p); };
        }
        auto t = creer_temporaire_sortie(s->final_, O_WRONLY, suivi, dossier);
        if (!t) {
            if (manque_de_place(t.error().numero_systeme)) return std::unexpected(plus_de_place(0));
            return echec_entree(e, erreur_archive_depuis_es(t.error()));
        }
        s->fd = t->fd;
        s->temporaire = std::move(t->chemin);
        sortie_ = std::move(*s);
        return true;
    }

    // A failure that belongs to the entry is reported and the walk goes on; others stop it.
    std::expected<bool, ErreurArchive> echec_entree(const EntreeArchive& e, ErreurArchive erreur) {
        if (!erreur_de_l_entree(erreur)) return std::unexpected(std::move(erreur));
        rapport.erreurs.emplace_back(e.chemin, std::string(erreur.code()));
        return false;
    }

    // The final and temporary paths of a file entry, or nothing when it is skipped.
    std::optional<Sortie> choisir_sortie(const EntreeArchive& e, const fs::path& cible, int dossier) {
        Sortie s;
        s.attendu = tailles_sures_ ? e.taille : 0;
        if (options_.conflit == PolitiqueConflit::Renommer && !options_.reprise) {
            // Whatever has the name keeps it: the rename never replaces and takes the next free
            // name instead (deplacer), as this look-up would have. Not asked for each file.
            s.final_ = cible;
            return s;
        }
        struct stat st{};
        if (::fstatat(repere(dossier), nom_relatif(cible, dossier).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            s.final_ = cible;
        } else if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
            s.final_ = chemin_libre(cible.parent_path(), cible.filename().string(), false);
        } else {
            if (options_.reprise && e.taille != 0 && static_cast<std::uint64_t>(st.st_size) == e.taille) {
                ++rapport.sautes;
                return std::nullopt;
            }
            switch (options_.conflit) {
            case PolitiqueConflit::Ignorer: ++rapport.sautes; return std::nullopt;
            case PolitiqueConflit::Remplacer: s.final_ = cible; s.remplacer = true; break;
            case PolitiqueConflit::Renommer:
                s.final_ = chemin_libre(cible.parent_path(), cible.filename().string(), false);
                break;
            }
        }
        return s;
    }

    Resultat ecrire_donnees(std::span<const std::uint8_t> octets) override {
        if (!sortie_) return {};
        sortie_->ecrits += octets.size();
        if (sortie_->attendu != 0 && sortie_->ecrits > sortie_->attendu) return std::unexpected(TailleMentie{});
        total_ += octets.size();
        if (!options_.accord_bombe) {
            std::uint64_t taille = taille_archive_ == 0 ? 1 : taille_archive_;
            if (total_ >= options_.plafond_octets ||
                (total_ >= options_.seuil_taux && total_ / taille >= options_.taux_max))
                return std::unexpected(Plafond{fmt::format("{} octets décompressés", total_)});
        }
        if (auto r = compter_espace(std::max<std::uint64_t>(octets.size(), bloc_min)); !r) return r;
        const std::uint8_t* p = octets.data();
        std::size_t reste = octets.size();
        while (reste > 0) {
            ssize_t n = ::write(sortie_->fd, p, reste);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (manque_de_place(errno)) return std::unexpected(plus_de_place(0));
                return std::unexpected(erreur_systeme(errno));
            }
            p += n;
            reste -= static_cast<std::size_t>(n);
        }
        return {};
    }

    // A complete file takes its final name at once, as other tools leave theirs: its time and
    // mark set while it has none (or a hidden one). A kill then leaves at most the file being
    // written, hidden; the data reaches the disk with the one flush after the extraction
    // (vidage), not file by file.
    Resultat finir_entree(const EntreeArchive& e, const Resultat& issue) override {
        std::optional<Sortie> s = std::move(sortie_);
        sortie_.reset();
        if (!s) return classer(e, issue);
        Resultat r = issue;
        if (r) {
            if (e.date && *e.date >= 0) {
                struct timespec temps[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*e.date), 0}};
                (void)::futimens(s->fd, temps);
            }
            if (!s->appareil) {
                struct stat st{};
                if (::fstat(s->fd, &st) == 0) s->appareil = st.st_dev;
            }
            if (!s->anonyme && s->ecrits > 0 && s->appareil) (void)depart_->confier(s->fd, *s->appareil, grand(*s), false);
        }
        // A file without a name is linked while still open; a named one is closed first.
        if (!s->anonyme) r = fermer(*s, r);
        if (!r) {
            if (s->fd >= 0) ::close(s->fd);
            s->fd = -1;
            retirer_temporaire(*s);
            return classer(e, r);
        }
        if (options_.apres_extraction)
            options_.apres_extraction(s->anonyme ? fs::path(chemin_du_descripteur(s->fd)) : s->temporaire);
        // A file replacing the user's keeps its hidden name until its data is on the disk.
        const bool differe = differer_ && s->remplacer && !s->anonyme;
        if (differe) remplacements_.push_back({s->temporaire, s->final_, s->ecrits});
        auto d = differe ? Resultat{} : deplacer(*s, dossier_.ouvrir(dossier_de(s->final_.native())));
        if (d && s->anonyme) {
            // The thread beside takes the descriptor, starts the writeback and closes it (where
            // files have no name before their link, the file system tells write failures at the
            // flush, not at the close), else it is closed here.
            if (s->ecrits > 0 && s->appareil && depart_->confier(s->fd, *s->appareil, grand(*s), true, &s->final_)) {
                s->fd = -1;
            } else {
                d = fermer(*s, d);
                // Published, then its writing failed: the name goes with it.
                if (!d) {
                    ::unlink(s->final_.c_str());
                    if (journal_) journal_->oublier(s->final_);
                }
            }
        }
        if (!d) {
            if (s->fd >= 0) ::close(s->fd);
            s->fd = -1;
            retirer_temporaire(*s);
            rapport.erreurs.emplace_back(e.chemin, std::string(d.error().code()));
            return {};
        }
        if (s->appareil && volumes_.emplace(*s->appareil).second)
            rapport.vidage.volumes.emplace_back(*s->appareil, s->final_.parent_path());
        noter_premier(s->relatif, s->ordre);
        ++rapport.extraits;
        rapport.octets += s->ecrits;
        if (e.executable) rapport.executables.push_back(e.chemin);
        if (!s->remplacer) publies_.push_back(std::move(s->final_));
        return {};
    }

    // A temporary file given up: removed, and void in the record so that the next start
    // neither counts it as kept nor touches a file that later takes the name. One without a
    // name went with its descriptor.
    void retirer_temporaire(const Sortie& s) {
        if (s.anonyme) return;
        ::unlink(s.temporaire.c_str());
        if (journal_) journal_->oublier(s.temporaire);
    }

    // Closes the file; a failure to write what it held fails `r`.
    Resultat fermer(Sortie& s, Resultat r) {
        const int fd = s.fd;
        s.fd = -1;
        if (::close(fd) != 0 && r && errno != EINTR)
            r = std::unexpected(manque_de_place(errno) ? plus_de_place(0) : erreur_systeme(errno));
        return r;
    }

    static bool grand(const Sortie& s) { return s.ecrits >= ecriture_anticipee_min; }

    // The extraction is over: its files' flush goes with the report.
    void remettre_vidage() {
        rapport.vidage.fichiers = depart_;
        rapport.vidage.remplacements = std::move(remplacements_);
        remplacements_.clear();
    }

    // Leaves the disk as it was before a refusal for want of room: the files this extraction
    // brought in are removed (files it replaced are kept: the old content is gone already).
    void retirer_publies() {
        for (const auto& p : publies_) ::unlink(p.c_str());
        publies_.clear();
        for (const auto& r : remplacements_) {
            ::unlink(r.temporaire.c_str());
            if (journal_) journal_->oublier(r.temporaire);
        }
        remplacements_.clear();
        rapport.extraits = 0;
        rapport.octets = 0;
        rapport.executables.clear();
        rapport.premier.reset();
    }

    // The folders this extraction made that are left empty, deepest first.
    void retirer_dossiers_vides() {
        for (auto it = crees_.rbegin(); it != crees_.rend(); ++it) ::rmdir(it->c_str());
    }

private:
    // Counts `n` bytes towards the next look at the free space; stops before the volume's
    // last reserve goes.
    Resultat compter_espace(std::uint64_t n) {
        depuis_controle_ += n;
        if (depuis_controle_ < pas_espace && !premier_controle_) return {};
        premier_controle_ = false;
        depuis_controle_ = 0;
        int fd = sortie_ ? sortie_->fd : ::open(canonique_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return {};
        auto espace = espace_du_volume(fd);
        if (!sortie_) ::close(fd);
        if (!espace) return {};
        if (const std::uint64_t reserve = reserve_du_volume(espace->volume) + pas_espace; espace->libre < reserve)
            return std::unexpected(plus_de_place(espace->libre, reserve));
        return {};
    }

    // The refusal for want of room: what the archive needs (what it declares, or at least
    // what was written so far) and the room there was before the first write.
    ErreurArchive plus_de_place(std::uint64_t libre_maintenant, std::uint64_t reserve = 0) const {
        return EspaceInsuffisant{std::max(necessaire_, total_), libre_depart_.value_or(libre_maintenant), reserve};
    }

    Resultat classer(const EntreeArchive& e, const Resultat& issue) {
        if (issue) return {};
        if (erreur_d_arret(issue.error())) return issue;
        rapport.erreurs.emplace_back(e.chemin, std::string(issue.error().code()));
        return {};
    }

    // The new file takes its final name in one step; nothing is removed before it is in place.
    // `dossier`: the open folder of both names, or -1.
    Resultat deplacer(Sortie& s, int dossier) {
        const int d = repere(dossier);
        if (s.anonyme) {
            for (int essai = 0; essai < 4; ++essai) {
                const std::string final_ = nom_relatif(s.final_, dossier);
                // Noted first: a kill just after the link still counts the file as kept.
                if (journal_) journal_->noter_publie(s.final_, s.ecrits);
                const int e = lier(s.fd, d, final_.c_str());
                if (e == 0) return {};
                if (journal_) journal_->oublier(s.final_);
                if (e != EEXIST) return std::unexpected(erreur_systeme(e));
                // Something has the name: the next free one.
                s.final_ = chemin_libre(s.final_.parent_path(), s.final_.filename().string(), false);
            }
            return std::unexpected(erreur_systeme(EEXIST));
        }
        const std::string temporaire = nom_relatif(s.temporaire, dossier);
        // Noted before each rename: the next start tells it kept by what it finds.
        auto noter = [&] {
            if (journal_) journal_->noter_acheve(s.temporaire, s.final_, s.ecrits, s.remplacer);
        };
        if (s.remplacer) {
            noter();
            if (::renameat(d, temporaire.c_str(), d, nom_relatif(s.final_, dossier).c_str()) != 0)
                return std::unexpected(erreur_systeme(errno));
            return {};
        }
        for (int essai = 0; essai < 4; ++essai) {
            const std::string final_ = nom_relatif(s.final_, dossier);
            noter();
            if (::renameat2(d, temporaire.c_str(), d, final_.c_str(), RENAME_NOREPLACE) == 0) return {};
            if (errno == EINVAL || errno == ENOSYS) {
                // A file system without the flag: a look-up just before the rename keeps what
                // has the name.
                struct stat st{};
                if (::fstatat(d, final_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    s.final_ = chemin_libre(s.final_.parent_path(), s.final_.filename().string(), false);
                    continue;
                }
                if (::renameat(d, temporaire.c_str(), d, final_.c_str()) != 0)
                    return std::unexpected(erreur_systeme(errno));
                return {};
            }
            if (errno != EEXIST) return std::unexpected(erreur_systeme(errno));
            // Something took the name meanwhile: the next free one.
            s.final_ = chemin_libre(s.final_.parent_path(), s.final_.filename().string(), false);
        }
        return std::unexpected(erreur_systeme(EEXIST));
    }

    // A file counts once it has its final name, a folder once made: the earliest entry in the
    // archive's order among them, whatever order the groups were published in.
    void noter_premier(const fs::path& relatif, std::uint64_t ordre) {
        if (relatif.empty() || (rapport.premier && ordre_premier_ < ordre)) return;
        rapport.premier = options_.destination / *relatif.begin();
        ordre_premier_ = ordre;
    }

    // Creates the folders of `relatif` under the destination one component at a time; an
    // existing link must lead inside the destination before anything is created beyond it.
    Resultat creer_dossier_sur(const fs::path& relatif) {
        if (relatif.empty() || verifies_.contains(relatif.native())) return {};
        fs::path courant = options_.destination, partiel;
        for (const auto& composant : relatif) {
            courant /= composant;
            partiel /= composant;
            if (verifies_.contains(partiel.native())) continue;
            struct stat st{};
            if (::lstat(courant.c_str(), &st) != 0) {
                if (errno != ENOENT) return std::unexpected(erreur_systeme(errno));
                if (journal_) journal_->noter_dossier(courant);
                if (::mkdir(courant.c_str(), 0777) == 0) {
                    crees_.push_back(courant);
                } else {
                    const int e = errno;
                    if (journal_) journal_->oublier(courant);
                    if (manque_de_place(e)) return std::unexpected(plus_de_place(0));
                    if (e != EEXIST) return std::unexpected(erreur_systeme(e));
                }
                if (::lstat(courant.c_str(), &st) != 0) return std::unexpected(erreur_systeme(errno));
            }
            if (S_ISLNK(st.st_mode)) {
                std::error_code ec;
                fs::path reel = fs::canonical(courant, ec);
                if (ec || !sous(reel, canonique_)) return std::unexpected(hors_destination());
                if (!fs::is_directory(reel, ec)) return std::unexpected(erreur_systeme(ENOTDIR));
            } else if (!S_ISDIR(st.st_mode)) {
                return std::unexpected(erreur_systeme(EEXIST));
            }
            verifies_.insert(partiel.native());
        }
        std::error_code ec;
        fs::path reel = fs::canonical(courant, ec);
        if (ec || !sous(reel, canonique_)) return std::unexpected(hors_destination());
        return {};
    }

    static ErreurArchive hors_destination() { return Corrompue{"dossier hors de la destination (lien du disque)"}; }

    const OptionsExtraction& options_;
    fs::path canonique_;
    std::uint64_t taille_archive_;
    bool tailles_sures_;
    ControleTache& controle_;
    JournalExtraction* journal_;
    std::uint64_t necessaire_;
    std::optional<std::uint64_t> libre_depart_;
    std::uint64_t depuis_controle_ = 0;
    bool premier_controle_ = true;
    std::vector<fs::path> crees_;    // folders made, parents first
    std::vector<fs::path> publies_;  // new files given their final name
    std::uint64_t ordre_ = 0, ordre_premier_ = 0;  // entries in the order they came
    std::uint64_t total_ = 0;
    std::vector<bool> traites_;  // by index: an entry offered again is not written twice
    // Paths kept as their bytes: these sets are asked for every entry, and comparing paths
    // component by component dominated extracting many small files.
    std::unordered_set<std::string> verifies_;
    std::optional<Sortie> sortie_;
    DossierOuvert dossier_;
    std::set<dev_t> volumes_;  // file systems written to, each named once in the report
    std::set<dev_t> sans_nom_;  // file systems that make no file without a name
    const bool differer_ = options_.vidage != nullptr;
    std::vector<Remplacement> remplacements_;  // complete, hidden until the flush
    std::shared_ptr<DepartEcriture> depart_ = std::make_shared<DepartEcriture>();
};

// The whole file system of `dossier` flushed; the error it gave back, 0 when none.
int vider_volume(const fs::path& dossier) {
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int e = 0;
    if (::syncfs(fd) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT)) e = errno;
    ::close(fd);
    return e;
}

// Free space available to the user on the volume of the nearest existing ancestor.
std::optional<std::uint64_t> espace_libre(fs::path p) {
    std::error_code ec;
    while (!p.empty() && !fs::exists(p, ec)) {
        fs::path parent = p.parent_path();
        if (parent == p) break;
        p = parent;
    }
    if (p.empty()) p = ".";
    struct statvfs sv{};
    if (::statvfs(p.c_str(), &sv) != 0) return std::nullopt;
    // A volume that reports no size at all (ramfs, some network and FUSE file systems)
    // tells nothing about its room: writing will say.
    if (sv.f_blocks == 0) return std::nullopt;
    return static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
}

} // namespace

int vider(Vidage& vidage) {
    // What its files' flush did not make last (all of a stopped extraction) is flushed whole.
    std::set<dev_t> couverts;
    int erreur = 0;
    if (vidage.fichiers) {
        couverts = vidage.fichiers->terminer();
        erreur = vidage.fichiers->erreur();
    }
    for (const auto& [appareil, dossier] : vidage.volumes) {
        if (couverts.contains(appareil)) continue;
        if (const int e = vider_volume(dossier); e != 0 && erreur == 0) erreur = e;
    }
    vidage.fichiers.reset();
    // The replacements take their names only over data that lasts; else the user's files stay.
    std::set<fs::path> dossiers;
    for (const auto& r : vidage.remplacements) {
        bool fait = false;
        if (erreur == 0) {
            if (vidage.journal) vidage.journal->noter_acheve(r.temporaire, r.final_, r.taille, true);
            fait = ::rename(r.temporaire.c_str(), r.final_.c_str()) == 0;
        }
        if (fait) {
            dossiers.insert(r.final_.parent_path());
            continue;
        }
        ::unlink(r.temporaire.c_str());
        if (vidage.journal) vidage.journal->oublier(r.temporaire);
    }
    // The renames last in turn: each folder's own flush, rather than a whole file system's.
    for (const auto& d : dossiers) {
        const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::fsync(fd) != 0 && (errno == EIO || errno == ENOSPC) && erreur == 0) erreur = errno;
        ::close(fd);
    }
    vidage.remplacements.clear();
    vidage.journal.reset();
    return erreur;
}

std::expected<RapportExtraction, ErreurArchive>
extraire_selection(const ListeArchive& liste, const Selection& selection, const OptionsExtraction& options,
                   ControleTache& controle) {
    std::uint64_t total = 0, nombre = 0;
    for (const auto& e : liste.entrees) {
        if (!est_selectionne(selection, e.index)) continue;
        ++nombre;
        if (!e.dossier) total = total + e.taille < total ? UINT64_MAX : total + e.taille;
    }
    controle.octets_total.store(total);
    controle.entrees_total.store(nombre);

    // A tar read in one pass has no listing: what its stream declares stands in for the total
    // needed (its reader sets the progress's own total).
    std::uint64_t necessaire = total;
    if (liste.liste_differee && !selection) necessaire = std::max(necessaire, liste.taille_declaree.value_or(0));
    const auto libre = espace_libre(options.destination);
    if (necessaire != 0 && libre) {
        // What is kept free besides the archive: a hundredth of it and 50 MiB.
        const std::uint64_t reserve = necessaire / 100 + 52428800;
        unsigned __int128 besoin = static_cast<unsigned __int128>(necessaire) + reserve;
        if (besoin > *libre) return std::unexpected(EspaceInsuffisant{necessaire, *libre, reserve});
    }

    std::shared_ptr<JournalExtraction> journal;
    if (options.journal) journal = JournalExtraction::ouvrir(*options.journal, liste.chemin, options.destination);
    // The folders of the destination's path that this extraction makes, parents first.
    std::vector<fs::path> faits;
    std::error_code ec;
    for (fs::path p = options.destination; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        faits.insert(faits.begin(), p);
        if (p.parent_path() == p) break;
    }
    if (journal)
        for (const auto& f : faits) journal->noter_dossier(f);
    fs::create_directories(options.destination, ec);
    if (ec) return std::unexpected(erreur_systeme(ec.value()));
    fs::path canonique = fs::canonical(options.destination, ec);
    if (ec) return std::unexpected(Corrompue{"destination"});
    auto retirer_destination_vide = [&] {
        for (auto it = faits.rbegin(); it != faits.rend(); ++it)
            if (::rmdir(it->c_str()) != 0) break;
    };

    RecepteurDisque recepteur(options, canonique, liste.taille, liste.format != FormatArchive::Gz, controle,
                              journal.get(), necessaire, libre);
    Resultat r = extraire_entrees(liste, selection, recepteur, controle);
    recepteur.abandonner();
    // The caller's flush takes the files, the replacements and the record, whatever the outcome.
    auto confier_vidage = [&] {
        recepteur.remettre_vidage();
        // Folders alone (no file to stand for them): their file system is flushed whole.
        if (recepteur.rapport.vidage.volumes.empty() && recepteur.rapport.dossiers > 0)
            recepteur.rapport.vidage.volumes.emplace_back(0, canonique);
        if (!options.vidage) return;
        *options.vidage = std::move(recepteur.rapport.vidage);
        recepteur.rapport.vidage = Vidage{};
        options.vidage->journal = journal;
    };
    if (!r) {
        // Files already complete keep their place, whatever stopped the walk, but for want
        // of room.
        if (r.error().est<EspaceInsuffisant>()) recepteur.retirer_publies();
        recepteur.retirer_dossiers_vides();
        retirer_destination_vide();
        if (journal && r.error().est<Annule>() && controle.coupe.load()) journal->garder();
        confier_vidage();
        return std::unexpected(r.error());
    }
    if (recepteur.rapport.extraits == 0 && !recepteur.rapport.erreurs.empty()) {
        // Every file failed (a wrong password, most often): the folders made for them are no
        // result, and go as those of a failed extraction do.
        recepteur.retirer_dossiers_vides();
        recepteur.rapport.dossiers = 0;
        recepteur.rapport.premier.reset();
    }
    retirer_destination_vide();
    confier_vidage();
    // The last view of the task agrees with the report: every entry was handled one way or
    // another, and a tar read in one pass learns its totals only now.
    const std::uint64_t faites = std::max(controle.entrees_faites.load(), controle.entrees_total.load());
    controle.entrees_total.store(faites);
    controle.entrees_faites.store(faites);
    // What a one-pass stream declared was an estimate (a gzip trailer's size, the tar's end
    // left unread): the bytes read are the total now.
    if (liste.liste_differee) controle.octets_total.store(controle.octets_faits.load());
    else controle.octets_total.store(std::max(controle.octets_total.load(), controle.octets_faits.load()));
    return std::move(recepteur.rapport);
}

} // namespace zizuze::archives
