#include "ecrans/relais/flux_tunnel.hpp"

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace zizuze::ecrans::relais {

namespace {

FluxTunnel* flux_de(BIO* b)
{
    return static_cast<FluxTunnel*>(BIO_get_data(b));
}

int bio_lire(BIO* b, char* tampon, std::size_t taille, std::size_t* lu)
{
    BIO_clear_retry_flags(b);
    return flux_de(b)->bio_lire(tampon, taille, lu);
}

int bio_ecrire(BIO* b, const char* octets, std::size_t taille, std::size_t* ecrit)
{
    BIO_clear_retry_flags(b);
    return flux_de(b)->bio_ecrire(octets, taille, ecrit);
}

long bio_ctrl(BIO*, int cmd, long, void*)
{
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int bio_creer(BIO* b)
{
    BIO_set_init(b, 1);
    return 1;
}

BIO_METHOD* methode_tunnel()
{
    static BIO_METHOD* m = [] {
        auto* x = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tunnel du relais");
        if (x) {
            BIO_meth_set_read_ex(x, bio_lire);
            BIO_meth_set_write_ex(x, bio_ecrire);
            BIO_meth_set_ctrl(x, bio_ctrl);
            BIO_meth_set_create(x, bio_creer);
        }
        return x;
    }();
    return m;
}

std::string erreur_openssl()
{
    char m[256] = "erreur TLS";
    if (const auto e = ERR_get_error())
        ERR_error_string_n(e, m, sizeof m);
    ERR_clear_error();
    return m;
}

} // namespace

std::expected<std::unique_ptr<FluxTunnel>, std::string> FluxTunnel::creer(const ConfigTls& config, Tunnel& tunnel)
{
    ERR_clear_error();
    auto* methode = methode_tunnel();
    if (!methode)
        return std::unexpected(erreur_openssl());
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(config.contexte_ssl()));
    if (!ssl)
        return std::unexpected(erreur_openssl());
    BIO* bio = BIO_new(methode);
    if (!bio) {
        SSL_free(ssl);
        return std::unexpected(erreur_openssl());
    }
    std::unique_ptr<FluxTunnel> f(new FluxTunnel(tunnel));
    BIO_set_data(bio, f.get());
    SSL_set_bio(ssl, bio, bio);
    SSL_set_accept_state(ssl);
    f->ssl_ = ssl;
    return f;
}

FluxTunnel::~FluxTunnel()
{
    SSL_free(static_cast<SSL*>(ssl_));
}

int FluxTunnel::bio_lire(char* tampon, std::size_t taille, std::size_t* lu)
{
    using namespace std::chrono;
    auto delai = delai_lecture_ms_;
    if (echeance_) {
        const auto reste = ceil<milliseconds>(*echeance_ - steady_clock::now()).count();
        if (reste <= 0) {
            erreur_tunnel_ = ErreurFlux{GenreErreurFlux::delai, "délai dépassé"};
            return 0;
        }
        delai = std::min<std::uint64_t>(delai, static_cast<std::uint64_t>(reste));
    }
    tunnel_.lien.delais->lecture_ms.exchange(std::max<std::uint64_t>(delai, 1));
    auto n = tunnel_lire(tunnel_, tampon, taille);
    if (!n) {
        erreur_tunnel_ = n.error();
        return 0;
    }
    if (*n == 0) {
        fin_tunnel_ = true;
        return 0;
    }
    *lu = *n;
    return 1;
}

int FluxTunnel::bio_ecrire(const char* octets, std::size_t taille, std::size_t* ecrit)
{
    auto n = tunnel_ecrire(tunnel_, std::string_view(octets, taille));
    if (!n) {
        erreur_tunnel_ = n.error();
        return 0;
    }
    *ecrit = *n;
    return 1;
}

ErreurFlux FluxTunnel::erreur(int code)
{
    en_echec_ = true;
    if (erreur_tunnel_)
        return *std::exchange(erreur_tunnel_, std::nullopt);
    if (code == SSL_ERROR_SSL)
        return ErreurFlux{GenreErreurFlux::donnees_invalides, erreur_openssl()};
    return ErreurFlux{GenreErreurFlux::autre, "erreur TLS"};
}

std::expected<std::size_t, ErreurFlux> FluxTunnel::lire(char* tampon, std::size_t taille)
{
    auto* ssl = static_cast<SSL*>(ssl_);
    ERR_clear_error();
    std::size_t lu = 0;
    const int rc = SSL_read_ex(ssl, tampon, taille, &lu);
    if (rc == 1)
        return lu;
    const int code = SSL_get_error(ssl, rc);
    if (code == SSL_ERROR_ZERO_RETURN)
        return std::size_t{0};
    if (fin_tunnel_ && !erreur_tunnel_) {
        // The phone went without a close notification: an end like any other.
        ERR_clear_error();
        en_echec_ = true;
        return std::size_t{0};
    }
    return std::unexpected(erreur(code));
}

std::expected<void, ErreurFlux> FluxTunnel::ecrire_tout(std::string_view o)
{
    auto* ssl = static_cast<SSL*>(ssl_);
    while (!o.empty()) {
        ERR_clear_error();
        std::size_t ecrit = 0;
        const int rc = SSL_write_ex(ssl, o.data(), o.size(), &ecrit);
        if (rc != 1)
            return std::unexpected(erreur(SSL_get_error(ssl, rc)));
        o.remove_prefix(ecrit);
    }
    return {};
}

std::expected<void, ErreurFlux> FluxTunnel::regler_delai_lecture(std::chrono::milliseconds delai)
{
    delai_lecture_ms_ = static_cast<std::uint64_t>(std::max<std::int64_t>(1, delai.count()));
    return {};
}

std::expected<void, ErreurFlux> FluxTunnel::fermer()
{
    auto* ssl = static_cast<SSL*>(ssl_);
    if (en_echec_ || !SSL_is_init_finished(ssl))
        return {};
    ERR_clear_error();
    if (SSL_shutdown(ssl) < 0)
        return std::unexpected(erreur(SSL_get_error(ssl, -1)));
    return {};
}

} // namespace zizuze::ecrans::relais
