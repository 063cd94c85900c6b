#include "mediatheque/bases_en_ligne/tmdb.hpp"

#include "coquille/texte.hpp"
#include "internet/internet.hpp"
#include "internet/internet_json.hpp"
#include "internet/internet_texte.hpp"
#include "plateforme/ascii.hpp"
#include "trousseau/secrets.hpp"

#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace zizuze::mediatheque {

namespace {

using horloge_stable = std::chrono::steady_clock;

std::mutex& verrou_horloge()
{
    static std::mutex m;
    return m;
}

std::optional<HorlogeTmdb>& horloge_essai()
{
    static std::optional<HorlogeTmdb> h;
    return h;
}

horloge_stable::time_point maintenant()
{
    std::lock_guard garde(verrou_horloge());
    return horloge_essai() ? horloge_essai()->maintenant() : horloge_stable::now();
}

void dormir(std::chrono::nanoseconds duree)
{
    std::function<void(std::chrono::nanoseconds)> f;
    {
        std::lock_guard garde(verrou_horloge());
        if (horloge_essai())
            f = horloge_essai()->dormir;
    }
    if (f)
        f(duree);
    else
        std::this_thread::sleep_for(duree);
}

// Send times of recent requests, shared by every thread that calls TMDB.
struct Cadence {
    std::mutex verrou;
    std::deque<horloge_stable::time_point> envois;
};

Cadence& tmdb_cadence()
{
    static Cadence c;
    return c;
}

// At most 35 requests in any 10 s; the lock is never held while sleeping.
void cadence_attendre()
{
    using namespace std::chrono;
    auto& c = tmdb_cadence();
    for (;;) {
        nanoseconds attente;
        {
            std::lock_guard garde(c.verrou);
            auto t = maintenant();
            while (!c.envois.empty() && duration_cast<seconds>(t - c.envois.front()).count() >= 10)
                c.envois.pop_front();
            if (c.envois.size() < 35) {
                c.envois.push_back(t);
                return;
            }
            auto fin = c.envois.front() + seconds(10);
            attente = (fin > t ? duration_cast<nanoseconds>(fin - t) : nanoseconds(0)) + milliseconds(20);
        }
        dormir(attente);
    }
}

bool commence_par_eyj(std::string_view cle)
{
    return cle.size() >= 3 && cle.substr(0, 3) == "eyJ";
}

std::uint64_t secondes_retry_after(const internet::ListeEntetes& entetes)
{
    auto valeur = internet::entete_valeur(entetes, "retry-after");
    if (!valeur || valeur->empty() || *valeur == "+" || *valeur == "-")
        return 10;
    auto n = plateforme::lire_decimal(*valeur);
    if (!n)
        return 10;
    if (*n == 0)
        return 1;
    return std::min<std::uint64_t>(*n, 60);
}

} // namespace

void tmdb_essai_horloge(std::optional<HorlogeTmdb> horloge)
{
    std::lock_guard garde(verrou_horloge());
    horloge_essai() = std::move(horloge);
}

void tmdb_essai_cadence_vider()
{
    std::lock_guard garde(tmdb_cadence().verrou);
    tmdb_cadence().envois.clear();
}

bool tmdb_cle_valide(std::string_view cle)
{
    auto hexa = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (cle.size() == 32 && std::all_of(cle.begin(), cle.end(), hexa))
        return true;
    auto jeton = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
    };
    return cle.size() >= 60 && cle.size() <= 1200 && commence_par_eyj(cle) && std::all_of(cle.begin(), cle.end(), jeton);
}

std::string tmdb_cle_nettoyer(std::string_view colle)
{
    auto guillemet = [](char c) { return c == '"' || c == '\'' || c == '`'; };
    std::string_view t = coquille::rogner(colle);
    while (!t.empty() && guillemet(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && guillemet(t.back()))
        t.remove_suffix(1);
    t = coquille::rogner(t);
    if (t.substr(0, 7) == "Bearer " || t.substr(0, 7) == "bearer ")
        t.remove_prefix(7);
    return std::string(coquille::rogner(t));
}

std::expected<std::optional<std::string>, std::string> tmdb_cle_lire_trousseau()
{
    auto lu = trousseau::secret_lire(tmdb_trousseau_service, tmdb_trousseau_compte);
    if (!lu)
        return std::unexpected(lu.error());
    if (*lu && !coquille::utf8_valide(**lu))
        return std::unexpected("clé abîmée");
    return *lu;
}

std::string masquer_cle(std::string_view texte, std::string_view cle)
{
    if (cle.size() < 8)
        return std::string(texte);
    std::string sortie;
    std::size_t pos = 0;
    for (;;) {
        std::size_t trouve = texte.find(cle, pos);
        if (trouve == std::string_view::npos)
            break;
        sortie.append(texte.substr(pos, trouve - pos));
        sortie.append("***");
        pos = trouve + cle.size();
    }
    sortie.append(texte.substr(pos));
    return sortie;
}

ReponseTmdb tmdb_requete(const std::string& cle, std::string_view chemin, const ParametresTmdb& parametres)
{
    cadence_attendre();
    std::string adresse = std::string(tmdb_base_api) + std::string(chemin);
    bool premier = true;
    auto ajouter = [&](std::string_view nom, std::string_view valeur) {
        adresse += premier ? '?' : '&';
        premier = false;
        adresse += nom;
        adresse += '=';
        adresse += coquille::encoder_url(valeur);
    };
    for (const auto& [nom, valeur] : parametres)
        ajouter(nom, valeur);
    std::optional<std::string> autorisation;
    if (commence_par_eyj(cle))
        autorisation = "Bearer " + cle;
    else
        ajouter("api_key", cle);

    auto reponse = internet::internet_get(adresse, "application/json", 4194304, autorisation);
    if (!reponse)
        return ErreurTmdb::erreur(masquer_cle(reponse.error(), cle));
    switch (reponse->statut) {
    case 200:
        if (auto valeur = internet::internet_analyser_json(reponse->corps))
            return std::move(*valeur);
        else
            return ErreurTmdb::erreur(masquer_cle(fmt::format("JSON de TMDB illisible : {}", valeur.error()), cle));
    case 401:
        return ErreurTmdb::refusee();
    case 404:
        return TmdbIntrouvable{};
    case 429:
        return ErreurTmdb::attendre(secondes_retry_after(reponse->entetes));
    default:
        return ErreurTmdb::erreur(fmt::format("TMDB : HTTP {}", reponse->statut));
    }
}

ReponseTmdb tmdb_requete_attendre(const std::string& cle, std::string_view chemin, const ParametresTmdb& parametres,
                                  const std::atomic<bool>* arret)
{
    auto r = tmdb_requete(cle, chemin, parametres);
    if (auto* e = std::get_if<ErreurTmdb>(&r); e && e->genre == ErreurTmdb::Genre::Attendre) {
        // A stop request never waits behind the server's pause: the wait goes in slices.
        auto reste = std::chrono::nanoseconds(std::chrono::seconds(e->secondes));
        constexpr auto tranche = std::chrono::nanoseconds(std::chrono::milliseconds(100));
        while (reste.count() > 0) {
            if (arret && arret->load())
                return r;
            auto d = arret ? std::min(reste, tranche) : reste;
            dormir(d);
            reste -= d;
        }
        return tmdb_requete(cle, chemin, parametres);
    }
    return r;
}

std::string tmdb_erreur_texte(const ErreurTmdb& erreur)
{
    switch (erreur.genre) {
    case ErreurTmdb::Genre::Refusee:
        return "clé refusée par TMDB";
    case ErreurTmdb::Genre::Attendre:
        return fmt::format("TMDB demande d'attendre {} s", erreur.secondes);
    case ErreurTmdb::Genre::Texte:
        break;
    }
    return erreur.texte;
}

nlohmann::json tmdb_verifier_cle(const std::optional<std::filesystem::path>& dossier_donnees,
                                 const std::optional<std::string>& donnee)
{
    auto refus = [](const char* raison) { return nlohmann::json{{"ok", false}, {"raison", raison}}; };
    std::string cle;
    if (donnee) {
        cle = tmdb_cle_nettoyer(*donnee);
    } else {
        if (!dossier_donnees)
            return refus("absente");
        auto lu = tmdb_cle_lire_trousseau();
        if (!lu || !*lu)
            return refus("absente");
        cle = **lu;
    }
    if (!tmdb_cle_valide(cle))
        return refus("forme");

    auto r = tmdb_requete_attendre(cle, "/authentication", {});
    std::string echec;
    if (auto* valeur = std::get_if<nlohmann::json>(&r)) {
        auto it = valeur->is_object() ? valeur->find("success") : valeur->end();
        if (valeur->is_object() && it != valeur->end() && it->is_boolean() && it->get<bool>())
            return nlohmann::json{{"ok", true}};
        return refus("refusee");
    } else if (std::holds_alternative<TmdbIntrouvable>(r)) {
        echec = "TMDB : réponse inattendue";
    } else {
        const auto& e = std::get<ErreurTmdb>(r);
        if (e.genre == ErreurTmdb::Genre::Refusee)
            return refus("refusee");
        echec = tmdb_erreur_texte(e);
    }
    fmt::print(stderr, "médiathèque : vérification de la clé TMDB : {}\n", masquer_cle(echec, cle));
    return refus("reseau");
}

} // namespace zizuze::mediatheque
