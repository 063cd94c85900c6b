// The local network server's managed state: its settings ("ecrans.json"), tokens and keys,
// stored certificate, the running server and the contexts shared with the IPC commands.
// One lock guards it all; the server's own threads never take it (they get a
// ContexteServeur of their own at each start).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plateforme/verrou.hpp"

namespace zizuze::ecrans {

inline constexpr std::uint16_t PORT_PREMIER = 47800;
inline constexpr std::uint16_t PORT_DERNIER = 47809;
inline constexpr std::size_t DOSSIERS_MAX = 8;

// One PC folder shared with phones and screens.
struct DossierEcrans {
    std::string nom;                 // display name, unique case-insensitively
    std::filesystem::path chemin;    // as the user chose it
    bool recoit = false;             // receives the files sent from phones
    bool herite = false;             // inherits the older media-library settings
    bool operator==(const DossierEcrans&) const = default;
};

// The persistent settings, written whole to "ecrans.json".
struct ReglagesEcrans {
    std::vector<DossierEcrans> dossiers;
    std::string jetonLecture;
    std::string jetonDepot;
    std::string installation;
    std::string cleBillets;
    std::string cleMusique;
    std::uint16_t port = PORT_PREMIER;
    bool actif = false;
    bool depot = true;
    bool musique = false;
    bool musiqueEveil = true;
    bool operator==(const ReglagesEcrans&) const = default;
};

// The self-signed certificate kept in "ecrans-certificat.json".
struct CertificatEcrans {
    std::vector<std::uint8_t> cle;        // PKCS#8 DER, ECDSA P-256
    std::vector<std::uint8_t> certificat; // X.509 DER
    std::int64_t expire = 0;              // end of validity, Unix seconds
};

// A served folder as one start checked it (display name, canonical path, inheritance).
struct DossierServi {
    std::string nom;
    std::filesystem::path chemin;
    bool herite = false;
    bool operator==(const DossierServi&) const = default;
};

class TableIdentifiants;      // table_identifiants.hpp
class DetenteurCleBillets;    // billets.hpp: the ticket keys, behind their own lock
struct ServeurEnMarche;       // demarrage.hpp
struct ContexteServeur;       // contexte.hpp

// A piece of state a module above keeps with the server (extensions.hpp); the module's own
// type derives from it, the server only holds it.
struct EtatExtension {
    virtual ~EtatExtension() = default;
};

using TableIdentifiantsPartagee = std::shared_ptr<plateforme::Verrou<TableIdentifiants>>;

struct DonneesEcrans {
    ReglagesEcrans reglages;
    std::optional<std::string> erreur;              // why the server is not (fully) running
    std::optional<std::vector<DossierServi>> instantane; // folders the identifier table was built on
    TableIdentifiantsPartagee identifiants;
    std::optional<CertificatEcrans> certificat;
    std::shared_ptr<DetenteurCleBillets> cle_billets;
    std::shared_ptr<DetenteurCleBillets> cle_billets_precedente;
    std::shared_ptr<ServeurEnMarche> serveur;       // none while stopped
    // What each extension keeps for the whole run, by its rank (made when it first needs it).
    std::vector<std::shared_ptr<EtatExtension>> etats_extensions;
    bool charge = false;                            // settings loaded once
};

// The managed state, registered once. Default-constructed: server stopped, default settings.
class Ecrans {
public:
    Ecrans();
    ~Ecrans();
    Ecrans(const Ecrans&) = delete;
    Ecrans& operator=(const Ecrans&) = delete;

    plateforme::Verrou<DonneesEcrans>& verrou() { return donnees_; }

private:
    plateforme::Verrou<DonneesEcrans> donnees_;
};

using GardeEcrans = plateforme::Verrou<DonneesEcrans>::Garde;

// Takes the state's lock; "état des écrans inutilisable" when a holder failed under it.
std::expected<GardeEcrans, std::string> verrouiller_ecrans(Ecrans& ecrans);

} // namespace zizuze::ecrans
