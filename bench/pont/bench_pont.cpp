// The page bridge against a loopback fetch in the same WebKit page: a small call
// (version_pelto beside a GET of the same JSON) and 16 MiB of raw bytes there and back
// (archives_ouvrir_octets echoing, beside a POST to an echo route). Prints medians and the
// bridge/fetch ratios; the aim is the bridge within 2x of the loopback fetch.
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "cadre/ipc.hpp"
#include "configuration/configuration.hpp"

using namespace zizuze;
using nlohmann::json;

namespace {

constexpr const char* PAGE = R"HTML(<!doctype html><html><body><script>
function mediane(t){t.sort(function(a,b){return a-b;});return t[t.length>>1];}
async function mesurer(n,f){for(var i=0;i<3;i++)await f();var t=[];for(var i=0;i<n;i++){var d=performance.now();await f();t.push(performance.now()-d);}return mediane(t);}
(async function(){
var Z=window.__ZIZUZE__;var r={};
r.petit_pont=await mesurer(300,function(){return Z.invoke('version_pelto');});
r.petit_fetch=await mesurer(300,function(){return fetch('/version',{cache:'no-store'}).then(function(x){return x.json();});});
var u=new Uint8Array(16*1024*1024);for(var i=0;i<u.length;i++)u[i]=i&255;
r.gros_pont=await mesurer(15,function(){return Z.invoke('archives_ouvrir_octets',u.buffer).then(function(b){if(b.byteLength!==u.length)throw 'taille';});});
r.gros_fetch=await mesurer(15,function(){return fetch('/echo',{method:'POST',body:u.buffer,cache:'no-store'}).then(function(x){return x.arrayBuffer();}).then(function(b){if(b.byteLength!==u.length)throw 'taille';});});
r.aller_pont=await mesurer(15,function(){return Z.invoke('version_pelto',u.buffer);});
r.retour_pont=await mesurer(15,function(){return Z.invoke('archives_ouvrir_octets',{taille:u.length});});
fetch('/resultat',{method:'POST',body:JSON.stringify(r)});
})().catch(function(e){fetch('/resultat',{method:'POST',body:JSON.stringify({erreur:String(e)})});});
</script></body></html>)HTML";

// A plain HTTP/1.1 server on loopback with keep-alive: the page, a small JSON answer, an
// echo of the body, and the results.
class Serveur {
public:
    explicit Serveur(std::function<void(std::string)> resultat) : resultat_(std::move(resultat))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t t = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &t) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
        std::thread([this] {
            for (;;) {
                int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    return;
                int un = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
                std::thread([this, c] { servir(c); }).detach();
            }
        }).detach();
    }
    std::string origine() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    static bool envoyer(int c, const std::string& s)
    {
        std::size_t e = 0;
        while (e < s.size()) {
            auto n = ::send(c, s.data() + e, s.size() - e, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            e += static_cast<std::size_t>(n);
        }
        return true;
    }
    void servir(int c)
    {
        std::string tampon;
        std::vector<char> bloc(1 << 20);
        for (;;) {
            std::size_t fin;
            while ((fin = tampon.find("\r\n\r\n")) == std::string::npos) {
                auto n = ::recv(c, bloc.data(), bloc.size(), 0);
                if (n <= 0) {
                    ::close(c);
                    return;
                }
                tampon.append(bloc.data(), static_cast<std::size_t>(n));
            }
            std::string tete = tampon.substr(0, fin);
            tampon.erase(0, fin + 4);
            std::size_t longueur = 0;
            for (std::string cle : {"Content-Length: ", "content-length: "})
                if (auto p = tete.find(cle); p != std::string::npos)
                    longueur = std::stoul(tete.substr(p + cle.size()));
            while (tampon.size() < longueur) {
                auto n = ::recv(c, bloc.data(), bloc.size(), 0);
                if (n <= 0) {
                    ::close(c);
                    return;
                }
                tampon.append(bloc.data(), static_cast<std::size_t>(n));
            }
            std::string corps = tampon.substr(0, longueur);
            tampon.erase(0, longueur);
            std::string chemin = tete.substr(tete.find(' ') + 1);
            chemin.resize(chemin.find(' '));
            std::string reponse, type = "application/json";
            if (chemin == "/")
                reponse = PAGE, type = "text/html; charset=utf-8";
            else if (chemin == "/version")
                reponse = "\"1.1.81\"";
            else if (chemin == "/echo")
                reponse = std::move(corps), type = "application/octet-stream";
            else if (chemin == "/resultat")
                resultat_(corps);
            // One send for head and body: no wait on delayed acknowledgements.
            std::string tout = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                               + std::to_string(reponse.size()) + "\r\nCache-Control: no-store\r\n\r\n";
            tout += reponse;
            if (!envoyer(c, tout)) {
                ::close(c);
                return;
            }
        }
    }
    std::function<void(std::string)> resultat_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace

int main()
{
    if (!cadre::affichage_disponible()) {
        std::fprintf(stderr, "pas d'affichage\n");
        return 1;
    }
    std::promise<std::string> promesse;
    auto futur = promesse.get_future();
    std::atomic<bool> recu{false};
    std::optional<cadre::Application> appli;
    std::mutex m;
    Serveur serveur([&](std::string r) {
        if (recu.exchange(true))
            return;
        promesse.set_value(std::move(r));
        std::lock_guard l(m);
        if (appli)
            appli->quitter(0);
    });
    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gestionnaire_ipc([](cadre::Appel&& a) {
        if (a.requete.commande == "version_pelto") {
            a.reponse.valeur(std::string(configuration::VERSION));
            return true;
        }
        if (a.requete.commande == "archives_ouvrir_octets") {
            if (auto* o = std::get_if<std::vector<std::uint8_t>>(&a.requete.corps))
                a.reponse.octets(std::move(*o));
            else
                a.reponse.octets(std::vector<std::uint8_t>(16u << 20, 1));
            return true;
        }
        return false;
    });
    std::string origine = serveur.origine();
    c.preparation([origine](cadre::Application& a) -> std::expected<void, std::string> {
        cadre::OptionsFenetre o;
        o.label = "main";
        o.url = origine + "/";
        auto f = a.creer_fenetre(std::move(o));
        if (!f)
            return std::unexpected(f.error());
        return {};
    });
    auto contexte = configuration::contexte_pour_origine({}, origine);
    if (!contexte)
        return 1;
    auto construite = c.construire(std::move(*contexte));
    if (!construite)
        return 1;
    {
        std::lock_guard l(m);
        appli = *construite;
    }
    std::thread garde([&] {
        if (futur.wait_for(std::chrono::minutes(5)) != std::future_status::ready)
            construite->quitter(3);
    });
    int code = construite->executer([](cadre::Application&, cadre::EvenementExecution&) {});
    garde.join();
    {
        std::lock_guard l(m);
        appli.reset();
    }
    if (code != 0)
        return code;
    auto r = json::parse(futur.get(), nullptr, false);
    if (!r.is_object() || r.contains("erreur")) {
        std::fprintf(stderr, "échec : %s\n", r.dump().c_str());
        return 1;
    }
    auto ligne = [&](const char* nom, const char* pont, const char* fetch) {
        double p = r[pont].get<double>(), f = r[fetch].get<double>();
        std::printf("%-28s pont %9.3f ms   fetch boucle locale %9.3f ms\n", nom, p, f);
        std::printf("rapport temps pont / fetch boucle locale (%s) : %.2f\n", nom, f > 0 ? p / f : 0.0);
    };
    ligne("version_pelto (médiane)", "petit_pont", "petit_fetch");
    ligne("16 MiB aller-retour (médiane)", "gros_pont", "gros_fetch");
    std::printf("pont, 16 MiB à l'aller seulement %.3f ms, au retour seulement %.3f ms\n", r["aller_pont"].get<double>(),
                r["retour_pont"].get<double>());
    return 0;
}
