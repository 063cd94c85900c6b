#include "relais/boucle.hpp"

#include <csignal>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fil.hpp"
#include "relais/trame.hpp"

namespace zizuze::relais {

namespace {

using namespace std::chrono;
using coquille::FinLien;

struct EtatBoucle {
    EntreesBoucle& e;
    std::shared_ptr<std::atomic<std::uint32_t>> tunnels = std::make_shared<std::atomic<std::uint32_t>>(0);
    bool en_ligne = true;
    std::uint32_t echecs = 0;

    bool arret() const { return e.arret->load(); }
    void attendre(nanoseconds d)
    {
        if (e.attendre)
            e.attendre(d);
        else
            attendre_sauf_arret(*e.arret, d);
    }
    double hasard()
    {
        std::uint32_t v = 0;
        if (e.hasard) {
            v = e.hasard();
        } else {
            std::array<std::uint8_t, 4> o{};
            if (coquille::octets_hasard(o) == 0)
                v = std::uint32_t(o[0]) | std::uint32_t(o[1]) << 8 | std::uint32_t(o[2]) << 16 | std::uint32_t(o[3]) << 24;
        }
        return double(v) / 4294967296.0;
    }
};

// A write to a relay that went gives EPIPE on this thread (TLS writes go through write()).
void bloquer_sigpipe()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

bool flux_valide(std::string_view f)
{
    return f.size() == 32 && std::all_of(f.begin(), f.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

void relais_tunnel(const AdresseRelais& adresse, const std::string& requete, const std::string& jeton,
                   const std::string& client, const GestionnaireTunnel& gestionnaire)
{
    auto lien = relais_ouvrir(adresse, requete, jeton);
    if (!lien) {
        fmt::print(stderr, "musique (relais) : tunnel non ouvert : {}\n", lien.error().texte());
        return;
    }
    gestionnaire(Tunnel(std::move(*lien)), client);
}

void ouvrir_tunnel(EtatBoucle& b, const AdresseRelais& adresse, const std::string& jeton, const std::string& flux,
                   const std::string& client)
{
    if (b.tunnels->fetch_add(1) >= TUNNELS_MAX) {
        b.tunnels->fetch_sub(1);
        return;
    }
    auto fil = plateforme::Fil::lancer(
        "musique-relais-tunnel",
        [adresse, requete = "?role=flux&flux=" + flux, jeton, client = plateforme::minuscules_ascii(client),
         gestionnaire = b.e.gestionnaire, compteur = b.tunnels] {
            struct Rendre {
                std::atomic<std::uint32_t>& c;
                ~Rendre() { c.fetch_sub(1); }
            } rendre{*compteur};
            bloquer_sigpipe();
            relais_tunnel(adresse, requete, jeton, client, gestionnaire);
        });
    if (!fil) {
        b.tunnels->fetch_sub(1);
        return;
    }
    fil->detacher();
}

void traiter_texte(EtatBoucle& b, const std::string& texte, milliseconds& silence, const AdresseRelais& adresse,
                   const std::string& jeton)
{
    auto j = nlohmann::json::parse(texte, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return;
    const auto type = j.find("type");
    if (type == j.end() || !type->is_string())
        return;
    if (*type == "bienvenue") {
        std::optional<std::int64_t> ping;
        if (const auto p = j.find("pingMs"); p != j.end() && (p->is_number_unsigned() || p->is_number_integer()) &&
                                              !p->is_number_float()) {
            if (p->is_number_unsigned())
                ping = static_cast<std::int64_t>(std::min<std::uint64_t>(p->get<std::uint64_t>(), INT64_MAX));
            else
                ping = p->get<std::int64_t>();
        }
        silence = limite_silence(ping);
        if (!b.en_ligne)
            fmt::print(stderr, "musique (relais) : en ligne\n");
        b.en_ligne = true;
    } else if (*type == "flux") {
        const auto f = j.find("flux");
        const auto c = j.find("client");
        if (f == j.end() || c == j.end() || !f->is_string() || !c->is_string())
            return;
        const auto& flux = f->get_ref<const std::string&>();
        const auto& client = c->get_ref<const std::string&>();
        if (!flux_valide(flux) || !coquille::forme_uuid(client))
            return;
        ouvrir_tunnel(b, adresse, jeton, flux, client);
    }
}

// One control link from its opening to its end.
FinLien un_lien(EtatBoucle& b, const AdresseRelais& adresse, const std::string& jeton)
{
    auto ouvert = relais_ouvrir(adresse, "?role=pc", jeton, b.e.arret.get());
    if (!ouvert) {
        if (b.arret())
            return FinLien{FinLien::Genre::Arret, 0};
        if (ouvert.error().statut_refus)
            return FinLien{FinLien::Genre::Refus, *ouvert.error().statut_refus};
        if (b.en_ligne)
            fmt::print(stderr, "musique (relais) : relais injoignable : {}\n", ouvert.error().message);
        return FinLien{FinLien::Genre::Reseau, 0};
    }
    auto& lien = *ouvert;
    lien.delais->lecture_ms.exchange(500);
    milliseconds silence(75000);
    auto arreter = [&] {
        relais_envoyer_fermeture(lien, 1000, "arret");
        return FinLien{FinLien::Genre::Arret, 0};
    };
    if (b.arret())
        return arreter();
    while (true) {
        auto m = relais_lire_message(lien);
        if (!m) {
            if (m.error().genre != ecrans::GenreErreurFlux::delai)
                return FinLien{FinLien::Genre::Reseau, 0};
            if (steady_clock::now() - lien.derniere_activite > silence) {
                relais_couper_socket(lien);
                return FinLien{FinLien::Genre::Reseau, 0};
            }
            if (b.arret())
                return arreter();
            continue;
        }
        if (auto* t = std::get_if<Texte>(&*m)) {
            traiter_texte(b, t->texte, silence, adresse, jeton);
            if (b.arret())
                return arreter();
        } else if (std::holds_alternative<Binaire>(*m)) {
            relais_envoyer_fermeture(lien, 1002, "protocole");
            return FinLien{FinLien::Genre::Ferme, 1002};
        } else {
            return FinLien{FinLien::Genre::Ferme, std::get<Fermeture>(*m).code};
        }
    }
}

} // namespace

milliseconds limite_silence(std::optional<std::int64_t> ping_ms)
{
    if (!ping_ms || *ping_ms < 0)
        return milliseconds(75000);
    const auto p = std::clamp<std::int64_t>(*ping_ms, 5000, 120000);
    return milliseconds(p * 5 / 2);
}

double delai_reprise(const FinLien& fin, std::uint32_t n, double r)
{
    const double p = std::ldexp(1.0, static_cast<int>(std::min<std::uint32_t>(n, 20)));
    double base = std::min(p, 60.0);
    if (fin.genre == FinLien::Genre::Refus) {
        switch (fin.code) {
        case 401:
        case 403: base = std::min(p * 120, 1800.0); break;
        case 429:
        case 503: base = std::min(p * 30, 600.0); break;
        default: base = std::min(p * 5, 600.0); break;
        }
    } else if (fin.genre == FinLien::Genre::Ferme) {
        switch (fin.code) {
        case 1001:
            if (n < 3)
                return r * 8 + 2;
            break;
        case 4401: base = std::min(p * 120, 1800.0); break;
        case 4409: base = 300; break;
        case 4429: base = std::min(p * 30, 600.0); break;
        default: break;
        }
    }
    return (r * 0.5 + 0.5) * base;
}

void relais_boucle(EntreesBoucle entrees)
{
    bloquer_sigpipe();
    EtatBoucle b{entrees};
    while (!b.arret()) {
        auto config = entrees.configuration ? entrees.configuration() : std::nullopt;
        if (!config) {
            b.attendre(seconds(5));
            continue;
        }
        auto adresse = relais_adresse(config->adresse);
        if (!adresse) {
            fmt::print(stderr, "musique (relais) : adresse du relais invalide : {}\n", adresse.error());
            b.attendre(seconds(600));
            continue;
        }
        const auto debut = steady_clock::now();
        const auto fin = un_lien(b, *adresse, config->jeton);
        if (fin.genre == FinLien::Genre::Arret || b.arret())
            return;
        if (steady_clock::now() - debut >= seconds(60))
            b.echecs = 0;
        const double delai = delai_reprise(fin, b.echecs, b.hasard());
        if (b.en_ligne)
            fmt::print(stderr, "musique (relais) : lien perdu ({}), nouvel essai dans {} s\n", fin.forme(),
                       static_cast<std::uint64_t>(delai));
        b.attendre(duration_cast<nanoseconds>(duration<double>(delai)));
        b.en_ligne = false;
        if (b.echecs < std::numeric_limits<std::uint32_t>::max())
            ++b.echecs;
    }
}

} // namespace zizuze::relais
