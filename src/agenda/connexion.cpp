#include "agenda/connexion.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include <openssl/sha.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include "agenda/reglages.hpp"
#include "agenda/requetes.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::agenda {

namespace {

using json = nlohmann::json;

const std::string PAGE_REPONSE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>ZIZUZE</title></head>"
    "<body style=\"font-family:system-ui,sans-serif;background:#0B0B12;color:#F4F4F8;display:grid;"
    "place-items:center;height:100vh;margin:0\"><p style=\"text-align:center;line-height:1.6\">ZIZUZE \u2713<br>"
    "C\u2019est fait : tu peux fermer cette page et revenir dans ZIZUZE.<br><span style=\"color:#9A9AA8\">"
    "Done: you can close this page and go back to ZIZUZE.</span></p></body></html>";

void fermer(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool non_bloquant(int fd)
{
    int f = ::fcntl(fd, F_GETFL);
    return f >= 0 && ::fcntl(fd, F_SETFL, f | O_NONBLOCK) == 0;
}

void agenda_repondre_boucle(int fd, const std::string& statut, const std::string& corps)
{
    std::string r = "HTTP/1.1 " + statut + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                    std::to_string(corps.size()) +
                    "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n" + corps;
    std::size_t fait = 0;
    while (fait < r.size()) {
        auto n = ::send(fd, r.data() + fait, r.size() - fait, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        fait += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// One connection: the pairs of the right redirect, or none (answered 404).
std::optional<Paires> traiter_connexion(int fd, const std::string& etat_attendu)
{
    timeval delai{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
    std::string recu;
    std::size_t fin = std::string::npos;
    while ((fin = recu.find("\r\n")) == std::string::npos) {
        if (recu.size() >= 8192)
            break;
        char morceau[1024];
        auto n = ::recv(fd, morceau, sizeof morceau, 0);
        if (n <= 0)
            break;
        recu.append(morceau, static_cast<std::size_t>(n));
    }
    const auto refuser = [&]() -> std::optional<Paires> {
        agenda_repondre_boucle(fd, "404 Not Found", "");
        return std::nullopt;
    };
    if (fin == std::string::npos)
        return refuser();
    std::string ligne = recu.substr(0, fin);
    if (!coquille::utf8_valide(ligne))
        return refuser();
    auto espace = ligne.find(' ');
    if (espace == std::string::npos || ligne.substr(0, espace) != "GET")
        return refuser();
    std::string cible = ligne.substr(espace + 1);
    cible = cible.substr(0, cible.find(' '));
    auto q = cible.find('?');
    if (q == std::string::npos || cible.substr(0, q) != "/" || q + 1 == cible.size())
        return refuser();
    Paires paires = decoder_formulaire(std::string_view(cible).substr(q + 1));
    bool bon_etat = false;
    for (const auto& [cle, valeur] : paires)
        bon_etat = bon_etat || (cle == "state" && coquille::egal_temps_constant(valeur, etat_attendu));
    if (!bon_etat)
        return refuser();
    agenda_repondre_boucle(fd, "200 OK", PAGE_REPONSE);
    return paires;
}

std::string minuscules_unicode(const std::string& t)
{
    std::string r;
    icu::UnicodeString::fromUTF8(t).toLower(icu::Locale::getRoot()).toUTF8String(r);
    return r;
}

struct Fournisseur {
    std::string redirection;
    std::string autorisation;
    std::string jeton;
    std::string portee;
};

} // namespace

Ecouteurs::Ecouteurs(Ecouteurs&& autre) noexcept
    : v4(std::exchange(autre.v4, -1)), v6(std::exchange(autre.v6, -1)), port(autre.port)
{
}

Ecouteurs::~Ecouteurs()
{
    fermer(v4);
    fermer(v6);
}

std::expected<Ecouteurs, std::string> agenda_ecouter_boucle()
{
    Ecouteurs e;
    e.v4 = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t taille = sizeof a;
    if (e.v4 < 0 || ::bind(e.v4, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(e.v4, 16) != 0 ||
        ::getsockname(e.v4, reinterpret_cast<sockaddr*>(&a), &taille) != 0 || a.sin_family != AF_INET)
        return std::unexpected("port_indisponible");
    e.port = ntohs(a.sin_port);
    e.v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    a6.sin6_port = htons(e.port);
    int un = 1;
    if (e.v6 >= 0)
        ::setsockopt(e.v6, IPPROTO_IPV6, IPV6_V6ONLY, &un, sizeof un);
    if (e.v6 >= 0 && (::bind(e.v6, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0 || ::listen(e.v6, 16) != 0))
        fermer(e.v6);
    if (!non_bloquant(e.v4))
        return std::unexpected("port_indisponible");
    // A listener that cannot poll would block the deadline and the cancel flag: dropped.
    if (e.v6 >= 0 && !non_bloquant(e.v6))
        fermer(e.v6);
    return e;
}

std::expected<std::string, std::string> agenda_texte_hasard(std::size_t n)
{
    std::string octets(n, '\0');
    for (std::size_t fait = 0; fait < n;) {
        std::size_t morceau = std::min<std::size_t>(256, n - fait);
        if (::getentropy(octets.data() + fait, morceau) != 0)
            return std::unexpected("hasard_indisponible");
        fait += morceau;
    }
    return coquille::base64url_sans_bourrage(octets);
}

std::string agenda_defi_pkce(std::string_view verificateur)
{
    unsigned char empreinte[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verificateur.data()), verificateur.size(), empreinte);
    return coquille::base64url_sans_bourrage(std::string_view(reinterpret_cast<const char*>(empreinte), sizeof empreinte));
}

std::expected<Paires, std::string> agenda_attendre_retour(Ecouteurs ecouteurs, const std::string& etat_attendu,
                                                         const DrapeauAnnulation& annule, std::chrono::seconds delai)
{
    if (annule->load())
        return std::unexpected("annulee");
    const auto debut = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - debut <= delai) {
        int fd = ::accept4(ecouteurs.v4, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && ecouteurs.v6 >= 0)
            fd = ::accept4(ecouteurs.v6, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        else if (auto paires = traiter_connexion(fd, etat_attendu))
            return std::move(*paires);
        if (annule->load())
            return std::unexpected("annulee");
    }
    return std::unexpected("delai");
}

Paires decoder_formulaire(std::string_view requete)
{
    const auto decoder = [](std::string_view t) {
        std::string o;
        for (std::size_t i = 0; i < t.size(); ++i) {
            int fort = i + 2 < t.size() ? plateforme::valeur_hexa(t[i + 1]) : -1;
            int faible = i + 2 < t.size() ? plateforme::valeur_hexa(t[i + 2]) : -1;
            if (t[i] == '+') {
                o += ' ';
            } else if (t[i] == '%' && fort >= 0 && faible >= 0) {
                o += static_cast<char>(fort * 16 + faible);
                i += 2;
            } else {
                o += t[i];
            }
        }
        return coquille::texte_depuis_octets(o);
    };
    Paires p;
    while (!requete.empty()) {
        auto et = requete.find('&');
        auto morceau = requete.substr(0, et);
        requete = et == std::string_view::npos ? std::string_view() : requete.substr(et + 1);
        if (morceau.empty())
            continue;
        auto egal = morceau.find('=');
        p.emplace_back(decoder(morceau.substr(0, egal)),
                       egal == std::string_view::npos ? std::string() : decoder(morceau.substr(egal + 1)));
    }
    return p;
}

std::optional<std::string> agenda_valeur_parametre(const Paires& paires, std::string_view cle)
{
    for (const auto& [k, v] : paires)
        if (k == cle)
            return v;
    return std::nullopt;
}

bool agenda_portees_accordees(std::string_view requises, std::string_view accordees)
{
    const auto mots = [](std::string_view t) {
        std::vector<std::string_view> m;
        std::size_t debut = 0;
        for (;;) {
            auto e = t.find(' ', debut);
            m.push_back(t.substr(debut, e == std::string_view::npos ? std::string_view::npos : e - debut));
            if (e == std::string_view::npos)
                return m;
            debut = e + 1;
        }
    };
    auto donnees = mots(accordees);
    for (auto mot : mots(requises))
        if (std::find(donnees.begin(), donnees.end(), mot) == donnees.end())
            return false;
    return true;
}

std::optional<json> agenda_charge_id_token(std::string_view jeton)
{
    auto p1 = jeton.find('.');
    if (p1 == std::string_view::npos)
        return std::nullopt;
    auto reste = jeton.substr(p1 + 1);
    auto charge = reste.substr(0, reste.find('.'));
    while (!charge.empty() && charge.back() == '=')
        charge.remove_suffix(1);
    for (char c : charge)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return std::nullopt;
    auto octets = coquille::base64_decoder(charge);
    if (!octets)
        return std::nullopt;
    json v = json::parse(octets->begin(), octets->end(), nullptr, false);
    if (v.is_discarded())
        return std::nullopt;
    return v;
}

std::optional<std::string> agenda_premiere_revendication(const json& valeur, const std::vector<std::string>& cles)
{
    if (!valeur.is_object())
        return std::nullopt;
    for (const auto& cle : cles) {
        auto it = valeur.find(cle);
        if (it != valeur.end() && it->is_string()) {
            auto t = it->get<std::string>();
            if (!t.empty() && t.size() <= 320)
                return t;
        }
    }
    return std::nullopt;
}

std::expected<void, std::string> agenda_lire_jetons(Compte& compte, const json& reponse, std::uint64_t maintenant)
{
    if (!reponse.is_object() || !reponse.contains("access_token") || !reponse["access_token"].is_string() ||
        reponse["access_token"].get<std::string>().empty())
        return std::unexpected("reponse_sans_jeton");
    std::uint64_t duree = 3600;
    if (auto it = reponse.find("expires_in"); it != reponse.end()) {
        if (it->is_number_unsigned())
            duree = it->get<std::uint64_t>();
        else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
            duree = static_cast<std::uint64_t>(it->get<std::int64_t>());
        else if (it->is_string()) {
            std::string_view t = it->get_ref<const std::string&>();
            if (t.starts_with('+'))
                t.remove_prefix(1);
            std::uint64_t n = 0;
            bool ok = !t.empty();
            for (char c : t) {
                if (c < '0' || c > '9' || n > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) {
                    ok = false;
                    break;
                }
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (ok)
                duree = n;
        }
    }
    compte.acces = reponse["access_token"].get<std::string>();
    compte.expire_a = maintenant + std::min<std::uint64_t>(duree, 86400);
    if (auto it = reponse.find("refresh_token"); it != reponse.end() && it->is_string() && !it->get<std::string>().empty())
        compte.renouvellement = it->get<std::string>();
    return {};
}

std::expected<json, std::string> agenda_connecter(EtatAgenda& etat, const std::string& utilisateur,
                                                  const std::string& fournisseur, const OuvrirNavigateur& ouvrir)
{
    const bool google = fournisseur == "google";
    if (!((fournisseur == "microsoft" && microsoft_propose()) || (google && google_propose())))
        return std::unexpected("indisponible");
    auto drapeau = std::make_shared<std::atomic<bool>>(false);
    {
        auto slot = etat.connexion.verrouiller();
        if (slot.empoisonne())
            return std::unexpected("indisponible");
        // A newer sign-in ends the older one, whoever started it.
        if (*slot)
            (*slot)->store(true);
        *slot = drapeau;
    }
    auto ecouteurs = agenda_ecouter_boucle();
    if (!ecouteurs)
        return std::unexpected(ecouteurs.error());
    const auto r = reglages_agenda();
    Fournisseur f;
    if (google)
        f = {"http://127.0.0.1:" + std::to_string(ecouteurs->port), r.google_autorisation + "/o/oauth2/v2/auth",
             r.google_jeton + "/token", PORTEE_GOOGLE};
    else
        f = {"http://localhost:" + std::to_string(ecouteurs->port),
             r.microsoft_connexion + "/common/oauth2/v2.0/authorize",
             r.microsoft_connexion + "/common/oauth2/v2.0/token", PORTEE_MICROSOFT};
    auto verificateur = agenda_texte_hasard(48);
    if (!verificateur)
        return std::unexpected(verificateur.error());
    auto etat_oauth = agenda_texte_hasard(24);
    if (!etat_oauth)
        return std::unexpected(etat_oauth.error());
    // Form encoding of the query: spaces as "+".
    const auto champ = [](const std::string& t) {
        std::string r;
        for (char c : t)
            r += c == ' ' ? std::string("+") : coquille::encoder_url(std::string_view(&c, 1));
        return r;
    };
    std::vector<std::pair<std::string, std::string>> parametres = {
        {"client_id", google ? r.google_client_id : r.microsoft_client_id},
        {"redirect_uri", f.redirection},
        {"response_type", "code"},
        {"scope", f.portee},
        {"state", *etat_oauth},
        {"code_challenge", agenda_defi_pkce(*verificateur)},
        {"code_challenge_method", "S256"}};
    if (google)
        parametres.emplace_back("access_type", "offline");
    parametres.emplace_back("prompt", google ? "consent select_account" : "select_account");
    if (!f.autorisation.starts_with("https://"))
        return std::unexpected("indisponible");
    std::string adresse = f.autorisation;
    for (std::size_t i = 0; i < parametres.size(); ++i)
        adresse += (i ? "&" : "?") + champ(parametres[i].first) + "=" + champ(parametres[i].second);
    if (!ouvrir(adresse))
        return std::unexpected("navigateur_indisponible");

    auto paires = agenda_attendre_retour(std::move(*ecouteurs), *etat_oauth, drapeau);
    if (!paires)
        return std::unexpected(paires.error());
    if (auto e = agenda_valeur_parametre(*paires, "error"))
        return std::unexpected(*e == "access_denied" ? "annulee" : "refusee");
    auto code = agenda_valeur_parametre(*paires, "code");
    if (!code || code->empty() || code->size() > 4096)
        return std::unexpected("refusee");
    if (google && !agenda_portees_accordees(f.portee, agenda_valeur_parametre(*paires, "scope").value_or("")))
        return std::unexpected("autorisations_incompletes");

    Formulaire formulaire;
    if (google)
        formulaire = {{"client_id", r.google_client_id}, {"client_secret", r.google_client_secret},
                      {"grant_type", "authorization_code"}, {"code", *code},
                      {"redirect_uri", f.redirection}, {"code_verifier", *verificateur}};
    else
        formulaire = {{"client_id", r.microsoft_client_id}, {"grant_type", "authorization_code"},
                      {"code", *code}, {"redirect_uri", f.redirection},
                      {"code_verifier", *verificateur}, {"scope", f.portee}};
    auto jetons = poster_jeton(f.jeton, formulaire);
    if (!jetons)
        return std::unexpected(jetons.error());
    Compte compte;
    compte.utilisateur = utilisateur;
    compte.fournisseur = fournisseur;
    if (auto l = agenda_lire_jetons(compte, *jetons, coquille::maintenant_s()); !l)
        return std::unexpected(l.error());

    std::string libelle;
    if (google) {
        auto primaire = lire_api_agenda(r.google_api + "/calendar/v3/users/me/calendarList/primary", compte.acces, "google");
        if (!primaire)
            return std::unexpected(primaire.error());
        if (primaire->statut != 200)
            return std::unexpected("http_" + std::to_string(primaire->statut));
        json v = json::parse(primaire->corps, nullptr, false);
        auto id = agenda_premiere_revendication(v, {"id"});
        if (!id)
            return std::unexpected("reponse_inattendue");
        libelle = *id;
    } else {
        std::string jeton_id = jetons->contains("id_token") && (*jetons)["id_token"].is_string()
                                   ? (*jetons)["id_token"].get<std::string>()
                                   : std::string();
        auto charge = agenda_charge_id_token(jeton_id).value_or(json());
        if (auto l = agenda_premiere_revendication(charge, {"email", "preferred_username", "upn"}))
            libelle = *l;
        else if (auto o = agenda_premiere_revendication(charge, {"oid", "sub"}))
            libelle = "Outlook " + std::string(coquille::premiers_caracteres(*o, 8));
        else
            return std::unexpected("reponse_inattendue");
    }
    compte.libelle = libelle;
    compte.id = fournisseur + ":" + minuscules_unicode(libelle);
    if (!agenda_compte_id_valide(compte.id))
        return std::unexpected("reponse_inattendue");
    auto vue = agenda_vue_compte(compte);
    if (auto a = ajouter_compte(etat, compte); !a)
        return std::unexpected(a.error());
    {
        auto slot = etat.connexion.verrouiller();
        if (!slot.empoisonne() && *slot == drapeau)
            slot->reset();
    }
    return vue;
}

std::expected<void, std::string> agenda_annuler(EtatAgenda& etat)
{
    auto slot = etat.connexion.verrouiller();
    if (slot.empoisonne())
        return std::unexpected("indisponible");
    if (*slot)
        (*slot)->store(true);
    slot->reset();
    return {};
}

} // namespace zizuze::agenda
