// Fake outside services for the network tests: a test certificate authority made with the
// openssl tool at run time, and the scriptable HTTPS server tests/faux/faux_https.py.
#pragma once

#include "support/environnement.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::test {

// A certificate authority of its own, living in a temporary folder.
class AutoriteEssai {
public:
    explicit AutoriteEssai(std::string nom = "Autorite d'essai Zizuze");
    const std::filesystem::path& certificat() const { return certificat_; }

    struct Paire {
        std::filesystem::path certificat;
        std::filesystem::path cle;
    };
    // A server certificate for these DNS names (and 127.0.0.1), signed by this authority.
    Paire emettre(const std::vector<std::string>& noms);

private:
    DossierTemporaire dossier_;
    std::filesystem::path certificat_, cle_;
    int emis_ = 0;
};

// The host names the fake services answer for.
std::vector<std::string> noms_services_faux();

// One running faux_https.py; stopped when dropped.
class ServeurFaux {
public:
    // On a free port of 127.0.0.1, or on `port` (443 for clients that speak only that one), of
    // `adresse` when given (another loopback address, so that port 443 is this server's alone).
    ServeurFaux(const AutoriteEssai::Paire& paire, const nlohmann::json& scenario = nlohmann::json::object(),
                std::uint16_t port = 0, const std::string& adresse = {});
    ~ServeurFaux();
    ServeurFaux(const ServeurFaux&) = delete;
    ServeurFaux& operator=(const ServeurFaux&) = delete;

    std::uint16_t port() const { return port_; }
    void scenario(const nlohmann::json& s);
    // One object per request received: "t" (monotonic seconds), "hote", "chemin", "entetes".
    std::vector<nlohmann::json> journal() const;
    void vider_journal();

private:
    DossierTemporaire dossier_;
    int pid_ = -1;
    int entree_ = -1;
    std::uint16_t port_ = 0;
};

// The monotonic clock in the seconds the fake writes in its journal.
double secondes_monotones();

} // namespace zizuze::test
