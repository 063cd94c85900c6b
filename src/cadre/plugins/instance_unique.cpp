#include "cadre/plugins/instance_unique.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/dossier_prise.hpp"
#include "plateforme/lancement.hpp"

namespace zizuze::cadre {

namespace {

constexpr std::size_t MESSAGE_MAX = 1 << 20;

std::vector<std::string> arguments_du_processus()
{
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string tout((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::string> r;
    std::string courant;
    for (char c : tout) {
        if (c == '\0') {
            r.push_back(std::move(courant));
            courant.clear();
        } else {
            courant += c;
        }
    }
    return r;
}

bool meme_utilisateur(int fd)
{
    ucred cred{};
    socklen_t taille = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &taille) == 0 && cred.uid == getuid();
}

std::expected<sockaddr_un, std::string> adresse(const std::filesystem::path& p)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string s = p.string();
    if (s.size() >= sizeof a.sun_path)
        return std::unexpected(fmt::format("chemin de la prise d'instance trop long ({} octets, {} au plus) : {}",
                                           s.size(), sizeof a.sun_path - 1, s));
    std::memcpy(a.sun_path, s.c_str(), s.size() + 1);
    return a;
}

// File names are bytes, not necessarily UTF-8: each text travels as its byte values.
nlohmann::json en_octets(std::string_view texte)
{
    return std::vector<std::uint8_t>(texte.begin(), texte.end());
}

std::optional<std::string> depuis_octets(const nlohmann::json& j)
{
    if (!j.is_array())
        return std::nullopt;
    std::string r;
    r.reserve(j.size());
    for (const auto& o : j) {
        if (!o.is_number_unsigned() || o.get<std::uint64_t>() > 0xff)
            return std::nullopt;
        r += static_cast<char>(o.get<std::uint8_t>());
    }
    return r;
}

// Held while a launch connects, clears a stale socket and listens (and while the instance
// removes its socket at the end), so that two launches at the same moment cannot both
// become the instance, nor one remove the socket of the other.
class VerrouPrise {
public:
    explicit VerrouPrise(const std::filesystem::path& prise)
    {
        std::string chemin = prise.string() + ".verrou";
        fd_ = ::open(chemin.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        int r = fd_ < 0 ? -1 : 0;
        if (fd_ >= 0)
            while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
        if (r != 0) {
            erreur_ = fmt::format("verrou d'instance impossible ({}) : {}", chemin, std::strerror(errno));
            liberer();
        }
    }
    ~VerrouPrise() { liberer(); }
    VerrouPrise(const VerrouPrise&) = delete;
    VerrouPrise& operator=(const VerrouPrise&) = delete;

    const std::string& erreur() const { return erreur_; }
    void liberer()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing the file releases the lock
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::string erreur_;
};

} // namespace

std::string message_seconde_instance(const std::vector<std::string>& arguments, const std::string& dossier,
                                     std::optional<std::chrono::steady_clock::time_point> lancement)
{
    nlohmann::json args = nlohmann::json::array();
    for (const auto& a : arguments)
        args.push_back(en_octets(a));
    nlohmann::json j = {{"arguments", std::move(args)}, {"dossier", en_octets(dossier)}};
    if (lancement)
        j["lance"] = std::chrono::duration_cast<std::chrono::nanoseconds>(lancement->time_since_epoch()).count();
    return j.dump();
}

PluginInstanceUnique::PluginInstanceUnique(Rappel rappel, std::filesystem::path prise, std::function<void()> fin)
    : rappel_(std::move(rappel)), prise_(std::move(prise)), fin_(std::move(fin))
{
    if (!fin_)
        fin_ = [] { std::exit(0); };
}

PluginInstanceUnique::~PluginInstanceUnique()
{
    arret_ = true;
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (fil_.joinable())
        fil_.join();
    if (fd_ >= 0)
        ::close(fd_);
}

std::expected<void, std::string> PluginInstanceUnique::initialiser(Application& a)
{
    if (prise_.empty()) {
        // A long runtime folder ($XDG_RUNTIME_DIR) leaves no room in a socket address: the
        // socket goes to the private folder's fallback, where every launch looks the same way.
        const std::string nom = a.contexte().identifiant + ".instance";
        auto dossier = plateforme::dossier_temporaire_prive_pour(nom.size());
        if (!dossier)
            return std::unexpected(dossier.error());
        prise_ = *dossier / nom;
    }
    auto adr = adresse(prise_);
    if (!adr)
        return std::unexpected(adr.error());

    VerrouPrise verrou(prise_);
    if (!verrou.erreur().empty())
        return std::unexpected(verrou.erreur());
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return std::unexpected(fmt::format("prise impossible : {}", std::strerror(errno)));
    if (::connect(client, reinterpret_cast<sockaddr*>(&*adr), sizeof *adr) == 0) {
        verrou.liberer();
        // Another instance runs: hand over only to a process of the same user.
        if (meme_utilisateur(client)) {
            std::error_code ec;
            auto ici = std::filesystem::current_path(ec);
            std::string m = message_seconde_instance(arguments_du_processus(), ec ? std::string() : ici.string(),
                                                     plateforme::lancement_du_processus());
            std::size_t envoye = 0;
            while (envoye < m.size()) {
                auto n = ::send(client, m.data() + envoye, m.size() - envoye, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                envoye += static_cast<std::size_t>(n);
            }
            ::close(client);
            fin_();
            return std::unexpected("seconde instance");
        }
        ::close(client);
        return std::unexpected("la prise d'instance appartient à un autre utilisateur : " + prise_.string());
    }
    ::close(client);
    std::error_code ec;
    std::filesystem::remove(prise_, ec); // left by an instance that ended without cleaning up

    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&*adr), sizeof *adr) != 0 || ::listen(fd_, 8) != 0)
        return std::unexpected(fmt::format("prise d'instance impossible ({}) : {}", prise_.string(), std::strerror(errno)));
    fil_ = std::thread([this, a] { ecouter(a); });
    return {};
}

void PluginInstanceUnique::ecouter(Application a)
{
    while (!arret_) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::string message;
        if (meme_utilisateur(c)) {
            char tampon[4096];
            pollfd p{c, POLLIN, 0};
            while (message.size() <= MESSAGE_MAX && ::poll(&p, 1, 5000) > 0) {
                auto n = ::recv(c, tampon, sizeof tampon, 0);
                if (n <= 0)
                    break;
                message.append(tampon, static_cast<std::size_t>(n));
            }
        }
        ::close(c);
        const auto arrivee = std::chrono::steady_clock::now();
        auto j = nlohmann::json::parse(message, nullptr, false);
        if (message.size() > MESSAGE_MAX || j.is_discarded() || !j.is_object())
            continue;
        std::vector<std::string> arguments;
        std::string dossier;
        auto liste = j.find("arguments");
        auto depuis = j.find("dossier");
        if (liste == j.end() || !liste->is_array() || depuis == j.end())
            continue;
        bool valide = true;
        for (const auto& octets : *liste) {
            auto argument = depuis_octets(octets);
            if (!argument) {
                valide = false;
                break;
            }
            arguments.push_back(std::move(*argument));
        }
        auto d = depuis_octets(*depuis);
        if (!valide || !d)
            continue;
        dossier = std::move(*d);
        // The launch's own start when it says it, never later than its arrival.
        auto lancement = arrivee;
        if (auto l = j.find("lance"); l != j.end() && l->is_number_integer()) {
            const std::chrono::steady_clock::time_point dit{std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::nanoseconds(l->get<std::int64_t>()))};
            lancement = std::min(dit, arrivee);
        }
        auto rappel = rappel_;
        a.sur_fil_principal(
            [a, rappel, arguments = std::move(arguments), dossier = std::move(dossier), lancement]() mutable {
                if (rappel)
                    rappel(a, std::move(arguments), std::move(dossier), lancement);
            });
    }
}

void PluginInstanceUnique::sortie(Application&)
{
    arret_ = true;
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (fil_.joinable())
        fil_.join();
    if (fd_ >= 0) {
        // Under the lock: a launch starting now must not see its new socket removed by us.
        VerrouPrise verrou(prise_);
        ::close(fd_);
        fd_ = -1;
        std::error_code ec;
        std::filesystem::remove(prise_, ec);
    }
}

} // namespace zizuze::cadre
