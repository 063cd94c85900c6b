// The shared TLS configuration of the own HTTPS client, for the code that drives OpenSSL
// itself (the relay client). Includes no OpenSSL header.
#pragma once

#include "internet/internet.hpp"

struct ssl_ctx_st;

namespace zizuze::internet {

class ConfigTls {
public:
    explicit ConfigTls(ssl_ctx_st* contexte) : contexte_(contexte) {}
    ~ConfigTls();
    ConfigTls(const ConfigTls&) = delete;
    ConfigTls& operator=(const ConfigTls&) = delete;

    // System roots, TLS 1.2 and 1.3, peer verification on; callers set the host to check.
    ssl_ctx_st* contexte() const { return contexte_; }

private:
    ssl_ctx_st* contexte_;
};

// Builds a fresh configuration (internet_config_tls builds one per process and keeps it).
std::expected<std::shared_ptr<const ConfigTls>, std::string> internet_config_tls_creer();

} // namespace zizuze::internet
