// Runs tests/faux/faux_relais.py (the fake relay service and its fake phone) for one test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"

namespace zizuze::test {

class RelaisFaux {
public:
    // With a certificate and key: wss.
    explicit RelaisFaux(const nlohmann::json& scenario, const std::string& certificat = {}, const std::string& cle = {});
    ~RelaisFaux();
    RelaisFaux(const RelaisFaux&) = delete;
    RelaisFaux& operator=(const RelaisFaux&) = delete;

    std::uint16_t port() const { return port_; }
    std::string adresse() const
    {
        return std::string(tls_ ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_) + "/musique-relais/ws";
    }
    void scenario(const nlohmann::json& s);
    std::vector<nlohmann::json> journal() const;
    // The journal's lines of this event ("pc", "pc_fin", "tunnel").
    std::vector<nlohmann::json> evenements(const std::string& evt) const;

private:
    DossierTemporaire dossier_;
    int pid_ = -1;
    std::uint16_t port_ = 0;
    bool tls_ = false;
};

} // namespace zizuze::test
