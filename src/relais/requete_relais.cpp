#include "relais/requete_relais.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include <fmt/core.h>
#include <openssl/sha.h>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/http/entete_flux.hpp"
#include "ecrans/serveur/serveur.hpp"
#include "musique/partage/billets.hpp"
#include "musique/partage/catalogue.hpp"
#include "musique/partage/service_lan.hpp"
#include "plateforme/ascii.hpp"
#include "relais/flux_tunnel.hpp"

namespace zizuze::relais {

namespace {

using namespace std::chrono;

const std::string_view PREFIXE_MUSIQUE = "/zizuze/v1/musique/";

bool coupure(const ecrans::ErreurFlux& e)
{
    return e.genre == ecrans::GenreErreurFlux::coupure;
}

// The PC's account, as the music module keeps it with the shares.
std::optional<std::string> compte_du_pc(ecrans::ContexteServeur& c)
{
    auto musique = musique::partage::musique_servie(c);
    if (!musique)
        return std::nullopt;
    return musique::partage::lire_partages(musique->fournisseur).compte;
}

ecrans::IssueRoute route_billet(ecrans::Flux& flux, const ecrans::RequeteLue& r, std::string& debut, const ecrans::AdressePair& pair,
                        ecrans::ContexteServeur& c, const std::string& client)
{
    const ecrans::Profil adulte = ecrans::Adulte{};
    ecrans::AppelRoute appel{flux, r, debut, c, r.methode == "GET" || r.methode == "HEAD", adulte, false};
    bool refus = false;
    auto issue = musique::partage::route_billet_musique(appel, refus, client);
    if (refus)
        noter_refus(c, pair);
    return issue;
}

// The relay's gate: the screens' token stays at home, the phones' token must belong to the
// account the relay vouches for, and a share ticket is read only without any bearer token.
ecrans::IssueRoute decider(ecrans::Flux& flux, const ecrans::RequeteLue& r, std::string& debut, const ecrans::AdressePair& pair, ecrans::ContexteServeur& c,
                   const std::string& client)
{
    if (ecrans::adresse_bloquee_maintenant(c, pair))
        return ecrans::reponse_erreur(429, "trop d'essais, réessaie dans quelques minutes");
    const auto jeton = ecrans::jeton_porteur(r);
    if (jeton && !jeton->empty()) {
        if (!c.jeton_lecture.empty() && coquille::egal_temps_constant(*jeton, c.jeton_lecture))
            return ecrans::reponse_erreur(403, "jeton des écrans : à la maison seulement");
        if (!c.jeton_depot.empty() && coquille::egal_temps_constant(*jeton, c.jeton_depot)) {
            const auto compte = compte_du_pc(c);
            if (!compte || !plateforme::egal_sans_casse_ascii(*compte, client)) {
                noter_refus(c, pair);
                return ecrans::reponse_erreur(403, "jeton d'un autre compte");
            }
            return router(flux, r, debut, c, true);
        }
    }
    const bool sans_jeton = !jeton || jeton->empty();
    if (sans_jeton && r.chemin.size() > 18 && r.chemin.starts_with(PREFIXE_MUSIQUE) && r.entete("x-zizuze-musique"))
        return route_billet(flux, r, debut, pair, c, client);
    noter_refus(c, pair);
    return ecrans::reponse_erreur(401, "jeton refusé");
}

} // namespace

ecrans::AdressePair adresse_client_relais(std::string_view client)
{
    const auto texte = "zizuze-relais-client|" + plateforme::minuscules_ascii(client);
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> e{};
    SHA256(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), e.data());
    ecrans::AdressePair a;
    a.famille = AF_INET6;
    a.octets[0] = 0xfd;
    std::memcpy(a.octets.data() + 1, "Quiva", 5);
    std::memcpy(a.octets.data() + 6, e.data(), 10);
    return a;
}

void traiter_requete_relais(std::shared_ptr<ecrans::ContexteServeur> contexte, Tunnel tunnel, const std::string& client)
{
    if (!coquille::forme_uuid(client)) {
        relais_fermer(std::move(tunnel), 4400, "client");
        return;
    }
    const auto pair = adresse_client_relais(client);
    const auto texte = pair.texte();
    auto place = ecrans::ecrans_compter_echec(contexte, pair);
    if (!place) {
        relais_fermer(std::move(tunnel), 4429, "trop");
        return;
    }
    tunnel.lien.delais->lecture_ms.exchange(15000);
    tunnel.lien.delais->ecriture_ms.exchange(120000);
    const auto echeance = steady_clock::now() + milliseconds(contexte->delai_tete_ms.load());
    {
        auto tls = FluxTunnel::creer(*contexte->tls, tunnel);
        if (!tls) {
            contexte->journal.noter(ecrans::GenreLigne::tls_impossible,
                                    fmt::format("écrans : TLS impossible pour {} : {}", texte, tls.error()));
            return; // dropped without a closing handshake
        }
        auto& flux = **tls;
        auto lu = ecrans::lire_entete_requete(flux, echeance);
        if (auto* refus = std::get_if<ecrans::RefusTls>(&lu)) {
            noter_refus_tls(contexte->journal, texte, refus->message);
        } else if (auto* statut = std::get_if<std::uint16_t>(&lu)) {
            if (*statut == 408)
                contexte->journal.noter(ecrans::GenreLigne::tete_lente,
                                        fmt::format("écrans : {} trop lent pour envoyer sa requête, connexion fermée", texte));
            else if (*statut == 431)
                (void)ecrans::envoyer_reponse(flux, ecrans::reponse_erreur(431, "requête trop longue"), false);
        } else {
            place->tete_recue();
            (void)flux.regler_delai_lecture(milliseconds(20000));
            repondre_par(flux, std::get<ecrans::TeteLue>(lu), pair, [&](ecrans::Flux& f, const ecrans::RequeteLue& r, std::string& debut) {
                return decider(f, r, debut, pair, *contexte, client);
            }, nullptr, nullptr, &contexte->journal);
        }
        if (auto e = flux.fermer(); !e && !coupure(e.error()))
            contexte->journal.noter(ecrans::GenreLigne::fin_tls,
                                    fmt::format("écrans : fin de connexion avec {} : {}", texte, e.error().message));
    }
    relais_fermer(std::move(tunnel), 1000, "");
}

} // namespace zizuze::relais
