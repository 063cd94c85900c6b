#include "mon_pc/envois/envois.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/lecture.hpp"
#include "mon_pc/envois/sauvegarde.hpp"
#include "mon_pc/hasard.hpp"
#include "mon_pc/stockage/journal.hpp"
#include "mon_pc/telephone/sessions.hpp"

namespace zizuze::mon_pc {

namespace {

using json = nlohmann::json;
using S = ErreurMonPc::Sorte;

std::unexpected<ErreurMonPc> disque(int numero)
{
    return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(numero)));
}

// A link where a file or folder should be is the guard's refusal, not a disk failure.
std::unexpected<ErreurMonPc> refus_ouverture(int numero)
{
    if (numero == ELOOP || numero == ENOTDIR || numero == EXDEV)
        return echec(S::interdit);
    return disque(numero);
}

std::uint64_t somme_bornee(std::uint64_t a, std::uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

bool nom_partiel(std::string_view n)
{
    return n.size() > 11 && n.front() == '.' && n.ends_with(".zizuze-part");
}

// Stale partial files of other uploads, at most BALAYAGE_ENTREES_MAX entries looked at;
// every failure is ignored.
void balayer_partiels(int dossier, const std::string& garde)
{
    const int fd = ::openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    const auto maintenant = static_cast<std::int64_t>(std::time(nullptr));
    std::size_t vues = 0;
    std::vector<std::string> perimes;
    dossiers_gardes::lire_dossier(fd, [&](int dfd, const char* nom) {
        if (++vues > BALAYAGE_ENTREES_MAX)
            return false;
        if (!nom_partiel(nom) || garde == nom)
            return true;
        struct stat st {};
        if (::fstatat(dfd, nom, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            maintenant - st.st_mtim.tv_sec > PARTIEL_PERIME_S)
            perimes.emplace_back(nom);
        return true;
    });
    for (const auto& n : perimes)
        ::unlinkat(dossier, n.c_str(), 0);
}

// The key of a resumable upload: its ASCII letters and digits, at most 64; a random one when
// fewer than 8 remain (that upload cannot resume).
std::optional<std::string> cle_envoi(std::string_view texte)
{
    std::string cle;
    for (char c : texte) {
        if (cle.size() >= 64)
            break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            cle += c;
    }
    if (cle.size() >= 8)
        return cle;
    return hasard_hex(12);
}

// The bytes the other uploads of the same volume still have to write.
std::uint64_t reserve_ailleurs(MonPc& m, dev_t volume, const fs::path& partiel)
{
    std::vector<std::pair<fs::path, std::uint64_t>> autres;
    {
        auto g = m.envois.verrouiller();
        if (!g.empoisonne())
            for (const auto& [up, e] : *g)
                if (e.volume == volume && e.temporaire != partiel)
                    autres.emplace_back(e.temporaire, e.taille);
    }
    std::uint64_t total = 0;
    for (const auto& [chemin, taille] : autres) {
        struct stat st {};
        std::uint64_t deja = 0;
        if (::lstat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            deja = static_cast<std::uint64_t>(st.st_size);
        if (taille > deja)
            total = somme_bornee(total, taille - deja);
    }
    return total;
}

// The destination still receives: its folder is still shared for receiving, or the desktop
// drop switch is still on.
ResultatMonPc<void> verifier_origine(MonPc& m, const EnvoiEnCours& e)
{
    switch (e.origine) {
    case OrigineEnvoi::partage: {
        const Config c = instantane_config(m);
        for (const auto& d : c.dossiers)
            if (d.id == e.dossier)
                return d.droit == DroitDossier::recevoir && dossiers_gardes::chemin_dans(e.racine, d.chemin)
                           ? ResultatMonPc<void>{}
                           : echec(S::droit);
        return echec(S::droit);
    }
    case OrigineEnvoi::bureau: {
        auto g = m.pem.verrouiller();
        if (g.empoisonne() || !*g)
            return echec(S::droit);
        return {};
    }
    case OrigineEnvoi::images: return {};
    }
    return echec(S::droit);
}

// The partial file opened beneath its folder, never through a link, proven a regular file
// inside the destination.
ResultatMonPc<std::pair<dossiers_gardes::Fd, struct stat>> ouvrir_partiel(MonPc& m, const EnvoiEnCours& e, int drapeaux,
                                                                          dossiers_gardes::Fd& dossier)
{
    auto d = ouvrir_destination(e.destination, e.racine, m.interdits);
    if (!d)
        return std::unexpected(d.error());
    dossier = std::move(*d);
    dossiers_gardes::Fd f(::openat(dossier.get(), e.temporaire.filename().c_str(),
                                   drapeaux | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!f)
        return refus_ouverture(errno);
    struct stat st {};
    if (::fstat(f.get(), &st) != 0)
        return disque(errno);
    if (!S_ISREG(st.st_mode))
        return echec(S::interdit);
    if (auto v = dossiers_gardes::verifier_fichier_ouvert(f.get(), e.destination, m.interdits); !v)
        return std::unexpected(v.error());
    return std::pair{std::move(f), st};
}

int ecrire_a(int fd, std::span<const std::uint8_t> octets, std::uint64_t debut)
{
    std::size_t fait = 0;
    while (fait < octets.size()) {
        const ssize_t n = ::pwrite(fd, octets.data() + fait, octets.size() - fait, static_cast<off_t>(debut + fait));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        fait += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

std::string borner_nom(const std::string& nom)
{
    // Room for " (xxxxxxxx)" and a ".bin" the fallback may add.
    constexpr std::size_t plafond = NOM_OCTETS_MAX - 15;
    if (nom.size() <= plafond)
        return nom;
    std::string ext;
    if (const auto point = nom.rfind('.'); point != std::string::npos && point != 0 && nom.size() - point <= 49)
        ext = nom.substr(point);
    std::string_view tige = std::string_view(nom).substr(0, nom.size() - ext.size());
    std::size_t n = std::min(tige.size(), plafond - ext.size());
    // Back to the start of a UTF-8 sequence.
    while (n > 0 && n < tige.size() && (static_cast<unsigned char>(tige[n]) & 0xC0) == 0x80)
        --n;
    std::string r(tige.substr(0, n));
    while (!r.empty() && (r.back() == ' ' || r.back() == '.'))
        r.pop_back();
    if (r.empty())
        r = "fichier";
    return r + ext;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> espace_disque(const fs::path& chemin)
{
    struct statvfs v {};
    if (chemin.native().find('\0') != std::string::npos || ::statvfs(chemin.c_str(), &v) != 0)
        return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(v.f_bsize) * v.f_bavail, static_cast<std::uint64_t>(v.f_bsize) * v.f_blocks};
}

ResultatMonPc<dossiers_gardes::Fd> ouvrir_destination(const fs::path& chemin, const fs::path& racine,
                                                      const std::vector<fs::path>& interdits)
{
    dossiers_gardes::Fd d(::open(chemin.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!d) {
        if (errno == ENOENT)
            return echec(S::introuvable);
        return refus_ouverture(errno);
    }
    if (auto v = dossiers_gardes::verifier_fichier_ouvert(d.get(), racine, interdits); !v)
        return std::unexpected(v.error());
    return d;
}

ResultatMonPc<json> commencer_envoi(MonPc& m, const SessionTelephone& s, const std::string& session,
                                    const DestinationEnvoi& dest, const std::string& nom, std::uint64_t taille,
                                    std::string_view texte_cle, std::optional<std::string> complement,
                                    std::string etiquette)
{
    auto cle = cle_envoi(texte_cle);
    if (!cle)
        return std::unexpected(ErreurMonPc::disque("source de hasard indisponible"));
    // The phone's id in the name: two phones never share a partial file.
    const std::string h = coquille::sha256_hex(*cle + ":" + nom + ":" + std::to_string(taille)).substr(0, 24);
    const std::string partiel = "." + s.tel + "-" + h + ".zizuze-part";

    auto dossier = ouvrir_destination(dest.chemin, dest.racine, m.interdits);
    if (!dossier)
        return std::unexpected(dossier.error());
    const int dfd = dossier->get();
    struct stat sd {};
    if (::fstat(dfd, &sd) != 0)
        return disque(errno);

    std::uint64_t deja = 0;
    bool present = false;
    struct stat sp {};
    if (::fstatat(dfd, partiel.c_str(), &sp, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(sp.st_mode))
            return echec(S::interdit); // something planted under the partial name
        present = true;
        deja = std::min(taille, static_cast<std::uint64_t>(sp.st_size));
    } else if (errno != ENOENT) {
        return disque(errno);
    }

    balayer_partiels(dfd, partiel);

    const fs::path chemin_partiel = dest.chemin / partiel;
    std::lock_guard reservation(m.reservation_espace);
    struct statvfs v {};
    if (::fstatvfs(dfd, &v) == 0) {
        const std::uint64_t libre = static_cast<std::uint64_t>(v.f_bsize) * v.f_bavail;
        const std::uint64_t besoin =
            somme_bornee(somme_bornee(taille > deja ? taille - deja : 0, MARGE_ESPACE),
                         reserve_ailleurs(m, sd.st_dev, chemin_partiel));
        if (libre < besoin)
            return std::unexpected(ErreurMonPc::disque("plein"));
    }

    if (deja == 0) {
        // Created exclusively, never through a link; an empty one left earlier is reused.
        dossiers_gardes::Fd f(
            ::openat(dfd, partiel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
        if (!f && errno == EEXIST && present)
            f = dossiers_gardes::Fd(::openat(dfd, partiel.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!f)
            return refus_ouverture(errno);
        struct stat sf {};
        if (::fstat(f.get(), &sf) != 0)
            return disque(errno);
        if (!S_ISREG(sf.st_mode))
            return echec(S::interdit);
        if (sf.st_size != 0 && ::ftruncate(f.get(), 0) != 0)
            return disque(errno);
    }

    auto up = hasard_hex(16);
    if (!up)
        return std::unexpected(ErreurMonPc::disque("source de hasard indisponible"));
    EnvoiEnCours e;
    e.session = session;
    e.dossier = dest.origine == OrigineEnvoi::partage ? dest.dossier : std::string();
    e.temporaire = chemin_partiel;
    e.destination = dest.chemin;
    e.nom = nom;
    e.etiquette = std::move(etiquette);
    e.complement = std::move(complement);
    e.taille = taille;
    e.origine = dest.origine;
    e.racine = dest.racine;
    e.volume = sd.st_dev;
    if (auto g = m.envois.verrouiller(); !g.empoisonne())
        g->insert_or_assign(*up, std::move(e));
    return json{{"deja", deja}, {"up", *up}};
}

ResultatMonPc<std::uint64_t> ecrire_morceau(MonPc& m, const std::string& session, const std::string& up,
                                            std::uint64_t debut, std::span<const std::uint8_t> morceau)
{
    auto s = verifier_session(m, session);
    if (!s)
        return std::unexpected(s.error());
    EnvoiEnCours e;
    {
        auto g = m.envois.verrouiller();
        if (g.empoisonne())
            return echec(S::jeton);
        auto it = g->find(up);
        if (it == g->end() || it->second.session != session)
            return echec(S::jeton);
        e = it->second;
    }
    if (auto o = verifier_origine(m, e); !o)
        return std::unexpected(o.error());
    dossiers_gardes::Fd dossier;
    auto ouvert = ouvrir_partiel(m, e, O_WRONLY, dossier);
    if (!ouvert)
        return std::unexpected(ouvert.error());
    const auto actuelle = static_cast<std::uint64_t>(ouvert->second.st_size);
    if (debut > actuelle || debut > e.taille || morceau.size() > e.taille - debut)
        return echec(S::taille);
    if (const int err = ecrire_a(ouvert->first.get(), morceau, debut); err != 0) {
        // A full disk leaves the bytes already received as they were, ready to resume.
        if (debut + morceau.size() > actuelle && ::ftruncate(ouvert->first.get(), static_cast<off_t>(actuelle)) != 0)
            std::fprintf(stderr, "[mon-pc] partiel non raccourci : %s\n",
                         dossiers_gardes::texte_erreur_disque(errno).c_str());
        return disque(err);
    }
    return debut + morceau.size();
}

ResultatMonPc<std::string> placer_sous_nom_libre(int dossier, const std::string& partiel, const std::string& nom)
{
    std::string tige = nom;
    std::optional<std::string> ext;
    if (const auto point = nom.rfind('.'); point != std::string::npos && point != 0) {
        tige = nom.substr(0, point);
        ext = nom.substr(point + 1);
    }
    auto libre = [&](const std::string& n) {
        struct stat st {};
        return ::fstatat(dossier, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    };
    for (int essai = 0; essai < 50; ++essai) {
        std::string candidat;
        if (libre(nom)) {
            candidat = nom;
        } else {
            for (int i = 2; i <= 9999 && candidat.empty(); ++i) {
                std::string c = tige + " (" + std::to_string(i) + ")" + (ext ? "." + *ext : std::string());
                if (libre(c))
                    candidat = std::move(c);
            }
            if (candidat.empty()) {
                auto r = hasard_hex(4);
                if (!r)
                    return std::unexpected(ErreurMonPc::disque("source de hasard indisponible"));
                candidat = tige + " (" + *r + ")." + ext.value_or("bin");
            }
        }
        // The claim and the move in one step: an entry that appeared meanwhile is never replaced.
        if (::renameat2(dossier, partiel.c_str(), dossier, candidat.c_str(), RENAME_NOREPLACE) == 0)
            return candidat;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return disque(errno);
        // A file system without that rename: a hard link claims the name just as exclusively.
        if (::linkat(dossier, partiel.c_str(), dossier, candidat.c_str(), 0) == 0) {
            ::unlinkat(dossier, partiel.c_str(), 0);
            return candidat;
        }
        if (errno != EEXIST)
            return disque(errno);
    }
    return echec(S::nom);
}

ResultatMonPc<json> terminer_envoi(MonPc& m, const std::string& session, const std::string& up,
                                   std::string_view sha256)
{
    auto s = verifier_session(m, session);
    if (!s)
        return std::unexpected(s.error());
    EnvoiEnCours e;
    {
        // Another session's upload is refused before anything is taken out of the table.
        auto g = m.envois.verrouiller();
        if (g.empoisonne())
            return echec(S::jeton);
        auto it = g->find(up);
        if (it == g->end() || it->second.session != session)
            return echec(S::jeton);
        e = std::move(it->second);
        g->erase(it);
    }
    if (auto o = verifier_origine(m, e); !o)
        return std::unexpected(o.error());
    dossiers_gardes::Fd dossier;
    auto ouvert = ouvrir_partiel(m, e, O_RDONLY, dossier);
    if (!ouvert)
        return std::unexpected(ouvert.error());
    const auto& st = ouvert->second;
    if (static_cast<std::uint64_t>(st.st_size) != e.taille) {
        // A finish sent before the last bytes: the upload stays, for the chunks still to come.
        if (static_cast<std::uint64_t>(st.st_size) < e.taille) {
            auto g = m.envois.verrouiller();
            if (!g.empoisonne())
                g->try_emplace(up, std::move(e));
        }
        return echec(S::taille);
    }
    auto calcule = sha256_fichier_hex(ouvert->first.get());
    if (!calcule)
        return disque(calcule.error());
    std::string attendu(sha256);
    for (auto& c : attendu)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string partiel = e.temporaire.filename().native();
    if (!empreintes_egales(*calcule, attendu)) {
        ::unlinkat(dossier.get(), partiel.c_str(), 0);
        return echec(S::empreinte);
    }
    // The entry to move must still be the file just checked.
    struct stat encore {};
    if (::fstatat(dossier.get(), partiel.c_str(), &encore, AT_SYMLINK_NOFOLLOW) != 0)
        return disque(errno);
    if (encore.st_dev != st.st_dev || encore.st_ino != st.st_ino)
        return echec(S::interdit);
    auto final_ = placer_sous_nom_libre(dossier.get(), partiel, e.nom);
    if (!final_)
        return std::unexpected(final_.error());
    const std::string nom = coquille::texte_de_nom(*final_);
    if (e.complement) {
        if (auto r = noter_photo_sauvee(m, s->tel, *e.complement, e.destination / *final_, e.taille, *calcule); !r)
            return std::unexpected(r.error());
    } else {
        journal_mon_pc(m.dossier_appli, s->nom, "recu", e.etiquette + " \u203a " + nom);
    }
    return json{{"nom", nom}, {"verifie", true}};
}

} // namespace zizuze::mon_pc
