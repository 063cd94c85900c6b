#include "agenda/requetes.hpp"

#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "agenda/adresse.hpp"
#include "agenda/garde.hpp"
#include "coquille/texte.hpp"

namespace zizuze::agenda {

namespace {

using json = nlohmann::json;

struct Demande {
    bool poster = false;
    std::string adresse;
    std::vector<std::string> entetes;
    std::string corps;
    std::size_t limite = 0;
    bool gardee = false; // ICS links: public addresses only, no proxy
};

struct Reponse {
    long statut = 0;
    std::string corps;
    std::optional<std::string> redirection; // absolute target of a Location header
};

struct Reception {
    std::size_t limite;
    std::string corps;
    bool trop_gros = false;
};

std::size_t recevoir_entete(char* donnees, std::size_t taille, std::size_t n, void* p)
{
    auto* r = static_cast<Reception*>(p);
    std::string_view ligne(donnees, taille * n);
    constexpr std::string_view nom = "content-length:";
    if (ligne.size() > nom.size()) {
        bool egal = true;
        for (std::size_t i = 0; i < nom.size() && egal; ++i)
            egal = static_cast<char>(std::tolower(static_cast<unsigned char>(ligne[i]))) == nom[i];
        if (egal) {
            // An announced size over the cap is refused before any byte is read.
            auto valeur = coquille::rogner(ligne.substr(nom.size()));
            std::size_t longueur = 0;
            bool chiffres = !valeur.empty();
            for (char c : valeur) {
                if (c < '0' || c > '9') {
                    chiffres = false;
                    break;
                }
                longueur = longueur > r->limite ? longueur : longueur * 10 + static_cast<std::size_t>(c - '0');
            }
            if (chiffres && longueur > r->limite) {
                r->trop_gros = true;
                return 0;
            }
        }
    }
    return taille * n;
}

std::size_t recevoir_corps(char* donnees, std::size_t taille, std::size_t n, void* p)
{
    auto* r = static_cast<Reception*>(p);
    if (r->corps.size() + taille * n > r->limite) {
        r->trop_gros = true;
        return 0;
    }
    r->corps.append(donnees, taille * n);
    return taille * n;
}

// Checked on the address actually connected to, whatever resolved it.
curl_socket_t ouvrir_socket(void*, curlsocktype, curl_sockaddr* a)
{
    if (adresse_privee(&a->addr))
        return CURL_SOCKET_BAD;
    return ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
}

struct LibererEasy {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LibererListe {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::expected<Reponse, std::string> executer(const Demande& d)
{
    static std::once_flag initialise;
    std::call_once(initialise, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, LibererEasy> c(curl_easy_init());
    if (!c)
        return std::unexpected("reseau");
    CURL* h = c.get();
    std::unique_ptr<curl_slist, LibererListe> entetes, resolution;
    for (const auto& e : d.entetes)
        entetes.reset(curl_slist_append(entetes.release(), e.c_str()));
    if (d.poster) // no "Expect: 100-continue" round trip
        entetes.reset(curl_slist_append(entetes.release(), "Expect:"));
    if (d.gardee) {
        auto a = analyser_adresse(d.adresse);
        if (!a || a->hote.empty())
            return std::unexpected("reseau");
        if (auto ip = ip_privee(a->hote)) {
            if (*ip)
                return std::unexpected("reseau");
        } else {
            auto publiques = resoudre_public(a->hote);
            if (!publiques)
                return std::unexpected("reseau");
            std::string ligne = a->hote + ":" + a->port.value_or("443") + ":";
            for (std::size_t i = 0; i < publiques->size(); ++i)
                ligne += (i ? "," : "") + (*publiques)[i];
            resolution.reset(curl_slist_append(nullptr, ligne.c_str()));
            curl_easy_setopt(h, CURLOPT_RESOLVE, resolution.get());
        }
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, ouvrir_socket);
    }
    Reception reception{d.limite, {}, false};
    curl_easy_setopt(h, CURLOPT_URL, d.adresse.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, AGENT_AGENDA);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, entetes.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, recevoir_entete);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reception);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, recevoir_corps);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reception);
    // The platform's roots, or those the environment names, as the own HTTPS client does.
    if (const char* fichier = std::getenv("SSL_CERT_FILE"); fichier && *fichier)
        curl_easy_setopt(h, CURLOPT_CAINFO, fichier);
    if (const char* dossier = std::getenv("SSL_CERT_DIR"); dossier && *dossier)
        curl_easy_setopt(h, CURLOPT_CAPATH, dossier);
    if (d.poster) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, d.corps.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(d.corps.size()));
    }
    CURLcode r = curl_easy_perform(h);
    if (reception.trop_gros)
        return std::unexpected("trop_gros");
    if (r != CURLE_OK)
        return std::unexpected("reseau");
    Reponse rep;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &rep.statut);
    char* cible = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &cible) == CURLE_OK && cible)
        rep.redirection = cible;
    rep.corps = std::move(reception.corps);
    return rep;
}

std::string http(long statut)
{
    return "http_" + std::to_string(statut);
}

} // namespace

std::string corps_formulaire(const Formulaire& f)
{
    std::string t;
    for (const auto& [nom, valeur] : f) {
        if (!t.empty())
            t += '&';
        t += coquille::encoder_url(nom) + "=" + coquille::encoder_url(valeur);
    }
    return t;
}

std::expected<json, std::string> poster_jeton(const std::string& adresse, const Formulaire& f, RefusJeton* refus)
{
    Demande d{true, adresse,
              {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"},
              corps_formulaire(f), LIMITE_JETON, false};
    auto r = executer(d);
    if (!r)
        return std::unexpected(r.error());
    json valeur = json::parse(r->corps, nullptr, false);
    if (valeur.is_discarded())
        valeur = nullptr;
    if (r->statut == 200)
        return valeur;
    if (valeur.is_object()) {
        auto e = valeur.find("error");
        if (e != valeur.end() && e->is_string()) {
            auto code = e->get<std::string>();
            if (code == "invalid_grant" || code == "invalid_client" || code == "unauthorized_client" ||
                code == "interaction_required")
            {
                if (refus)
                    *refus = {static_cast<std::uint16_t>(r->statut), code};
                return std::unexpected("acces_expire");
            }
        }
    }
    return std::unexpected(http(r->statut));
}

std::expected<ReponseApi, std::string> lire_api_agenda(const std::string& adresse, const std::string& jeton,
                                                       const std::string& fournisseur)
{
    Demande d{false, adresse, {"Authorization: Bearer " + jeton, "Accept: application/json"}, {}, LIMITE_API, false};
    if (fournisseur == "microsoft")
        d.entetes.push_back("Prefer: outlook.timezone=\"UTC\"");
    auto r = executer(d);
    if (!r)
        return std::unexpected(r.error());
    return ReponseApi{static_cast<std::uint16_t>(r->statut), std::move(r->corps)};
}

std::expected<std::string, std::string> telecharger_ics(const std::string& adresse)
{
    std::vector<std::string> visitees{adresse};
    std::string courante = adresse;
    std::expected<Reponse, std::string> r;
    for (;;) {
        Demande d{false, courante, {"Accept: text/calendar, */*;q=0.5"}, {}, LIMITE_ICS, true};
        r = executer(d);
        if (!r)
            return std::unexpected(r.error());
        bool redirige = r->statut == 301 || r->statut == 302 || r->statut == 303 || r->statut == 307 ||
                        r->statut == 308;
        // Each hop goes through the guard again (its name resolution included).
        if (!redirige || !r->redirection || !redirection_permise(REDIRECTIONS_ICS, visitees, *r->redirection))
            break;
        courante = *r->redirection;
        visitees.push_back(courante);
    }
    if (r->statut == 401 || r->statut == 403 || r->statut == 404 || r->statut == 410)
        return std::unexpected("acces_expire");
    if (r->statut != 200)
        return std::unexpected(http(r->statut));
    std::string texte = coquille::texte_depuis_octets(r->corps);
    std::string_view reste = texte;
    while (reste.starts_with("\xEF\xBB\xBF"))
        reste.remove_prefix(3);
    auto rogne = coquille::rogner(reste);
    reste = rogne.empty() ? std::string_view() : reste.substr(static_cast<std::size_t>(rogne.data() - reste.data()));
    constexpr std::string_view marque = "BEGIN:VCALENDAR";
    if (reste.size() < marque.size())
        return std::unexpected("lien_invalide");
    for (std::size_t i = 0; i < marque.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(reste[i])) != marque[i])
            return std::unexpected("lien_invalide");
    return texte;
}

void revoquer_jeton(const std::string& adresse, const std::string& jeton)
{
    Demande d{true, adresse, {"Content-Type: application/x-www-form-urlencoded"},
              corps_formulaire({{"token", jeton}}), LIMITE_JETON, false};
    (void)executer(d);
}

} // namespace zizuze::agenda
