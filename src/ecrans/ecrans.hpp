// The local network server's managed state: its settings ("ecrans.json"), tokens and keys,
// stored certificate, the running server and the contexts shared with the IPC commands.
// One lock guards it all; the server's own threads never take it (they get a
// ContexteServeur of their own at each start).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plateforme/verrou.hpp"

namespace zizuze::mediatheque {
struct ContexteMediatheque; // mediatheque/enregistrements/etat.hpp
}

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
using mediatheque::ContexteMediatheque; // the media library's context
struct ContexteMusique;       // the music-serving context, filled by the music module
struct ContexteServeur;       // contexte.hpp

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
    std::shared_ptr<ContexteMediatheque> mediatheque; // made on first use
    std::shared_ptr<ContexteMusique> musique;         // made when music is first served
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

// What other modules plug into the server. Set once at start-up, before the first server
// start; left empty, the matching step is skipped.
struct CrochetsEcrans {
    // The keep-awake module learns the music keep-awake setting...
    std::function<void(bool)> veille_musique_regler;
    // ...and tells how many music listens from phones are in progress.
    std::function<std::uint32_t()> veille_musique_active;
    // The media library's folder watcher, restarted on the served folders and the PC's name.
    std::function<void(std::shared_ptr<ContexteMediatheque>, const std::vector<DossierServi>&, const std::string&)>
        surveillance_lancer;
    // The music module makes its serving context from the 32-byte music key...
    std::function<std::shared_ptr<ContexteMusique>(const std::array<std::uint8_t, 32>&)> creer_contexte_musique;
    // ...and forgets its cached track list at each start.
    std::function<void(ContexteMusique&)> oublier_catalogue_partage;
    // The media library makes its context on the data folder, its page callback put in.
    // Without it the server keeps no media context.
    std::function<std::shared_ptr<ContexteMediatheque>(std::optional<std::filesystem::path>)> creer_mediatheque;
    // The media library's per-folder settings: a whole shared folder (by its name) becomes a
    // children's folder; a removed or replaced folder's settings are forgotten.
    std::function<std::expected<void, std::string>(ContexteMediatheque&, const std::string& nom,
                                                   const std::string& nom_pc)>
        reglage_ajouter_dossier;
    std::function<std::expected<void, std::string>(ContexteMediatheque&, const std::string& nom)>
        reglage_retirer_dossier;
    // Body of the thread "musique-relais": relay address, installation, server context
    // (as ContexteServeur, shared) and stop flag. Without it no relay runs.
    std::function<void(const std::string&, const std::string&, std::shared_ptr<ContexteServeur>,
                       std::shared_ptr<std::atomic<bool>>)>
        relais_boucle;
};
CrochetsEcrans& crochets_ecrans();

using GardeEcrans = plateforme::Verrou<DonneesEcrans>::Garde;

// Takes the state's lock; "état des écrans inutilisable" when a holder failed under it.
std::expected<GardeEcrans, std::string> verrouiller_ecrans(Ecrans& ecrans);

} // namespace zizuze::ecrans
