#include "internet/internet.hpp"
#include "coquille/texte.hpp"
#include "internet/internet_essai.hpp"
#include "internet/internet_texte.hpp"
#include "internet/internet_tls.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fichier_atomique.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#ifndef ZIZUZE_CONTACT_AGENT
#define ZIZUZE_CONTACT_AGENT "https://brenza.com"
#endif

namespace zizuze::internet {

namespace {

constexpr int delai_s = 20;
constexpr std::size_t limite_entetes = 65536;
// A whole request, redirects included: a server trickling bytes just within the read
// time-out must not hold the thread for ever.
constexpr std::chrono::milliseconds delai_requete_defaut{120000};
std::atomic<std::int64_t> delai_requete_ms{delai_requete_defaut.count()};

std::string texte_systeme(int code)
{
    if (code == EAGAIN || code == EWOULDBLOCK)
        return "délai dépassé";
    return std::strerror(code);
}

// ---- Test seam ----------------------------------------------------------------------------

std::mutex& verrou_essai()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::vector<std::uint16_t>>& table_essai()
{
    static std::map<std::string, std::vector<std::uint16_t>> t;
    return t;
}

std::optional<std::vector<std::uint16_t>> ports_essai(const std::string& hote)
{
    std::lock_guard garde(verrou_essai());
    auto it = table_essai().find(hote);
    if (it == table_essai().end())
        return std::nullopt;
    return it->second;
}

// ---- Socket BIO: send/recv with MSG_NOSIGNAL, keeping errno and the end of stream ---------

struct EtatBio {
    int fd = -1;
    int dernier_errno = 0;
    bool fin = false;
    std::optional<std::chrono::steady_clock::time_point> limite; // of the whole request
};

// Waits for bytes until the request's deadline (at most the read time-out); false with
// EAGAIN in dernier_errno when it passes.
bool attendre_limite(EtatBio* e)
{
    for (;;) {
        auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(*e->limite - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            e->dernier_errno = EAGAIN;
            return false;
        }
        pollfd p{e->fd, POLLIN, 0};
        int n = ::poll(&p, 1, int(std::min<std::int64_t>(reste.count(), delai_s * 1000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            e->dernier_errno = errno;
            return false;
        }
        if (n == 0) {
            e->dernier_errno = EAGAIN;
            return false;
        }
        return true;
    }
}

int bio_ecrire(BIO* b, const char* donnees, int n)
{
    auto* e = static_cast<EtatBio*>(BIO_get_data(b));
    for (;;) {
        ssize_t r = ::send(e->fd, donnees, std::size_t(n), MSG_NOSIGNAL);
        if (r >= 0)
            return int(r);
        if (errno == EINTR)
            continue;
        e->dernier_errno = errno;
        return -1;
    }
}

int bio_lire(BIO* b, char* tampon, int n)
{
    auto* e = static_cast<EtatBio*>(BIO_get_data(b));
    if (e->limite) {
        // Bytes already waiting are taken without a poll first: on a fast stream they nearly
        // always are, and the poll was a third of the system calls. The deadline still holds.
        if (std::chrono::steady_clock::now() >= *e->limite) {
            e->dernier_errno = EAGAIN;
            return -1;
        }
        ssize_t r = ::recv(e->fd, tampon, std::size_t(n), MSG_DONTWAIT);
        if (r > 0)
            return int(r);
        if (r == 0) {
            e->fin = true;
            return 0;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            e->dernier_errno = errno;
            return -1;
        }
        if (!attendre_limite(e))
            return -1;
    }
    for (;;) {
        ssize_t r = ::recv(e->fd, tampon, std::size_t(n), 0);
        if (r > 0)
            return int(r);
        if (r == 0) {
            e->fin = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        e->dernier_errno = errno;
        return -1;
    }
}

long bio_controle(BIO* b, int cmd, long, void*)
{
    auto* e = static_cast<EtatBio*>(BIO_get_data(b));
    switch (cmd) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return e && e->fin ? 1 : 0;
    default:
        return 0;
    }
}

int bio_creer(BIO* b)
{
    BIO_set_init(b, 1);
    return 1;
}

BIO_METHOD* methode_bio()
{
    static BIO_METHOD* m = [] {
        BIO_METHOD* meth = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zizuze-socket");
        BIO_meth_set_write(meth, bio_ecrire);
        BIO_meth_set_read(meth, bio_lire);
        BIO_meth_set_ctrl(meth, bio_controle);
        BIO_meth_set_create(meth, bio_creer);
        return meth;
    }();
    return m;
}

// The text of the first OpenSSL error of this thread's queue, empty when there is none.
std::string erreur_openssl()
{
    unsigned long code = ERR_get_error();
    if (code == 0)
        return {};
    char tampon[256];
    const char* raison = ERR_reason_error_string(code);
    if (raison)
        return raison;
    ERR_error_string_n(code, tampon, sizeof tampon);
    return tampon;
}

// rustls-like DNS name check: labels of letters, digits, "-" and "_", 1 to 63 bytes,
// no label starting or ending with "-", the last one not all digits.
bool nom_dns_valide(std::string_view nom)
{
    if (!nom.empty() && nom.back() == '.')
        nom.remove_suffix(1);
    if (nom.empty() || nom.size() > 253)
        return false;
    std::size_t debut = 0;
    bool dernier_numerique = false;
    while (debut <= nom.size()) {
        std::size_t fin = nom.find('.', debut);
        if (fin == std::string_view::npos)
            fin = nom.size();
        std::string_view etiquette = nom.substr(debut, fin - debut);
        if (etiquette.empty() || etiquette.size() > 63 || etiquette.front() == '-' || etiquette.back() == '-')
            return false;
        dernier_numerique = true;
        for (char c : etiquette) {
            bool chiffre = c >= '0' && c <= '9';
            bool lettre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!chiffre && !lettre && c != '-' && c != '_')
                return false;
            if (!chiffre)
                dernier_numerique = false;
        }
        debut = fin + 1;
    }
    return !dernier_numerique;
}

bool octets_de_controle(std::string_view texte)
{
    for (unsigned char c : texte)
        if (c < 0x21 || c == 0x7F)
            return true;
    return false;
}

// Connects to one address with a deadline; answers the socket or the errno.
std::expected<int, int> connecter_adresse(const sockaddr* adresse, socklen_t longueur, int famille,
                                          std::chrono::steady_clock::time_point limite)
{
    int fd = ::socket(famille, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::unexpected(errno);
    int r = ::connect(fd, adresse, longueur);
    if (r < 0 && errno != EINPROGRESS) {
        int e = errno;
        ::close(fd);
        return std::unexpected(e);
    }
    if (r < 0) {
        for (;;) {
            auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            if (reste.count() <= 0) {
                ::close(fd);
                return std::unexpected(ETIMEDOUT);
            }
            pollfd p{fd, POLLOUT, 0};
            int n = ::poll(&p, 1, int(reste.count()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int e = errno;
                ::close(fd);
                return std::unexpected(e);
            }
            if (n == 0)
                continue;
            int erreur = 0;
            socklen_t l = sizeof erreur;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erreur, &l);
            if (erreur != 0) {
                ::close(fd);
                return std::unexpected(erreur);
            }
            break;
        }
    }
    int drapeaux = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    return fd;
}

// A large body is written once into fresh memory. Its pages are made ready a few at a time
// just ahead of the reads: one call per 2 MiB in place of a fault per 4 KiB page, and never
// more than 2 MiB beyond what has arrived, whatever length the server announced. (Huge pages
// were tried: on a machine short of free memory each one waited for the kernel to compact and
// reclaim, which halved the speed.) A kernel without this call leaves the faults as they were.
void preparer_pages(std::string& tampon, std::size_t& prets, std::size_t jusqua)
{
    constexpr std::size_t pas = std::size_t(2) << 20;
    if (tampon.capacity() < pas || jusqua <= prets)
        return;
    const std::size_t fin = std::min(tampon.capacity(), std::max(jusqua, prets + pas));
    const auto debut = reinterpret_cast<std::uintptr_t>(tampon.data() + prets) & ~std::uintptr_t(4095);
    ::madvise(reinterpret_cast<void*>(debut), reinterpret_cast<std::uintptr_t>(tampon.data() + fin) - debut,
              MADV_POPULATE_WRITE);
    prets = fin;
}

bool commence_par(std::string_view texte, std::string_view debut)
{
    return texte.substr(0, debut.size()) == debut;
}

bool contient_sans_casse(std::string_view texte, std::string_view motif)
{
    if (motif.size() > texte.size())
        return false;
    for (std::size_t i = 0; i + motif.size() <= texte.size(); ++i)
        if (plateforme::egal_sans_casse_ascii(texte.substr(i, motif.size()), motif))
            return true;
    return false;
}

} // namespace

// ---- Test seam ----------------------------------------------------------------------------

void internet_essai_connecter_vers(const std::string& hote, std::uint16_t port)
{
    internet_essai_connecter_vers(hote, std::vector<std::uint16_t>{port});
}

void internet_essai_connecter_vers(const std::string& hote, std::vector<std::uint16_t> ports)
{
    std::lock_guard garde(verrou_essai());
    table_essai()[hote] = std::move(ports);
}

void internet_essai_delai_requete(std::optional<std::chrono::milliseconds> delai)
{
    delai_requete_ms = (delai ? *delai : delai_requete_defaut).count();
}

void internet_essai_oublier()
{
    std::lock_guard garde(verrou_essai());
    table_essai().clear();
}

// ---- Stream --------------------------------------------------------------------------------

struct FluxTls::Etat {
    int fd = -1;
    SSL* ssl = nullptr;
    EtatBio bio;
    std::shared_ptr<const ConfigTls> config; // keeps the context alive

    ~Etat()
    {
        if (ssl)
            SSL_free(ssl);
        if (fd >= 0)
            ::close(fd);
    }

    // Turns the outcome of an SSL call into an I/O error.
    ErreurEs erreur(int retour)
    {
        int genre = SSL_get_error(ssl, retour);
        std::string pile = erreur_openssl();
        ERR_clear_error();
        if (genre == SSL_ERROR_SYSCALL) {
            if (bio.dernier_errno != 0 && !bio.fin)
                return {ErreurEs::Genre::Autre, texte_systeme(bio.dernier_errno)};
            return {ErreurEs::Genre::FinInattendue, "connexion fermée sans fin de session TLS"};
        }
        if (genre == SSL_ERROR_SSL) {
            if (bio.fin && (pile.empty() || pile.find("unexpected eof") != std::string::npos))
                return {ErreurEs::Genre::FinInattendue, "connexion fermée sans fin de session TLS"};
            long verification = SSL_get_verify_result(ssl);
            if (verification != X509_V_OK)
                pile += fmt::format(" ({})", X509_verify_cert_error_string(verification));
            if (bio.dernier_errno != 0 && pile.empty())
                pile = texte_systeme(bio.dernier_errno);
            return {ErreurEs::Genre::Autre, pile.empty() ? "erreur TLS" : pile};
        }
        return {ErreurEs::Genre::Autre, pile.empty() ? fmt::format("erreur TLS {}", genre) : pile};
    }
};

FluxTls::FluxTls(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
FluxTls::FluxTls(FluxTls&&) noexcept = default;
FluxTls& FluxTls::operator=(FluxTls&&) noexcept = default;
FluxTls::~FluxTls() = default;

std::expected<std::size_t, ErreurEs> FluxTls::lire(char* tampon, std::size_t n)
{
    if (n == 0)
        return 0;
    ERR_clear_error();
    etat_->bio.dernier_errno = 0;
    int lu = SSL_read(etat_->ssl, tampon, int(std::min<std::size_t>(n, 1u << 30)));
    if (lu > 0)
        return std::size_t(lu);
    if (SSL_get_error(etat_->ssl, lu) == SSL_ERROR_ZERO_RETURN)
        return 0;
    return std::unexpected(etat_->erreur(lu));
}

void FluxTls::limiter(std::chrono::steady_clock::time_point limite)
{
    etat_->bio.limite = limite;
}

std::expected<void, ErreurEs> FluxTls::ecrire_tout(std::string_view donnees)
{
    while (!donnees.empty()) {
        ERR_clear_error();
        etat_->bio.dernier_errno = 0;
        int n = SSL_write(etat_->ssl, donnees.data(), int(std::min<std::size_t>(donnees.size(), 1u << 30)));
        if (n <= 0)
            return std::unexpected(etat_->erreur(n));
        donnees.remove_prefix(std::size_t(n));
    }
    return {};
}

// ---- TLS configuration ---------------------------------------------------------------------

ConfigTls::~ConfigTls()
{
    SSL_CTX_free(contexte_);
}

namespace {

void journal_certificat(const std::string& texte)
{
    fmt::print(stderr, "médiathèque : certificat du système illisible : {}\n", texte);
}

// Adds every certificate of a PEM text; counts the blocks that do not parse.
void charger_pem(std::string_view texte, X509_STORE* magasin, std::size_t& ajoutes, std::size_t& ignores)
{
    std::size_t pos = 0;
    while ((pos = texte.find("-----BEGIN ", pos)) != std::string_view::npos) {
        std::size_t fin_type = texte.find("-----", pos + 11);
        if (fin_type == std::string_view::npos)
            break;
        std::string_view type = texte.substr(pos + 11, fin_type - pos - 11);
        std::string marque_fin = fmt::format("-----END {}-----", type);
        std::size_t fin = texte.find(marque_fin, fin_type);
        if (fin == std::string_view::npos) {
            if (type.find("CERTIFICATE") != std::string_view::npos)
                ++ignores;
            break;
        }
        fin += marque_fin.size();
        if (type == "CERTIFICATE" || type == "TRUSTED CERTIFICATE" || type == "X509 CERTIFICATE") {
            std::string_view bloc = texte.substr(pos, fin - pos);
            BIO* b = BIO_new_mem_buf(bloc.data(), int(bloc.size()));
            X509* certificat = PEM_read_bio_X509_AUX(b, nullptr, nullptr, nullptr);
            BIO_free(b);
            if (certificat && X509_STORE_add_cert(magasin, certificat) == 1)
                ++ajoutes;
            else
                ++ignores;
            X509_free(certificat);
            ERR_clear_error();
        }
        pos = fin;
    }
}

void charger_fichier(const std::filesystem::path& chemin, bool absent_silencieux, X509_STORE* magasin,
                     std::size_t& ajoutes, std::size_t& ignores)
{
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (!(absent_silencieux && errno == ENOENT))
            journal_certificat(fmt::format("{} : {}", chemin.string(), std::strerror(errno)));
        return;
    }
    std::string contenu;
    char tampon[65536];
    for (;;) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            journal_certificat(fmt::format("{} : {}", chemin.string(), std::strerror(errno)));
            ::close(fd);
            return;
        }
        if (n == 0)
            break;
        contenu.append(tampon, std::size_t(n));
        if (contenu.size() > (64u << 20)) {
            journal_certificat(fmt::format("{} : fichier trop gros", chemin.string()));
            ::close(fd);
            return;
        }
    }
    ::close(fd);
    charger_pem(contenu, magasin, ajoutes, ignores);
}

void charger_dossier(const std::filesystem::path& dossier, bool absent_silencieux, X509_STORE* magasin,
                     std::size_t& ajoutes, std::size_t& ignores, std::vector<std::filesystem::path>& vus)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(dossier, ec);
    if (ec) {
        if (!(absent_silencieux && ec == std::errc::no_such_file_or_directory))
            journal_certificat(fmt::format("{} : {}", dossier.string(), ec.message()));
        return;
    }
    std::vector<std::filesystem::path> fichiers;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file(ec))
            fichiers.push_back(it->path());
    }
    std::sort(fichiers.begin(), fichiers.end());
    for (const auto& f : fichiers) {
        auto canonique = std::filesystem::canonical(f, ec);
        if (ec)
            canonique = f;
        if (std::find(vus.begin(), vus.end(), canonique) != vus.end())
            continue;
        vus.push_back(canonique);
        charger_fichier(f, false, magasin, ajoutes, ignores);
    }
}

} // namespace

std::expected<std::shared_ptr<const ConfigTls>, std::string> internet_config_tls_creer()
{
    X509_STORE* magasin = X509_STORE_new();
    if (!magasin)
        return std::unexpected(erreur_openssl());
    std::size_t ajoutes = 0, ignores = 0;
    std::vector<std::filesystem::path> vus;

    const char* fichier_env = std::getenv("SSL_CERT_FILE");
    const char* dossier_env = std::getenv("SSL_CERT_DIR");
    bool env_fichier = fichier_env && *fichier_env;
    bool env_dossier = dossier_env && *dossier_env;
    auto charger_dossiers = [&](std::string_view liste, bool silencieux) {
        std::size_t debut = 0;
        while (debut <= liste.size()) {
            std::size_t fin = liste.find(':', debut);
            if (fin == std::string_view::npos)
                fin = liste.size();
            if (fin > debut)
                charger_dossier(std::string(liste.substr(debut, fin - debut)), silencieux, magasin, ajoutes, ignores, vus);
            debut = fin + 1;
        }
    };
    if (env_fichier || env_dossier) {
        if (env_fichier) {
            std::error_code ec;
            auto c = std::filesystem::canonical(fichier_env, ec);
            vus.push_back(ec ? std::filesystem::path(fichier_env) : c);
            charger_fichier(fichier_env, false, magasin, ajoutes, ignores);
        }
        if (env_dossier)
            charger_dossiers(dossier_env, false);
    } else {
        std::error_code ec;
        std::filesystem::path fichier = X509_get_default_cert_file();
        auto c = std::filesystem::canonical(fichier, ec);
        vus.push_back(ec ? fichier : c);
        charger_fichier(fichier, true, magasin, ajoutes, ignores);
        charger_dossiers(X509_get_default_cert_dir(), true);
    }
    if (ajoutes == 0) {
        X509_STORE_free(magasin);
        return std::unexpected(fmt::format("aucun certificat de confiance sur ce système ({} ignorés)", ignores));
    }
    // Every certificate of the store is an anchor, as a trust store means.
    X509_STORE_set_flags(magasin, X509_V_FLAG_PARTIAL_CHAIN);

    SSL_CTX* contexte = SSL_CTX_new(TLS_client_method());
    if (!contexte) {
        X509_STORE_free(magasin);
        return std::unexpected(erreur_openssl());
    }
    SSL_CTX_set_cert_store(contexte, magasin);
    if (SSL_CTX_set_min_proto_version(contexte, TLS1_2_VERSION) != 1
        || SSL_CTX_set_max_proto_version(contexte, TLS1_3_VERSION) != 1) {
        std::string e = erreur_openssl();
        SSL_CTX_free(contexte);
        return std::unexpected(e);
    }
    SSL_CTX_set_verify(contexte, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_options(contexte, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_read_ahead(contexte, 1);
    return std::make_shared<const ConfigTls>(contexte);
}

std::expected<std::shared_ptr<const ConfigTls>, std::string> internet_config_tls()
{
    static std::once_flag une_fois;
    static std::expected<std::shared_ptr<const ConfigTls>, std::string> config;
    std::call_once(une_fois, [] { config = internet_config_tls_creer(); });
    return config;
}

// ---- Address, connection, request ----------------------------------------------------------

const std::string& internet_agent_utilisateur()
{
    static const std::string agent = fmt::format("ZIZUZE-PC/1.1.81 ({})", ZIZUZE_CONTACT_AGENT);
    return agent;
}

std::expected<AdresseHttps, std::string> internet_analyser_adresse(std::string_view adresse)
{
    constexpr std::string_view schema = "https://";
    if (!commence_par(adresse, schema))
        return std::unexpected("seul https:// est permis");
    std::string_view reste = adresse.substr(schema.size());
    std::size_t barre = reste.find('/');
    std::string_view hote = reste.substr(0, barre);
    std::string_view chemin = barre == std::string_view::npos ? std::string_view("/") : reste.substr(barre);
    // Addresses come from outside answers: a control byte would split the request line.
    if (hote.empty() || hote.find_first_of("@ :") != std::string_view::npos || octets_de_controle(hote)) {
        // The text reaches logs and pages: no line break or other control byte from outside.
        std::string montre(hote);
        for (char& c : montre)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        return std::unexpected(fmt::format("hôte invalide : {}", montre));
    }
    if (octets_de_controle(chemin))
        return std::unexpected(fmt::format("{} : chemin invalide (caractère de contrôle ou espace)", hote));
    return AdresseHttps{std::string(hote), std::string(chemin)};
}

std::expected<FluxTls, std::string> internet_connecter(const std::string& hote)
{
    using horloge = std::chrono::steady_clock;
    struct Candidate {
        sockaddr_storage adresse{};
        socklen_t longueur = 0;
        int famille = 0;
    };
    std::vector<Candidate> candidates;
    if (auto ports = ports_essai(hote)) {
        for (auto port : *ports) {
            Candidate c;
            auto* v4 = reinterpret_cast<sockaddr_in*>(&c.adresse);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            c.longueur = sizeof(sockaddr_in);
            c.famille = AF_INET;
            candidates.push_back(c);
        }
    } else {
        addrinfo indices{};
        indices.ai_family = AF_UNSPEC;
        indices.ai_socktype = SOCK_STREAM;
        addrinfo* liste = nullptr;
        int r = ::getaddrinfo(hote.c_str(), "443", &indices, &liste);
        if (r != 0) {
            std::string cause = r == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(r);
            return std::unexpected(fmt::format("{} : adresse introuvable ({})", hote, cause));
        }
        for (addrinfo* a = liste; a; a = a->ai_next) {
            if (a->ai_addrlen > sizeof(sockaddr_storage))
                continue;
            Candidate c;
            std::memcpy(&c.adresse, a->ai_addr, a->ai_addrlen);
            c.longueur = a->ai_addrlen;
            c.famille = a->ai_family;
            candidates.push_back(c);
        }
        ::freeaddrinfo(liste);
        if (candidates.empty())
            return std::unexpected(fmt::format("{} : aucune adresse", hote));
    }

    // Each address in turn within the 20 s budget, so that an unreachable first address
    // (often IPv6) does not sink the request; each gets a fair share of what is left.
    auto limite = horloge::now() + std::chrono::seconds(delai_s);
    int fd = -1;
    int derniere = ETIMEDOUT;
    for (std::size_t i = 0; i < candidates.size() && fd < 0; ++i) {
        auto reste = limite - horloge::now();
        if (reste <= horloge::duration::zero())
            break;
        auto part = reste / std::int64_t(candidates.size() - i);
        auto r = connecter_adresse(reinterpret_cast<const sockaddr*>(&candidates[i].adresse), candidates[i].longueur,
                                   candidates[i].famille, horloge::now() + part);
        if (r)
            fd = *r;
        else
            derniere = r.error();
    }
    if (fd < 0)
        return std::unexpected(fmt::format("{} : {}", hote, texte_systeme(derniere)));

    auto etat = std::make_unique<FluxTls::Etat>();
    etat->fd = fd;
    timeval tv{delai_s, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        return std::unexpected(std::string(std::strerror(errno)));

    in_addr ip4{};
    bool ip = ::inet_pton(AF_INET, hote.c_str(), &ip4) == 1;
    if (!ip && !nom_dns_valide(hote))
        return std::unexpected("invalid dns name");

    auto config = internet_config_tls();
    if (!config)
        return std::unexpected(config.error());
    etat->config = *config;

    ERR_clear_error();
    etat->ssl = SSL_new((*config)->contexte());
    if (!etat->ssl)
        return std::unexpected(erreur_openssl());
    etat->bio.fd = fd;
    BIO* bio = BIO_new(methode_bio());
    if (!bio)
        return std::unexpected(erreur_openssl());
    BIO_set_data(bio, &etat->bio);
    SSL_set_bio(etat->ssl, bio, bio);
    bool ok;
    if (ip) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(etat->ssl), hote.c_str()) == 1;
    } else {
        std::string nom = hote;
        if (nom.back() == '.')
            nom.pop_back();
        // "*" stands for a whole label only: "pa*.example.org" names nothing.
        SSL_set_hostflags(etat->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ok = SSL_set_tlsext_host_name(etat->ssl, nom.c_str()) == 1 && SSL_set1_host(etat->ssl, nom.c_str()) == 1;
    }
    if (!ok)
        return std::unexpected(erreur_openssl());
    SSL_set_connect_state(etat->ssl);
    return FluxTls(std::move(etat));
}

std::expected<void, std::string> internet_requete_get(FluxTls& flux, const std::string& hote, const std::string& chemin,
                                                      std::string_view accepte,
                                                      const std::optional<std::string>& autorisation)
{
    // Nothing that could end a line or a field goes on the wire.
    if (octets_de_controle(hote) || octets_de_controle(chemin))
        return std::unexpected("requête refusée : caractère de contrôle dans l'adresse");
    if (accepte.find_first_of("\r\n") != std::string_view::npos
        || (autorisation && autorisation->find_first_of("\r\n") != std::string::npos))
        return std::unexpected("requête refusée : fin de ligne dans un en-tête");
    std::string ligne_autorisation = autorisation ? fmt::format("Authorization: {}\r\n", *autorisation) : std::string();
    std::string requete = fmt::format(
        "GET {} HTTP/1.1\r\nHost: {}\r\nUser-Agent: {}\r\nAccept: {}\r\n{}Accept-Encoding: identity\r\nConnection: close\r\n\r\n",
        chemin, hote, internet_agent_utilisateur(), accepte, ligne_autorisation);
    auto r = flux.ecrire_tout(requete);
    if (!r)
        return std::unexpected(r.error().message);
    return {};
}

// ---- Reading -------------------------------------------------------------------------------

std::expected<EntetesLus, ErreurEs> internet_lire_entetes(FluxTls& flux)
{
    std::string tampon;
    std::size_t fin = std::string::npos;
    std::size_t depuis = 0;
    char bloc[4096];
    for (;;) {
        if (tampon.size() >= 4) {
            fin = tampon.find("\r\n\r\n", depuis);
            if (fin != std::string::npos)
                break;
            depuis = tampon.size() - 3;
            if (tampon.size() > limite_entetes)
                return std::unexpected(ErreurEs{ErreurEs::Genre::DonneesInvalides, "en-têtes trop longs"});
        }
        auto lu = flux.lire(bloc, sizeof bloc);
        if (!lu)
            return std::unexpected(lu.error());
        if (*lu == 0)
            return std::unexpected(ErreurEs{ErreurEs::Genre::FinInattendue, "réponse coupée avant les en-têtes"});
        tampon.append(bloc, *lu);
    }
    auto analyse = texte_reseau::entetes_analyser(std::string_view(tampon).substr(0, fin));
    if (!analyse)
        return std::unexpected(analyse.error());
    analyse->debut_corps = tampon.substr(fin + 4);
    return std::move(*analyse);
}

std::expected<EntetesLus, ErreurEs> texte_reseau::entetes_analyser(std::string_view tete)
{
    EntetesLus resultat;
    std::string texte = texte_reseau::utf8_avec_remplacement(tete);
    std::string_view vue = texte;
    std::size_t fin_ligne = vue.find("\r\n");
    std::string_view statut = vue.substr(0, fin_ligne);
    auto mots = texte_reseau::mots(statut);
    auto code = mots.size() >= 2 ? plateforme::lire_decimal(mots[1]) : std::nullopt;
    if (!code || *code > 65535)
        return std::unexpected(ErreurEs{ErreurEs::Genre::DonneesInvalides, "ligne de statut illisible"});
    resultat.statut = std::uint16_t(*code);
    while (fin_ligne != std::string_view::npos) {
        vue.remove_prefix(fin_ligne + 2);
        fin_ligne = vue.find("\r\n");
        std::string_view ligne = vue.substr(0, fin_ligne);
        std::size_t deux_points = ligne.find(':');
        if (deux_points == std::string_view::npos)
            continue;
        std::string nom = plateforme::minuscules_ascii(coquille::rogner(ligne.substr(0, deux_points)));
        resultat.entetes.emplace_back(std::move(nom), std::string(coquille::rogner(ligne.substr(deux_points + 1))));
    }
    return resultat;
}

std::optional<std::string> entete_valeur(const ListeEntetes& entetes, std::string_view nom)
{
    for (const auto& [n, v] : entetes)
        if (n == nom)
            return v;
    return std::nullopt;
}

std::expected<std::string, std::string> internet_lire_morceaux(std::string_view corps)
{
    if (corps.empty())
        return std::unexpected("morceau sans taille");
    std::string sortie;
    std::size_t pos = 0;
    for (;;) {
        if (corps.size() - pos < 2)
            return std::unexpected("morceau sans taille");
        std::size_t crlf = corps.find("\r\n", pos);
        if (crlf == std::string_view::npos)
            return std::unexpected("morceau sans taille");
        std::string ligne = texte_reseau::utf8_avec_remplacement(corps.substr(pos, crlf - pos));
        std::string_view taille_texte = ligne;
        taille_texte = taille_texte.substr(0, taille_texte.find(';'));
        auto taille = texte_reseau::lire_hexadecimal(coquille::rogner(taille_texte));
        if (!taille)
            return std::unexpected(fmt::format("taille de morceau : {}", taille.error()));
        if (*taille == 0)
            return sortie;
        std::size_t debut = crlf + 2;
        if (*taille > corps.size() - debut)
            return std::unexpected("morceau tronqué");
        sortie.append(corps.substr(debut, std::size_t(*taille)));
        pos = debut + std::size_t(*taille);
        if (corps.size() - pos < 2)
            return std::unexpected("morceau tronqué");
        pos += 2;
    }
}

std::expected<ReponseHttp, std::string> internet_get(std::string_view adresse_initiale, std::string_view accepte,
                                                     std::uint64_t plafond,
                                                     const std::optional<std::string>& autorisation)
{
    std::string adresse(adresse_initiale);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delai_requete_ms.load());
    int redirections = 0;
    const std::uint64_t limite_lecture = plafond > UINT64_MAX - limite_entetes ? UINT64_MAX : plafond + limite_entetes;
    for (;;) {
        auto analyse = internet_analyser_adresse(adresse);
        if (!analyse)
            return std::unexpected(analyse.error());
        const std::string& hote = analyse->hote;
        auto flux = internet_connecter(hote);
        if (!flux)
            return std::unexpected(flux.error());
        flux->limiter(limite);
        if (auto r = internet_requete_get(*flux, hote, analyse->chemin, accepte, autorisation); !r)
            return std::unexpected(fmt::format("{} : {}", hote, r.error()));
        auto entetes = internet_lire_entetes(*flux);
        if (!entetes)
            return std::unexpected(fmt::format("{} : {}", hote, entetes.error().message));
        ++redirections;

        auto longueur_annoncee = [&]() -> std::optional<std::uint64_t> {
            auto v = entete_valeur(entetes->entetes, "content-length");
            return v ? plateforme::lire_decimal(*v) : std::nullopt;
        }();
        bool morceaux = false;
        for (const auto& [n, v] : entetes->entetes)
            if (n == "transfer-encoding" && contient_sans_casse(v, "chunked"))
                morceaux = true;

        std::string corps = std::move(entetes->debut_corps);
        if (!morceaux && longueur_annoncee) {
            corps.reserve(std::size_t(std::min<std::uint64_t>(*longueur_annoncee, std::min<std::uint64_t>(plafond, 1u << 30))));
        }
        std::size_t pages_pretes = corps.size();
        bool fin_coupee = false;
        if (corps.size() > limite_lecture)
            return std::unexpected(fmt::format("{} : réponse trop grosse", hote));
        std::string bloc(16384, '\0');
        for (;;) {
            // Into the body's reserved room when it has some, so that each byte is copied once
            // (a 256 MiB body spent a twentieth of its time on the second copy); past it, the
            // block, so that a full body never grows for the closing read.
            std::expected<std::size_t, ErreurEs> lu = std::size_t{0};
            if (const std::size_t place = corps.capacity() - corps.size(); place > 0) {
                const std::size_t avant = corps.size(), n = std::min(place, bloc.size());
                preparer_pages(corps, pages_pretes, avant + n);
                corps.resize_and_overwrite(avant + n, [&](char* p, std::size_t) {
                    lu = flux->lire(p + avant, n);
                    return avant + (lu ? *lu : 0);
                });
            } else {
                lu = flux->lire(bloc.data(), bloc.size());
                if (lu)
                    corps.append(bloc.data(), *lu);
            }
            if (!lu) {
                if (lu.error().genre == ErreurEs::Genre::FinInattendue) {
                    fin_coupee = true;
                    break;
                }
                return std::unexpected(fmt::format("{} : {}", hote, lu.error().message));
            }
            if (*lu == 0)
                break;
            if (corps.size() > limite_lecture)
                return std::unexpected(fmt::format("{} : réponse trop grosse", hote));
        }

        if (morceaux) {
            auto decode = internet_lire_morceaux(corps);
            if (!decode)
                return std::unexpected(decode.error());
            corps = std::move(*decode);
        } else if (longueur_annoncee) {
            if (corps.size() < *longueur_annoncee)
                return std::unexpected(fmt::format("{} : réponse tronquée ({} / {})", hote, corps.size(), *longueur_annoncee));
            corps.resize(std::size_t(*longueur_annoncee));
        } else if (fin_coupee && entetes->statut != 204 && entetes->statut != 304) {
            // Without a length, only the TLS closing message proves the body is whole.
            return std::unexpected(fmt::format("{} : réponse tronquée ({} octets, connexion coupée sans fin TLS)", hote, corps.size()));
        }
        if (corps.size() > plafond)
            return std::unexpected(fmt::format("{} : réponse trop grosse", hote));

        const auto statut = entetes->statut;
        if (!autorisation && (statut == 301 || statut == 302 || statut == 303 || statut == 307 || statut == 308)) {
            auto lieu = entete_valeur(entetes->entetes, "location");
            std::optional<std::string> suivante;
            if (lieu && commence_par(*lieu, "https://"))
                suivante = *lieu;
            else if (lieu && commence_par(*lieu, "/"))
                suivante = fmt::format("https://{}{}", hote, *lieu);
            if (suivante) {
                if (redirections >= 4)
                    return std::unexpected("trop de redirections");
                adresse = std::move(*suivante);
                continue;
            }
        }
        return ReponseHttp{std::move(entetes->entetes), std::move(corps), statut};
    }
}

// ---- Verified download ---------------------------------------------------------------------

std::expected<void, std::string> internet_telecharger_verifie(const std::filesystem::path& partiel,
                                                              std::string_view deja_recus, FluxTls& flux,
                                                              const ProgressionTelechargement& progression,
                                                              std::optional<std::uint64_t> taille_attendue,
                                                              std::string_view empreinte_attendue,
                                                              const std::filesystem::path& final_)
{
    // Replace any old partial file without following a link planted in its place.
    if (::unlink(partiel.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(std::string(std::strerror(errno)));
    int fd = ::open(partiel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    struct Fermeture {
        int& fd;
        ~Fermeture()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } fermeture{fd};

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> empreinte(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!empreinte || EVP_DigestInit_ex(empreinte.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(erreur_openssl());

    auto ecrire = [&](std::string_view d) -> std::expected<void, std::string> {
        EVP_DigestUpdate(empreinte.get(), d.data(), d.size());
        if (const int e = plateforme::ecrire_tout(fd, d); e != 0)
            return std::unexpected(std::string(std::strerror(e)));
        return {};
    };
    // More than the expected size is refused before it reaches the disk, and the partial
    // file goes: a server must not be able to fill the disk.
    auto trop_gros = [&]() -> std::expected<void, std::string> {
        int f = fd;
        fd = -1;
        ::close(f);
        ::unlink(partiel.c_str());
        return std::unexpected(fmt::format("téléchargement plus gros que prévu (plus de {} octets)", *taille_attendue));
    };
    if (taille_attendue && deja_recus.size() > *taille_attendue)
        return trop_gros();
    if (auto r = ecrire(deja_recus); !r)
        return r;
    std::uint64_t total = deja_recus.size();
    bool fin_coupee = false;
    std::string bloc(262144, '\0');
    for (;;) {
        auto lu = flux.lire(bloc.data(), bloc.size());
        if (!lu) {
            if (lu.error().genre == ErreurEs::Genre::FinInattendue) {
                fin_coupee = true;
                break;
            }
            return std::unexpected(lu.error().message);
        }
        if (*lu == 0)
            break;
        if (taille_attendue && *lu > *taille_attendue - total)
            return trop_gros();
        if (auto r = ecrire(std::string_view(bloc.data(), *lu)); !r)
            return r;
        total += *lu;
        if (progression)
            progression(total, taille_attendue);
    }
    // A cut connection is only a complete download when the announced size was met.
    if ((taille_attendue && total != *taille_attendue) || (fin_coupee && !taille_attendue))
        return std::unexpected(fmt::format("téléchargement incomplet ({} octets)", total));

    unsigned char octets[EVP_MAX_MD_SIZE];
    unsigned int longueur = 0;
    EVP_DigestFinal_ex(empreinte.get(), octets, &longueur);
    std::string hexa;
    for (unsigned int i = 0; i < longueur; ++i)
        hexa += fmt::format("{:02x}", octets[i]);
    if (!plateforme::egal_sans_casse_ascii(hexa, empreinte_attendue))
        return std::unexpected(fmt::format("empreinte inattendue ({}…)", hexa.substr(0, 16)));

    if (::fsync(fd) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    int f = fd;
    fd = -1;
    if (::close(f) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    std::error_code ec;
    std::filesystem::rename(partiel, final_, ec);
    if (ec)
        return std::unexpected(ec.message());
    return {};
}

} // namespace zizuze::internet
