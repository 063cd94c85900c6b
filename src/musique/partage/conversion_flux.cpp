// The converted stream: ffmpeg's output sent as it comes, at most three at once, stopped
// within half a second when the share goes or the server stops.
#include "musique/partage/routes.hpp"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/fils/canal.hpp"
#include "coquille/fils/sorties.hpp"
#include "coquille/texte.hpp"
#include "musique/commandes/enfant_conversion.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;
using ecrans::ErreurFlux;
using ecrans::GenreErreurFlux;
using ecrans::IssueRoute;
using ecrans::reponse_erreur;
using namespace std::chrono;

namespace {

struct FermerPiste {
    int fd;
    ~FermerPiste()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The admitted conversion's place, given back however the request ends.
struct Place {
    std::atomic<std::uint32_t>& compte;
    ~Place() { compte.fetch_sub(1); }
};

bool admettre(std::atomic<std::uint32_t>& compte)
{
    auto n = compte.load();
    do
        if (n > 2)
            return false;
    while (!compte.compare_exchange_weak(n, n + 1));
    return true;
}

std::string texte_statut(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return fmt::format("code {}", info.si_status);
    return fmt::format("signal {}", info.si_status);
}

// A failure before any byte: logged, then the 500 answer.
IssueRoute echec_avant_envoi(const std::string& texte)
{
    fmt::print(stderr, "musique (conversion) : {}\n", texte);
    return reponse_erreur(500, "conversion impossible");
}

} // namespace

IssueRoute flux_converti(ecrans::AppelRoute& appel, EtatPartageMusique& etat, const AccesMusique& acces,
                         MorceauResolu m)
{
    FermerPiste piste{std::exchange(m.fd, -1)};
    const auto& r = appel.requete;
    const auto debut = lire_debut_ms(r.parametre("debut"));
    if (!debut)
        return reponse_erreur(400, "début invalide");
    if (m.duree_ms != 0 && *debut >= m.duree_ms)
        return reponse_erreur(416, "début après la fin du morceau");
    const auto ffmpeg = ffmpeg_a_libopus(etat);
    if (!ffmpeg)
        return ecrans::reponse_json(503, json{{"erreur", "conversion indisponible : ffmpeg n'est pas installé sur ce PC"},
                                              {"code", "FFMPEG_ABSENT"}});
    const bool aac = m.plan.aac_seul || !ffmpeg->second;
    ecrans::ListeEntetes entetes{{"Content-Type", aac ? "audio/aac" : "audio/ogg; codecs=opus"},
                                 {"Accept-Ranges", "none"},
                                 {"X-Zizuze-Envoi", nom_envoi(m.plan.debit_kbps)},
                                 {"X-Zizuze-Codec", aac ? "aac" : "opus"},
                                 {"X-Zizuze-Debut-Ms", std::to_string(*debut)}};
    if (m.duree_ms != 0)
        entetes.emplace_back("X-Zizuze-Duree-Ms", std::to_string(m.duree_ms));
    auto& flux = appel.flux;
    if (r.methode == "HEAD") {
        if (auto e = ecrans::ecrire_entete_reponse(flux, 200, entetes); !e)
            return e.error();
        if (auto e = flux.vider(); !e)
            return e.error();
        return ecrans::DejaEnvoye{};
    }
    if (!admettre(*etat.conversions))
        return ecrans::reponse_json(503, json{{"erreur", "le PC convertit déjà d'autres morceaux, réessaie dans un instant"},
                                              {"code", "CONVERSIONS_PLEINES"}});
    Place place{*etat.conversions};
    auto args = arguments_conversion(m.chemin, aac, m.plan.debit_kbps, *debut);
    if (!args)
        return echec_avant_envoi(args.error());
    ::close(std::exchange(piste.fd, -1)); // ffmpeg reads the file by its path

    auto enfant = lancer_enfant_conversion(ffmpeg->first.string(), *args);
    if (!enfant)
        return echec_avant_envoi(fmt::format("ffmpeg non lancé : {}", enfant.error()));
    const int sortie = enfant->sortie, erreurs = enfant->erreurs;
    enfant->sortie = enfant->erreurs = -1; // each reader thread closes its own end
    GardeConversionMusique garde(*enfant);
    if (sortie < 0 || erreurs < 0) {
        if (sortie >= 0)
            ::close(sortie);
        if (erreurs >= 0)
            ::close(erreurs);
        return echec_avant_envoi("tubes de ffmpeg absents");
    }
    auto texte_erreurs = std::make_shared<std::string>();
    auto fil_err = plateforme::Fil::lancer("musique-conv-err", [erreurs, texte_erreurs] {
        *texte_erreurs = coquille::fil_lire_erreurs(erreurs);
    });
    if (!fil_err) {
        ::close(erreurs);
        ::close(sortie);
        return echec_avant_envoi(fmt::format("fil non lancé : {}", fil_err.error()));
    }
    auto [emetteur, recepteur] = coquille::canal<coquille::MorceauSortie>(8);
    auto fil_sortie = plateforme::Fil::lancer("musique-conv", [sortie, e = std::move(emetteur)]() mutable {
        coquille::fil_sortie_vers_canal(sortie, std::move(e));
    });
    if (!fil_sortie) {
        ::close(sortie);
        fil_err->detacher();
        return echec_avant_envoi(fmt::format("fil non lancé : {}", fil_sortie.error()));
    }
    // However the loop ends: the channel closes, ffmpeg is killed and reaped (guard), and
    // the readers end by themselves on their closed pipes.
    struct Fin {
        coquille::Recepteur<coquille::MorceauSortie>& recepteur;
        plateforme::Fil& a;
        plateforme::Fil& b;
        ~Fin()
        {
            recepteur.fermer();
            if (a.joignable())
                a.detacher();
            if (b.joignable())
                b.detacher();
        }
    } fin{recepteur, *fil_sortie, *fil_err};

    auto derniere_sortie = steady_clock::now();
    std::uint64_t envoyes = 0;
    bool entete_ecrit = false;
    while (true) {
        if ((appel.contexte.arret && appel.contexte.arret->load()) || acces.revoque->load())
            return ErreurFlux{GenreErreurFlux::coupure, "partage arrêté"};
        auto [morceau, etat_canal] = recepteur.recevoir_jusqua(steady_clock::now() + milliseconds(500));
        if (morceau) {
            if (!*morceau)
                return ErreurFlux{GenreErreurFlux::autre, morceau->error()};
            if (!entete_ecrit) {
                if (auto e = ecrans::ecrire_entete_reponse(flux, 200, entetes); !e)
                    return e.error();
                entete_ecrit = true;
            }
            const auto& octets = **morceau;
            if (auto e = flux.ecrire_tout(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size())); !e)
                return e.error();
            envoyes += octets.size();
            derniere_sortie = steady_clock::now();
            continue;
        }
        if (etat_canal == coquille::FinReception::Delai) {
            if (steady_clock::now() - derniere_sortie > seconds(30)) {
                fmt::print(stderr, "musique (conversion) : ffmpeg muet depuis {} s, arrêté\n", 30);
                if (envoyes == 0)
                    return echec_avant_envoi("ffmpeg muet");
                return ErreurFlux{GenreErreurFlux::delai, "ffmpeg muet"};
            }
            continue;
        }
        // The output ended: how did ffmpeg end?
        siginfo_t info{};
        int w;
        do
            w = ::waitid(P_PID, static_cast<id_t>(enfant->pid), &info, WEXITED | WNOWAIT);
        while (w < 0 && errno == EINTR);
        if (w < 0)
            return ErreurFlux{GenreErreurFlux::autre, "ffmpeg non attendu"};
        fil_err->joindre();
        if (info.si_code == CLD_EXITED && info.si_status == 0 && envoyes > 0) {
            if (auto e = flux.vider(); !e)
                return e.error();
            return ecrans::DejaEnvoye{};
        }
        // The last line that says something: the output usually ends with a line feed.
        std::string_view texte = plateforme::rogner_ascii(*texte_erreurs);
        if (const auto lf = texte.rfind('\n'); lf != std::string_view::npos)
            texte = texte.substr(lf + 1);
        const auto detail = std::string(coquille::premiers_caracteres(plateforme::rogner_ascii(texte), 200));
        const auto statut = texte_statut(info);
        fmt::print(stderr, "musique (conversion) : échec ({}) : {}\n", statut, detail);
        const auto echec = fmt::format("conversion impossible ({})", statut);
        if (envoyes > 0)
            return ErreurFlux{GenreErreurFlux::autre, echec};
        return echec_avant_envoi(echec);
    }
}

} // namespace zizuze::musique::partage
