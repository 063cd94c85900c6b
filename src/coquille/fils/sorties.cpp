#include "coquille/fils/sorties.hpp"

#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace zizuze::coquille {

namespace {

// Lines of a pipe, read through an 8 KiB buffer. A line longer than 64 KiB keeps its
// first 64 KiB (the rest is read and dropped), so a tool that never ends its line cannot
// make us hold its whole output. A read error ends the lines like the end of the output.
class LecteurLignes {
public:
    explicit LecteurLignes(int fd) : fd_(fd) {}

    std::optional<std::string> suivante()
    {
        std::string ligne;
        bool contenu = false;
        while (true) {
            if (debut_ == fin_) {
                if (fini_ || !remplir())
                    return contenu ? std::optional(ligne) : std::nullopt;
            }
            contenu = true;
            const char* d = tampon_ + debut_;
            const char* nl = static_cast<const char*>(std::memchr(d, '\n', fin_ - debut_));
            std::size_t n = nl ? static_cast<std::size_t>(nl - d) : fin_ - debut_;
            if (ligne.size() < LIGNE_BRUTE_MAX)
                ligne.append(d, std::min(n, LIGNE_BRUTE_MAX - ligne.size()));
            debut_ += n;
            if (nl) {
                ++debut_;
                if (!ligne.empty() && ligne.back() == '\r')
                    ligne.pop_back();
                return ligne;
            }
        }
    }

private:
    static constexpr std::size_t LIGNE_BRUTE_MAX = 65536;

    bool remplir()
    {
        while (true) {
            ssize_t n = ::read(fd_, tampon_, sizeof tampon_);
            if (n > 0) {
                debut_ = 0;
                fin_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            fini_ = true;
            return false;
        }
    }

    int fd_;
    char tampon_[8192];
    std::size_t debut_ = 0, fin_ = 0;
    bool fini_ = false;
};

bool commence_par(std::string_view t, std::string_view p) { return t.substr(0, p.size()) == p; }

} // namespace

namespace detail {
std::optional<double> lire_flottant(std::string_view t)
{
    std::string s(t);
    std::string bas = s;
    for (char& c : bas)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view sans_signe = bas;
    if (!sans_signe.empty() && (sans_signe[0] == '+' || sans_signe[0] == '-'))
        sans_signe.remove_prefix(1);
    if (sans_signe == "inf" || sans_signe == "infinity" || sans_signe == "nan") {
        double v = sans_signe == "nan" ? NAN : INFINITY;
        return bas[0] == '-' ? -v : v;
    }
    // Plain decimal form only: digits, one point, an optional exponent.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t chiffres = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        ++chiffres;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++chiffres;
        }
    }
    if (chiffres == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++exp;
        }
        if (exp == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    return std::strtod(s.c_str(), nullptr);
}
} // namespace detail

void fil_sortie_vers_canal(int fd, Emetteur<MorceauSortie> emetteur)
{
    while (true) {
        std::vector<std::uint8_t> morceau(65536);
        ssize_t n = ::read(fd, morceau.data(), morceau.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            emetteur.envoyer(std::unexpected(texte_erreur_systeme(errno)));
            break;
        }
        morceau.resize(static_cast<std::size_t>(n));
        if (!emetteur.envoyer(std::move(morceau)))
            break;
    }
    ::close(fd);
    emetteur.liberer();
}

std::string fil_lire_erreurs(int fd) { return texte_depuis_octets(fil_garder_debut(fd, 4096)); }

std::string fil_garder_debut(int fd, std::size_t garder)
{
    std::string gardes;
    std::vector<char> tampon(65536);
    while (true) {
        ssize_t n = ::read(fd, tampon.data(), tampon.size());
        if (n > 0) {
            std::size_t place = garder - gardes.size();
            gardes.append(tampon.data(), std::min(place, static_cast<std::size_t>(n)));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return gardes;
}

void fil_progression_ffmpeg(int fd, double duree_s, std::shared_ptr<plateforme::Verrou<ProgressionConversion>> progression)
{
    LecteurLignes lignes(fd);
    static constexpr std::string_view cle = "out_time_us=";
    while (auto ligne = lignes.suivante()) {
        if (!commence_par(*ligne, cle) || !(duree_s > 0))
            continue;
        auto us = detail::lire_flottant(rogner(std::string_view(*ligne).substr(cle.size())));
        if (!us || !std::isfinite(*us))
            continue;
        double p = std::clamp(*us / 1000000.0 / duree_s * 100.0, 0.0, 99.0);
        auto g = progression->verrouiller();
        g->message.reset();
        g->pourcentage = static_cast<std::uint8_t>(p);
    }
    ::close(fd);
}

void fil_compter_sortie(int fd, std::shared_ptr<plateforme::Verrou<SuiviParcours>> suivi)
{
    auto compter = [&](ssize_t n) {
        auto g = suivi->verrouiller();
        g->octets += static_cast<std::uint64_t>(n);
    };
    // The stream goes from the pipe to /dev/null inside the kernel: never copied out, only
    // counted. A pipe or a system that refuses it is read the plain way.
    constexpr std::size_t BLOC = std::size_t{1} << 20;
    const int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    bool copier = nul < 0;
    if (!copier) {
        (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(BLOC));
        const bool grand = ::fcntl(fd, F_GETPIPE_SZ) >= static_cast<int>(BLOC);
        while (true) {
            const ssize_t n = ::splice(fd, nullptr, nul, nullptr, BLOC, SPLICE_F_MOVE);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EINVAL || errno == ENOSYS))
                copier = true;
            if (n <= 0)
                break;
            compter(n);
            // Taken in big strides: ffmpeg writes 32 KiB at a time, and waking for each costs
            // more than the copy. A large pipe found well short of full fills a while first
            // (half a millisecond: ffmpeg does not block before it is full).
            if (grand && static_cast<std::size_t>(n) < BLOC / 4)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ::close(nul);
    }
    if (copier) {
        std::vector<char> tampon(262144);
        while (true) {
            ssize_t n = ::read(fd, tampon.data(), tampon.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            compter(n);
        }
    }
    ::close(fd);
}

void fil_surveiller_ffmpeg(int fd, std::shared_ptr<plateforme::Verrou<SuiviParcours>> suivi)
{
    static constexpr std::string_view cle = "out_time_us=";
    static constexpr std::string_view degats[] = {
        "File ended prematurely",        "invalid as first byte of an EBML number",
        "indicated by an EBML number",   "exceeds containing master element",
        "Unknown-sized element",         "Truncating packet",
        "Invalid data found",
    };
    LecteurLignes lignes(fd);
    while (auto brute = lignes.suivante()) {
        std::string texte = texte_depuis_octets(*brute);
        std::string_view ligne = rogner(texte);
        if (commence_par(ligne, cle)) {
            if (auto v = detail::lire_flottant(rogner(ligne.substr(cle.size())))) {
                auto g = suivi->verrouiller();
                // A value that is not a number never wins over one that is.
                g->temps_sortie = std::fmax(g->temps_sortie, *v / 1000000.0);
                continue;
            }
        }
        bool abime = std::any_of(std::begin(degats), std::end(degats),
                                 [&](std::string_view d) { return ligne.find(d) != std::string_view::npos; });
        if (!abime)
            continue;
        auto g = suivi->verrouiller();
        if (g->erreurs.size() < ERREURS_PARCOURS_MAX)
            g->erreurs.emplace_back(premiers_caracteres(ligne, LIGNE_JOURNAL_MAX));
    }
    ::close(fd);
}

void fil_journal_ffmpeg(int fd, std::shared_ptr<plateforme::Verrou<TraineeJournal>> trainee)
{
    LecteurLignes lignes(fd);
    while (auto brute = lignes.suivante()) {
        std::string texte = texte_depuis_octets(*brute);
        std::string ligne(premiers_caracteres(texte, LIGNE_JOURNAL_MAX));
        auto g = trainee->verrouiller();
        if (g->size() >= TRAINEE_MAX)
            g->pop_front();
        g->push_back(std::move(ligne));
    }
    ::close(fd);
    trainee->verrouiller()->fini = true;
}

bool lancer_fil_journal_ffmpeg(int fd, std::shared_ptr<plateforme::Verrou<TraineeJournal>> trainee)
{
    trainee->verrouiller()->fini = false;
    try {
        std::thread([fd, trainee]() mutable { fil_journal_ffmpeg(fd, std::move(trainee)); }).detach();
        return true;
    } catch (const std::system_error& e) {
        trainee->verrouiller()->fini = true;
        std::string ligne = std::string("médiathèque : journal de ffmpeg non suivi : ") + texte_erreur(e.code()) + "\n";
        std::fputs(ligne.c_str(), stderr);
        ::close(fd);
        return false;
    }
}

} // namespace zizuze::coquille
