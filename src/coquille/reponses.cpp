#include "coquille/reponses.hpp"

#include "coquille/erreurs.hpp"
#include "coquille/site.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zizuze::coquille {

namespace {

const std::string octet_nul = "chemin invalide : octet nul";

// Access-Control-Allow-Origin must stay one header line.
bool valeur_entete_acceptable(std::string_view v)
{
    for (unsigned char c : v)
        if ((c < 32 && c != '\t') || c == 127)
            return false;
    return true;
}

} // namespace

std::optional<PlageOctets> lire_plage_octets(std::optional<std::string_view> entete, std::uint64_t total)
{
    if (total == 0)
        return std::nullopt;
    std::uint64_t debut = 0;
    std::uint64_t dernier = total - 1;
    std::string_view h = entete ? rogner(*entete) : std::string_view();
    if (!h.empty()) {
        if (h.size() < 6 || h.substr(0, 6) != "bytes=")
            return std::nullopt;
        std::string_view premiere = h.substr(6);
        premiere = rogner(premiere.substr(0, premiere.find(',')));
        std::size_t tiret = premiere.find('-');
        if (tiret == std::string_view::npos)
            return std::nullopt;
        std::string_view a = rogner(premiere.substr(0, tiret));
        std::string_view b = rogner(premiere.substr(tiret + 1));
        if (!a.empty()) {
            auto d = plateforme::lire_decimal(a);
            if (!d)
                return std::nullopt;
            debut = *d;
            if (!b.empty()) {
                auto f = plateforme::lire_decimal(b);
                if (!f)
                    return std::nullopt;
                dernier = std::min(*f, total - 1);
            }
        } else {
            if (b.empty())
                return std::nullopt;
            auto n = plateforme::lire_decimal(b);
            if (!n || *n == 0)
                return std::nullopt;
            debut = *n <= total ? total - *n : 0;
        }
    }
    if (debut >= total || dernier < debut)
        return std::nullopt;
    std::uint64_t plafond = debut > UINT64_MAX - PLAGE_MAX ? UINT64_MAX : debut + PLAGE_MAX;
    return PlageOctets{debut, std::min(plafond, dernier + 1)};
}

std::expected<std::size_t, std::string> lire_a_position(const fs::path& chemin, std::uint64_t position,
                                                        std::span<std::uint8_t> tampon)
{
    if (chemin.native().find('\0') != std::string::npos)
        return std::unexpected(octet_nul);
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(texte_erreur_systeme(errno));
    if (position > static_cast<std::uint64_t>(INT64_MAX)) {
        ::close(fd);
        return std::unexpected(texte_erreur_systeme(EINVAL));
    }
    std::size_t lus = 0;
    while (lus < tampon.size()) {
        std::uint64_t pos = position + lus;
        if (pos > static_cast<std::uint64_t>(INT64_MAX))
            break;
        ssize_t n = ::pread(fd, tampon.data() + lus, tampon.size() - lus, static_cast<off_t>(pos));
        if (n > 0) {
            lus += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            int e = errno;
            ::close(fd);
            return std::unexpected(texte_erreur_systeme(e));
        }
    }
    ::close(fd);
    return lus;
}

std::expected<std::vector<std::uint8_t>, std::string> lire_tranche(const fs::path& chemin, std::uint64_t debut,
                                                                   std::uint64_t fin)
{
    if (chemin.native().find('\0') != std::string::npos)
        return std::unexpected(octet_nul);
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::unexpected(texte_erreur_systeme(errno));
    auto taille = static_cast<std::uint64_t>(st.st_size);
    if (fin < debut)
        return std::unexpected(fmt::format("tranche refusée : début {} après la fin {}", debut, fin));
    if (fin > taille)
        return std::unexpected(fmt::format("tranche refusée : fin {} au-delà du fichier ({} octets)", fin, taille));
    std::uint64_t longueur = fin - debut;
    if (longueur > TRANCHE_MAX)
        return std::unexpected(fmt::format("tranche refusée : {} octets (au plus 16777216)", longueur));
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(longueur));
    auto lus = lire_a_position(chemin, debut, octets);
    if (!lus)
        return std::unexpected(lus.error());
    if (*lus < octets.size())
        return std::unexpected(fmt::format("lecture incomplète : {} octets sur {}", *lus, longueur));
    return octets;
}

ReponseLocale reponse_locale(std::uint16_t statut)
{
    ReponseLocale r;
    r.statut = statut;
    std::string origine = origine_du_site();
    // An override of the site address with a line break in it must not split the header;
    // the status stays what the caller asked for.
    if (valeur_entete_acceptable(origine))
        r.entetes.emplace_back("Access-Control-Allow-Origin", std::move(origine));
    return r;
}

} // namespace zizuze::coquille
