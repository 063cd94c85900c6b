#include "hors_ligne/sonde.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <future>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "hors_ligne/etat.hpp"
#include "internet/internet.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::hors_ligne {

namespace {

using horloge = std::chrono::steady_clock;

std::expected<bool, std::string> sonder_https(const std::string& adresse, unsigned delai_s)
{
    auto a = internet::internet_analyser_adresse(adresse);
    if (!a)
        return std::unexpected(a.error());
    auto flux = internet::internet_connecter(a->hote);
    if (!flux)
        return std::unexpected(flux.error());
    flux->limiter(horloge::now() + std::chrono::seconds(delai_s));
    std::string requete = fmt::format("HEAD {} HTTP/1.1\r\nHost: {}\r\nUser-Agent: {}\r\nAccept: */*\r\n"
                                      "Connection: close\r\n\r\n",
                                      a->chemin, a->hote, internet::internet_agent_utilisateur());
    if (auto r = flux->ecrire_tout(requete); !r)
        return std::unexpected(fmt::format("{} : {}", a->hote, r.error().message));
    auto entetes = internet::internet_lire_entetes(*flux);
    if (!entetes)
        return std::unexpected(fmt::format("{} : {}", a->hote, entetes.error().message));
    // 401, 404 and redirections come from a site that answers; 5xx does not count.
    return entetes->statut < 500;
}

std::uint16_t port_par_defaut(const std::string& schema)
{
    if (schema == "https" || schema == "wss")
        return 443;
    if (schema == "ftp")
        return 21;
    return 80;
}

// Connects to the first address of host:port within the delay.
bool connexion_tcp(const std::string& adresse, unsigned delai_s)
{
    auto a = cadre::analyser_url(adresse);
    if (!a || a->hote.empty())
        return false;
    std::string hote = a->hote;
    if (hote.size() > 2 && hote.front() == '[' && hote.back() == ']')
        hote = hote.substr(1, hote.size() - 2);
    std::string port = std::to_string(a->port.value_or(port_par_defaut(a->schema)));
    addrinfo indices{};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    addrinfo* liste = nullptr;
    if (::getaddrinfo(hote.c_str(), port.c_str(), &indices, &liste) != 0 || !liste)
        return false;
    bool ouverte = false;
    int fd = ::socket(liste->ai_family, liste->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, liste->ai_protocol);
    if (fd >= 0) {
        int r = ::connect(fd, liste->ai_addr, liste->ai_addrlen);
        if (r == 0) {
            ouverte = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            auto limite = horloge::now() + std::chrono::seconds(delai_s);
            for (;;) {
                auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - horloge::now()).count();
                if (reste <= 0)
                    break;
                int n = ::poll(&p, 1, static_cast<int>(reste));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n > 0) {
                    int erreur = 0;
                    socklen_t l = sizeof erreur;
                    ouverte = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erreur, &l) == 0 && erreur == 0;
                }
                break;
            }
        }
        ::close(fd);
    }
    ::freeaddrinfo(liste);
    return ouverte;
}

} // namespace

bool sonder_adresse(const std::string& adresse, unsigned delai_s)
{
    if (!adresse.starts_with("https://"))
        return connexion_tcp(adresse, delai_s);
    auto r = sonder_https(adresse, delai_s);
    if (!r) {
        fmt::print(stderr, "hors ligne : site injoignable ({})\n", r.error());
        return false;
    }
    return *r;
}

bool hors_ligne_lancer_fil(const cadre::Application& appli, std::string nom, std::function<void()> corps)
{
    auto etat = appli.etat<HorsLigne>();
    auto fini = std::make_shared<std::atomic<bool>>(false);
    auto fil = plateforme::Fil::lancer(std::move(nom), [corps = std::move(corps), fini] {
        corps();
        fini->store(true);
    });
    if (!fil)
        return false;
    if (!etat) {
        fil->detacher();
        return true;
    }
    std::vector<FilHorsLigne> finis;
    {
        auto g = etat->fils.verrouiller();
        // Those that ended are joined here, so that the list stays short.
        std::erase_if(*g, [&](FilHorsLigne& f) {
            if (!f.fini->load())
                return false;
            finis.push_back(std::move(f));
            return true;
        });
        if (!etat->fin.load())
            g->push_back({std::move(*fil), fini});
    }
    for (auto& f : finis)
        f.fil.joindre();
    // Started while the quit was joining the others: this caller joins it.
    if (fil->joignable())
        fil->joindre();
    return true;
}

void hors_ligne_finir(const cadre::Application& appli)
{
    auto etat = appli.etat<HorsLigne>();
    if (!etat)
        return;
    etat->fin.store(true);
    std::vector<FilHorsLigne> fils;
    std::swap(fils, *etat->fils.verrouiller());
    for (auto& f : fils)
        f.fil.joindre();
}

bool hors_ligne_sonder(const cadre::Application& appli, unsigned delai_s)
{
    const auto debut = horloge::now();
    const auto limite = debut + std::chrono::seconds(delai_s) + std::chrono::milliseconds(500);
    auto promesse = std::make_shared<std::promise<bool>>();
    auto futur = promesse->get_future();
    auto etat = appli.etat<HorsLigne>();
    bool joignable = false;
    // The probe's own thread is joined by the quit when its answer comes too late.
    const bool lance = hors_ligne_lancer_fil(appli, "sonde-site", [promesse, delai_s] {
        bool r = sonder_adresse(coquille::url_du_site(), delai_s);
        promesse->set_value(r);
    });
    if (lance) {
        // A late answer is dropped with the promise's last owner; the quit stops the wait.
        while (horloge::now() < limite && !(etat && etat->fin.load())) {
            const auto pas = std::min(limite, horloge::now() + std::chrono::milliseconds(100));
            if (futur.wait_until(pas) != std::future_status::ready)
                continue;
            try {
                joignable = futur.get();
            } catch (const std::future_error&) {
                joignable = false;
            }
            break;
        }
    }
    if (etat) {
        auto g = etat->derniere_sonde.verrouiller();
        if (!g.empoisonne())
            *g = Sonde{horloge::now(), joignable};
    }
    return joignable;
}

bool hors_ligne_sonder_si_besoin(const cadre::Application& appli)
{
    if (auto etat = appli.etat<HorsLigne>()) {
        auto g = etat->derniere_sonde.verrouiller();
        if (!g.empoisonne() && *g &&
            std::chrono::duration_cast<std::chrono::seconds>(horloge::now() - (*g)->first).count() <= 9)
            return (*g)->second;
    }
    return hors_ligne_sonder(appli, SONDE_S);
}

} // namespace zizuze::hors_ligne
