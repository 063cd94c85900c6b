#include "ecrans/certificat.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "coquille/texte.hpp"
#include "ecrans/fichier_prive.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::ecrans {

namespace {

std::string erreur_openssl()
{
    std::string m;
    while (const auto e = ERR_get_error()) {
        char tampon[256];
        ERR_error_string_n(e, tampon, sizeof tampon);
        if (!m.empty())
            m += "; ";
        m += tampon;
    }
    return m.empty() ? std::string("erreur inconnue") : m;
}

template <class T, void (*F)(T*)>
struct Liberer {
    void operator()(T* p) const { F(p); }
};
using Cle = std::unique_ptr<EVP_PKEY, Liberer<EVP_PKEY, EVP_PKEY_free>>;
using Certificat = std::unique_ptr<X509, Liberer<X509, X509_free>>;
using Pkcs8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Liberer<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

template <class F, class T>
std::vector<std::uint8_t> en_der(F i2d, T* objet)
{
    const int n = i2d(objet, nullptr);
    if (n <= 0)
        return {};
    std::vector<std::uint8_t> der(static_cast<std::size_t>(n));
    auto* p = der.data();
    i2d(objet, &p);
    return der;
}

} // namespace

ConfigTls::~ConfigTls()
{
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::expected<ConfigTlsPartagee, std::string> config_tls_ecrans(const CertificatEcrans& r)
{
    ERR_clear_error();
    const auto refus = [] { return std::unexpected(fmt::format("TLS : {}", erreur_openssl())); };
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return refus();
    std::shared_ptr<const ConfigTls> config(new ConfigTls(ctx));
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // The certificate signs itself: no chain to build again at every handshake.
    SSL_CTX_set_mode(ctx, SSL_MODE_NO_AUTO_CHAIN);
    // A record is read with what follows it in one system call, not its header first.
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_sess_set_cache_size(ctx, 256);
    // One request per connection: one ticket resumes the next one, and every handshake
    // seals and writes one ticket instead of two before the request is read.
    SSL_CTX_set_num_tickets(ctx, 1);
    static const unsigned char id_contexte[] = "zizuze-ecrans";
    SSL_CTX_set_session_id_context(ctx, id_contexte, sizeof id_contexte - 1);

    const unsigned char* p = r.certificat.data();
    Certificat x509(d2i_X509(nullptr, &p, static_cast<long>(r.certificat.size())));
    if (!x509 || p != r.certificat.data() + r.certificat.size())
        return refus();
    p = r.cle.data();
    Cle cle(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(r.cle.size())));
    if (!cle)
        return refus();
    if (SSL_CTX_use_certificate(ctx, x509.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, cle.get()) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1)
        return refus();
    return config;
}

std::expected<CertificatEcrans, std::string> nouveau_certificat(std::int64_t maintenant)
{
    ERR_clear_error();
    Cle cle(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!cle)
        return std::unexpected(fmt::format("clé du certificat : {}", erreur_openssl()));
    Pkcs8 pkcs8(EVP_PKEY2PKCS8(cle.get()));
    if (!pkcs8)
        return std::unexpected(fmt::format("clé du certificat : {}", erreur_openssl()));
    CertificatEcrans r;
    r.cle = en_der(i2d_PKCS8_PRIV_KEY_INFO, pkcs8.get());

    const auto echec = [] { return std::unexpected(fmt::format("certificat : {}", erreur_openssl())); };
    Certificat x509(X509_new());
    if (!x509 || X509_set_version(x509.get(), X509_VERSION_3) != 1)
        return echec();

    // Serial: the first 20 bytes of SHA-256 of the public point, made positive.
    unsigned char* brut = nullptr;
    const auto n = EVP_PKEY_get1_encoded_public_key(cle.get(), &brut);
    if (n <= 0)
        return echec();
    unsigned char condense[SHA256_DIGEST_LENGTH];
    SHA256(brut, n, condense);
    OPENSSL_free(brut);
    condense[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(condense, 20, nullptr);
    if (!bn)
        return echec();
    const bool serie = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x509.get())) != nullptr;
    BN_free(bn);
    if (!serie)
        return echec();

    X509_NAME* nom = X509_get_subject_name(x509.get());
    if (X509_NAME_add_entry_by_txt(nom, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("ZIZUZE PC"), -1,
                                   -1, 0) != 1 ||
        X509_set_issuer_name(x509.get(), nom) != 1)
        return echec();

    const std::int64_t debut = maintenant - 86400;
    std::int64_t fin;
    if (__builtin_add_overflow(maintenant, VALIDITE_CERTIFICAT_S, &fin))
        return std::unexpected(std::string("date du certificat : hors du calendrier"));
    if (!ASN1_TIME_set(X509_getm_notBefore(x509.get()), static_cast<time_t>(debut)) ||
        !ASN1_TIME_set(X509_getm_notAfter(x509.get()), static_cast<time_t>(fin)))
        return std::unexpected(fmt::format("date du certificat : {}", erreur_openssl()));

    if (X509_set_pubkey(x509.get(), cle.get()) != 1 || X509_sign(x509.get(), cle.get(), EVP_sha256()) <= 0)
        return echec();
    r.certificat = en_der(i2d_X509, x509.get());
    if (r.certificat.empty() || r.cle.empty())
        return echec();
    r.expire = fin;
    return r;
}

std::string empreinte_certificat(const std::vector<std::uint8_t>& octets)
{
    unsigned char condense[SHA256_DIGEST_LENGTH];
    SHA256(octets.data(), octets.size(), condense);
    return coquille::en_hexa(std::span<const std::uint8_t>(condense, sizeof condense));
}

std::optional<std::vector<std::uint8_t>> de_hexa(std::string_view t)
{
    if (t.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> o;
    o.reserve(t.size() / 2);
    for (std::size_t i = 0; i < t.size(); i += 2) {
        const int h = plateforme::valeur_hexa(t[i]), l = plateforme::valeur_hexa(t[i + 1]);
        if (h < 0 || l < 0)
            return std::nullopt;
        o.push_back(static_cast<std::uint8_t>(h * 16 + l));
    }
    return o;
}

void charger_certificat(const std::filesystem::path& chemin_reglages, DonneesEcrans& donnees)
{
    const auto chemin = chemin_reglages.parent_path() / "ecrans-certificat.json";
    auto contenu = lire_fichier_entier(chemin);
    if (!contenu) {
        if (contenu.error().code != ENOENT)
            fmt::print(stderr, "écrans : {} illisible : {}\n", "ecrans-certificat.json", contenu.error().message);
        return;
    }
    // A damaged file is set aside (phones will be shown a new certificate: the user is told).
    nlohmann::json v;
    if (auto cause = plateforme::objet_json_abime(*contenu, v)) {
        fmt::print(stderr, "écrans : {} illisible, un certificat neuf sera tiré : {}\n", "ecrans-certificat.json",
                   *cause);
        (void)plateforme::mettre_de_cote(chemin, "écrans", *cause);
        return;
    }
    const auto cle = v.find("cle");
    const auto cert = v.find("certificat");
    const auto expire = v.find("expire");
    if (cle == v.end() || cert == v.end() || expire == v.end() || !cle->is_string() || !cert->is_string() ||
        !(expire->is_number_integer())) {
        (void)plateforme::mettre_de_cote(chemin, "écrans", "clé, certificat ou échéance absents");
        return;
    }
    // An unsigned value above the signed range is not a valid expiry.
    if (expire->is_number_unsigned() && expire->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return;
    auto octets_cle = de_hexa(cle->get_ref<const std::string&>());
    auto octets_cert = de_hexa(cert->get_ref<const std::string&>());
    if (!octets_cle || !octets_cert)
        return;
    CertificatEcrans r{std::move(*octets_cle), std::move(*octets_cert), expire->get<std::int64_t>()};
    if (auto essai = config_tls_ecrans(r); !essai) {
        fmt::print(stderr, "écrans : certificat enregistré inutilisable, un neuf sera tiré : {}\n", essai.error());
        return;
    }
    donnees.certificat = std::move(r);
}

} // namespace zizuze::ecrans

namespace zizuze::ecrans {

std::optional<std::filesystem::path> chemin_reglages_ecrans();

std::expected<ConfigTlsPartagee, std::string> certificat_ecrans(DonneesEcrans& d, bool forcer, std::int64_t maintenant)
{
    // A damaged expiry whose distance to now does not fit renews as well.
    std::int64_t reste = 0;
    if (!forcer && d.certificat && !__builtin_sub_overflow(d.certificat->expire, maintenant, &reste) &&
        reste > RESTE_MINIMAL_S)
        return config_tls_ecrans(*d.certificat);
    auto nouveau = nouveau_certificat(maintenant);
    if (!nouveau)
        return std::unexpected(nouveau.error());
    auto config = config_tls_ecrans(*nouveau);
    if (!config)
        return config;
    const auto reglages = chemin_reglages_ecrans();
    if (!reglages)
        return std::unexpected(std::string("dossier de données introuvable"));
    const nlohmann::json v{{"certificat", coquille::en_hexa(nouveau->certificat)},
                           {"cle", coquille::en_hexa(nouveau->cle)},
                           {"expire", nouveau->expire}};
    if (auto e = ecrire_fichier_prive(reglages->parent_path() / "ecrans-certificat.json", v.dump()); !e)
        return std::unexpected(e.error());
    fmt::print(stderr, "écrans : nouveau certificat HTTPS, empreinte {}…\n",
               empreinte_certificat(nouveau->certificat).substr(0, 16));
    d.certificat = std::move(*nouveau);
    return config;
}

} // namespace zizuze::ecrans
