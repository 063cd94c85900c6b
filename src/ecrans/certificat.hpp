// The server's self-signed certificate (ECDSA P-256, CN "ZIZUZE PC", no alternative
// name), its file "ecrans-certificat.json", and the TLS server configuration made from it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecrans/ecrans.hpp"

namespace zizuze::ecrans {

inline constexpr std::int64_t VALIDITE_CERTIFICAT_S = 34'300'800; // 397 days
inline constexpr std::int64_t RESTE_MINIMAL_S = 2'591'999;         // reuse while more than this remains

// The TLS server configuration: immutable, shared by every connection of one server.
class ConfigTls {
public:
    ~ConfigTls();
    ConfigTls(const ConfigTls&) = delete;
    ConfigTls& operator=(const ConfigTls&) = delete;
    void* contexte_ssl() const { return ctx_; } // SSL_CTX*, for the TLS stream only

private:
    friend std::expected<std::shared_ptr<const ConfigTls>, std::string> config_tls_ecrans(const CertificatEcrans&);
    explicit ConfigTls(void* ctx) : ctx_(ctx) {}
    void* ctx_;
};
using ConfigTlsPartagee = std::shared_ptr<const ConfigTls>;

// "TLS : {}" on a refusal of the TLS stack.
std::expected<ConfigTlsPartagee, std::string> config_tls_ecrans(const CertificatEcrans& record);

// A new certificate valid from now - 1 day to now + 397 days.
std::expected<CertificatEcrans, std::string> nouveau_certificat(std::int64_t maintenant);

// Lower-case hexadecimal SHA-256 (64 characters).
std::string empreinte_certificat(const std::vector<std::uint8_t>& octets);

// Two hexadecimal digits (either case) per byte; none on an odd length or a bad pair.
std::optional<std::vector<std::uint8_t>> de_hexa(std::string_view texte);

// Reads "ecrans-certificat.json" beside "ecrans.json" into the data; logs, never fails.
void charger_certificat(const std::filesystem::path& chemin_reglages, DonneesEcrans& donnees);

// The TLS configuration of the stored certificate while at least 30 days remain (and not
// forced), else of a new one, saved first.
std::expected<ConfigTlsPartagee, std::string> certificat_ecrans(DonneesEcrans& donnees, bool forcer,
                                                               std::int64_t maintenant);

} // namespace zizuze::ecrans
