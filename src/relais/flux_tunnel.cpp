#include "relais/flux_tunnel.hpp"

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/ssl.h>

namespace zizuze::relais {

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

BIO_METHOD* methode_tunnel()
{
    static BIO_METHOD* m = ecrans::methode_bio_flux("tunnel du relais", bio_lire, bio_ecrire, bio_ctrl);
    return m;
}

} // namespace

std::expected<std::unique_ptr<FluxTunnel>, std::string> FluxTunnel::creer(const ecrans::ConfigTls& config, Tunnel& tunnel)
{
    auto ssl = ecrans::ssl_serveur_sur_bio(config.contexte_ssl(), methode_tunnel());
    if (!ssl)
        return std::unexpected(ssl.error());
    std::unique_ptr<FluxTunnel> f(new FluxTunnel(tunnel));
    BIO_set_data(SSL_get_rbio(static_cast<SSL*>(*ssl)), f.get());
    f->session_ = std::make_unique<ecrans::SessionTls>(*ssl, ecrans::ModeTls::bloquant);
    return f;
}

int FluxTunnel::bio_lire(char* tampon, std::size_t taille, std::size_t* lu)
{
    using namespace std::chrono;
    auto delai = delai_lecture_ms_;
    if (echeance_) {
        const auto reste = ceil<milliseconds>(*echeance_ - steady_clock::now()).count();
        if (reste <= 0) {
            session_->noter_erreur_dessous(ecrans::ErreurFlux{ecrans::GenreErreurFlux::delai, "délai dépassé"});
            return 0;
        }
        delai = std::min<std::uint64_t>(delai, static_cast<std::uint64_t>(reste));
    }
    tunnel_.lien.delais->lecture_ms.exchange(std::max<std::uint64_t>(delai, 1));
    auto n = tunnel_lire(tunnel_, tampon, taille);
    if (!n) {
        session_->noter_erreur_dessous(n.error());
        return 0;
    }
    if (*n == 0) {
        session_->noter_fin_dessous();
        return 0;
    }
    *lu = *n;
    return 1;
}

int FluxTunnel::bio_ecrire(const char* octets, std::size_t taille, std::size_t* ecrit)
{
    auto n = tunnel_ecrire(tunnel_, std::string_view(octets, taille));
    if (!n) {
        session_->noter_erreur_dessous(n.error());
        return 0;
    }
    *ecrit = *n;
    return 1;
}

std::expected<void, ecrans::ErreurFlux> FluxTunnel::regler_delai_lecture(std::chrono::milliseconds delai)
{
    delai_lecture_ms_ = static_cast<std::uint64_t>(std::max<std::int64_t>(1, delai.count()));
    return {};
}

} // namespace zizuze::relais
