#include "site_local.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zizuze::test {

SiteLocal::SiteLocal(std::map<std::string, std::string> pages, Reception reception, std::uint16_t port)
    : pages_(std::move(pages)), reception_(std::move(reception))
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int oui = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &t) != 0)
        throw std::runtime_error("site local impossible");
    port_ = ntohs(a.sin_port);
    fil_ = std::thread([this] {
        while (!arret_) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            std::lock_guard g(clients_m_);
            clients_.insert(c);
            clients_fils_.emplace_back([this, c] {
                servir(c);
                std::lock_guard g(clients_m_);
                clients_.erase(c);
                ::close(c);
            });
        }
    });
}

// Connections still open are cut and their threads joined: none outlives the pages and the
// callback they use.
SiteLocal::~SiteLocal()
{
    arret_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    fil_.join();
    ::close(fd_);
    std::vector<std::thread> fils;
    {
        std::lock_guard g(clients_m_);
        for (int c : clients_)
            ::shutdown(c, SHUT_RDWR);
        fils.swap(clients_fils_);
    }
    for (auto& f : fils)
        f.join();
}

void SiteLocal::servir(int c)
{
    std::string tete;
    char tampon[65536];
    std::size_t fin;
    while ((fin = tete.find("\r\n\r\n")) == std::string::npos) {
        auto n = ::recv(c, tampon, sizeof tampon, 0);
        if (n <= 0)
            return;
        tete.append(tampon, static_cast<std::size_t>(n));
    }
    std::string corps = tete.substr(fin + 4);
    tete.resize(fin);
    std::string methode = tete.substr(0, tete.find(' '));
    std::string chemin = tete.substr(methode.size() + 1, tete.find(' ', methode.size() + 1) - methode.size() - 1);
    std::size_t longueur = 0;
    for (std::string cle : {"Content-Length: ", "content-length: "})
        if (auto p = tete.find(cle); p != std::string::npos)
            longueur = std::stoul(tete.substr(p + cle.size()));
    while (corps.size() < longueur) {
        auto n = ::recv(c, tampon, sizeof tampon, 0);
        if (n <= 0)
            break;
        corps.append(tampon, static_cast<std::size_t>(n));
    }
    std::string reponse;
    if (methode == "POST") {
        reponse = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    } else if (auto it = pages_.contains(chemin) ? pages_.find(chemin) : pages_.find(chemin.substr(0, chemin.find('?')));
               it != pages_.end()) {
        std::string type = it->second.starts_with("<") ? "text/html; charset=utf-8" : "application/octet-stream";
        reponse = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(it->second.size())
                  + "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + it->second;
    } else {
        reponse = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    std::size_t envoye = 0;
    while (envoye < reponse.size()) {
        auto n = ::send(c, reponse.data() + envoye, reponse.size() - envoye, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        envoye += static_cast<std::size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
    if (methode == "POST" && reception_)
        reception_(chemin, corps);
}

} // namespace zizuze::test
