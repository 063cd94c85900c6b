#include "mediatheque/dictee/dictee.hpp"

#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/dictee/pont.hpp"
#include "internet/internet.hpp"
#include "plateforme/ascii.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zizuze::mediatheque::dictee {

namespace {

constexpr std::size_t REPONSE_MAX = 1048576;

struct Adresse {
    sockaddr_storage sa{};
    socklen_t longueur = 0;
    bool boucle = false;
};

// "a.b.c.d:port" or "[v6]:port".
std::optional<Adresse> lire_adresse(const std::string& texte)
{
    auto deux_points = texte.rfind(':');
    if (deux_points == std::string::npos)
        return std::nullopt;
    std::string hote = texte.substr(0, deux_points);
    const std::string port_texte = texte.substr(deux_points + 1);
    if (port_texte.empty() || port_texte.size() > 5 ||
        port_texte.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long port = std::strtoul(port_texte.c_str(), nullptr, 10);
    if (port > 65535)
        return std::nullopt;
    Adresse a;
    if (hote.size() > 2 && hote.front() == '[' && hote.back() == ']') {
        hote = hote.substr(1, hote.size() - 2);
        sockaddr_in6 s6{};
        s6.sin6_family = AF_INET6;
        s6.sin6_port = htons(static_cast<std::uint16_t>(port));
        if (inet_pton(AF_INET6, hote.c_str(), &s6.sin6_addr) != 1)
            return std::nullopt;
        a.boucle = IN6_IS_ADDR_LOOPBACK(&s6.sin6_addr);
        std::memcpy(&a.sa, &s6, sizeof s6);
        a.longueur = sizeof s6;
        return a;
    }
    sockaddr_in s4{};
    s4.sin_family = AF_INET;
    s4.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, hote.c_str(), &s4.sin_addr) != 1)
        return std::nullopt;
    a.boucle = (ntohl(s4.sin_addr.s_addr) >> 24) == 127;
    std::memcpy(&a.sa, &s4, sizeof s4);
    a.longueur = sizeof s4;
    return a;
}

struct Prise {
    int fd = -1;
    ~Prise()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::expected<void, std::string> connecter(Prise& p, const Adresse& a)
{
    p.fd = ::socket(a.sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (p.fd < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    if (::connect(p.fd, reinterpret_cast<const sockaddr*>(&a.sa), a.longueur) != 0) {
        if (errno != EINPROGRESS)
            return std::unexpected(coquille::texte_erreur_systeme(errno));
        pollfd pf{p.fd, POLLOUT, 0};
        int n;
        do
            n = ::poll(&pf, 1, 2000);
        while (n < 0 && errno == EINTR);
        if (n == 0)
            return std::unexpected(coquille::texte_erreur_systeme(ETIMEDOUT));
        int erreur = 0;
        socklen_t l = sizeof erreur;
        if (n < 0 || ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &erreur, &l) != 0)
            return std::unexpected(coquille::texte_erreur_systeme(errno));
        if (erreur != 0)
            return std::unexpected(coquille::texte_erreur_systeme(erreur));
    }
    return {};
}

std::expected<void, std::string> regler_delais(int fd)
{
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    timeval lecture{60, 0}, ecriture{10, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &lecture, sizeof lecture) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &ecriture, sizeof ecriture) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    return {};
}

std::expected<void, std::string> tout_ecrire(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t e = ::send(fd, p, n, MSG_NOSIGNAL);
        if (e < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(coquille::texte_erreur_systeme(errno));
        }
        p += e;
        n -= static_cast<std::size_t>(e);
    }
    return {};
}

bool langue_utilisable(const std::optional<std::string>& langue)
{
    return langue && langue->size() == 2 && (*langue)[0] >= 'a' && (*langue)[0] <= 'z' && (*langue)[1] >= 'a' &&
           (*langue)[1] <= 'z';
}

std::expected<std::string, std::string> par_le_service(std::span<const std::uint8_t> wav,
                                                       const std::optional<std::string>& langue)
{
    const char* variable = std::getenv("ZIZUZE_WHISPER_LOCAL");
    const std::string texte_adresse = variable ? variable : "127.0.0.1:18001";
    auto adresse = lire_adresse(texte_adresse);
    if (!adresse)
        return std::unexpected(std::string("adresse de Whisper invalide"));
    if (!adresse->boucle)
        return std::unexpected(std::string("Whisper doit être sur ce PC"));
    Prise prise;
    if (auto c = connecter(prise, *adresse); !c)
        return std::unexpected("Whisper injoignable : " + c.error());
    if (auto r = regler_delais(prise.fd); !r)
        return std::unexpected(r.error());

    std::string corps;
    corps.reserve(wav.size() + 512);
    corps += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"dictee.wav\"\r\n"
                         "Content-Type: audio/wav\r\n\r\n",
                         LIMITE_MULTIPART);
    corps.append(reinterpret_cast<const char*>(wav.data()), wav.size());
    if (langue_utilisable(langue))
        corps += fmt::format("\r\n--{}\r\nContent-Disposition: form-data; name=\"langue_interface\"\r\n\r\n{}",
                             LIMITE_MULTIPART, *langue);
    corps += fmt::format("\r\n--{}--\r\n", LIMITE_MULTIPART);
    const std::string tete = fmt::format("POST /transcrire HTTP/1.1\r\nHost: {}\r\nContent-Type: multipart/form-data; "
                                         "boundary={}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                                         texte_adresse, LIMITE_MULTIPART, corps.size());
    auto envoi = tout_ecrire(prise.fd, tete.data(), tete.size());
    if (envoi)
        envoi = tout_ecrire(prise.fd, corps.data(), corps.size());
    tampon_effacer(corps);
    if (!envoi)
        return std::unexpected("envoi à Whisper : " + envoi.error());

    std::vector<std::uint8_t> recu;
    recu.reserve(64 * 1024);
    std::uint8_t morceau[16384];
    while (recu.size() < REPONSE_MAX) {
        ssize_t n = ::recv(prise.fd, morceau, std::min(sizeof morceau, REPONSE_MAX - recu.size()), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            tampon_effacer(recu);
            ::explicit_bzero(morceau, sizeof morceau);
            return std::unexpected("réponse de Whisper : " + coquille::texte_erreur_systeme(e));
        }
        if (n == 0)
            break;
        recu.insert(recu.end(), morceau, morceau + n);
    }
    ::explicit_bzero(morceau, sizeof morceau);

    auto fin = dictee_fin_entetes(recu);
    if (!fin) {
        tampon_effacer(recu);
        return std::unexpected(std::string("réponse de Whisper illisible"));
    }
    const std::string entetes(recu.begin(), recu.begin() + static_cast<std::ptrdiff_t>(*fin));
    std::string corps_recu(recu.begin() + static_cast<std::ptrdiff_t>(*fin) + 4, recu.end());
    tampon_effacer(recu);

    unsigned statut = 0;
    {
        auto espace = entetes.find_first_of(" \t");
        if (espace != std::string::npos) {
            auto debut = entetes.find_first_not_of(" \t", espace);
            auto fin_mot = entetes.find_first_of(" \t\r\n", debut);
            std::string mot = debut == std::string::npos ? "" : entetes.substr(debut, fin_mot - debut);
            if (!mot.empty() && mot.size() <= 5 && mot.find_first_not_of("0123456789") == std::string::npos) {
                unsigned long v = std::strtoul(mot.c_str(), nullptr, 10);
                statut = v <= 65535 ? static_cast<unsigned>(v) : 0;
            }
        }
    }
    if (plateforme::minuscules_ascii(entetes).find("transfer-encoding: chunked") != std::string::npos) {
        auto decode = internet::internet_lire_morceaux(corps_recu);
        tampon_effacer(corps_recu);
        if (!decode)
            return std::unexpected(decode.error());
        corps_recu = std::move(*decode);
    }
    if (statut != 200) {
        tampon_effacer(corps_recu);
        return std::unexpected(fmt::format("Whisper : statut {}", statut));
    }
    auto json = nlohmann::json::parse(corps_recu, nullptr, false);
    tampon_effacer(corps_recu);
    if (json.is_discarded())
        return std::unexpected(std::string("réponse de Whisper illisible"));
    std::string texte;
    if (json.is_object()) {
        if (auto t = json.find("text"); t != json.end() && t->is_string())
            texte = t->get<std::string>();
        else if (auto u = json.find("texte"); u != json.end() && u->is_string())
            texte = u->get<std::string>();
    }
    return coquille::texte_propre(coquille::rogner(texte), 300);
}

} // namespace

void tampon_effacer(std::vector<std::uint8_t>& tampon)
{
    if (!tampon.empty())
        ::explicit_bzero(tampon.data(), tampon.size());
    tampon.clear();
    tampon.shrink_to_fit();
}

void tampon_effacer(std::string& tampon)
{
    if (!tampon.empty())
        ::explicit_bzero(tampon.data(), tampon.size());
    tampon.clear();
    tampon.shrink_to_fit();
}

std::optional<std::size_t> dictee_fin_entetes(std::span<const std::uint8_t> octets)
{
    static constexpr std::uint8_t motif[] = {'\r', '\n', '\r', '\n'};
    auto it = std::search(octets.begin(), octets.end(), std::begin(motif), std::end(motif));
    if (it == octets.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - octets.begin());
}

std::expected<std::string, std::string> dictee_transcrire(std::span<const std::uint8_t> wav,
                                                          const std::optional<std::string>& langue)
{
    auto service = par_le_service(wav, langue);
    if (service)
        return service;
    auto pont = pont_transcrire(wav, langue);
    if (pont)
        return pont;
    return std::unexpected(service.error() + " ; " + pont.error());
}

} // namespace zizuze::mediatheque::dictee
