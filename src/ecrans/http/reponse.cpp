#include "ecrans/http/reponse.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

namespace {

constexpr std::string_view BLOC_FINAL =
    "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n";
constexpr std::string_view BLOC_FINAL_GARDE =
    "Connection: keep-alive\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n";

// The body length the head announces; none when it does not say (the answer then ends
// with the connection).
template <class Entetes>
std::optional<std::uint64_t> longueur_du_corps(std::uint16_t statut, const Entetes& entetes)
{
    if (statut == 204 || statut == 304)
        return 0;
    for (const auto& [nom, valeur] : entetes)
        if (plateforme::egal_sans_casse_ascii(nom, "content-length"))
            return plateforme::lire_decimal(valeur);
    return std::nullopt;
}

template <class Entetes>
void ecrire_tete(std::string& tete, Flux& flux, std::uint16_t statut, const Entetes& entetes, std::size_t place_corps)
{
    const auto phrase = phrase_de_statut(statut);
    std::size_t taille = 16 + phrase.size() + BLOC_FINAL_GARDE.size() + place_corps;
    for (const auto& [nom, valeur] : entetes)
        taille += nom.size() + valeur.size() + 4;
    tete.clear();
    tete.reserve(taille);
    char chiffres[8];
    const auto fin = std::to_chars(chiffres, chiffres + sizeof chiffres, statut).ptr;
    tete += "HTTP/1.1 ";
    tete.append(chiffres, fin);
    tete += ' ';
    tete += phrase;
    tete += "\r\n";
    for (const auto& [nom, valeur] : entetes) {
        tete += nom;
        tete += ": ";
        tete += valeur;
        tete += "\r\n";
    }
    const auto longueur = longueur_du_corps(statut, entetes);
    const bool garder = longueur && statut >= 200 && flux.garder_ouverte_permise();
    tete += garder ? BLOC_FINAL_GARDE : BLOC_FINAL;
    flux.tete_annoncee(tete.size(), garder, longueur);
}

// Zeroes a buffer in a way the optimiser keeps.
void effacer(std::string& tampon)
{
    volatile char* p = tampon.data();
    for (std::size_t i = 0; i < tampon.size(); ++i)
        p[i] = 0;
}

} // namespace

std::string json_compact(const nlohmann::json& valeur)
{
    return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ReponseEcrans reponse_json(std::uint16_t statut, const nlohmann::json& valeur)
{
    return ReponseEcrans{statut, std::string(TYPE_JSON), json_compact(valeur)};
}

ReponseEcrans reponse_erreur(std::uint16_t statut, std::string_view message)
{
    return reponse_json(statut, nlohmann::json{{"erreur", std::string(message)}});
}

std::string_view phrase_de_statut(std::uint16_t s)
{
    switch (s) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    case 507: return "Insufficient Storage";
    default: return "Internal Server Error";
    }
}

std::string texte_entete_reponse(Flux& flux, std::uint16_t statut, const ListeEntetes& entetes,
                                 std::size_t place_corps)
{
    std::string tete;
    ecrire_tete(tete, flux, statut, entetes, place_corps);
    return tete;
}

void texte_entete_reponse_dans(std::string& tete, Flux& flux, std::uint16_t statut, std::span<const EnteteVue> entetes,
                               std::size_t place_corps)
{
    ecrire_tete(tete, flux, statut, entetes, place_corps);
}

std::expected<void, ErreurFlux> ecrire_entete_reponse(Flux& flux, std::uint16_t statut, const ListeEntetes& entetes)
{
    return flux.ecrire_tout(texte_entete_reponse(flux, statut, entetes));
}

std::expected<void, ErreurFlux> envoyer_reponse(Flux& flux, const ReponseEcrans& r, bool tete_seule)
{
    char chiffres[24];
    const auto fin = std::to_chars(chiffres, chiffres + sizeof chiffres, r.corps.size()).ptr;
    std::array<EnteteVue, 3> entetes{EnteteVue{"Content-Type", r.type_contenu},
                                     EnteteVue{"Content-Length", std::string_view(chiffres, fin)}};
    std::size_t n = 2;
    if (r.statut == 401)
        entetes[n++] = {"WWW-Authenticate", "Bearer"};
    if (r.statut == 429)
        entetes[n++] = {"Retry-After", "300"};
    // Head and body in one write: one TLS record and one segment for a small answer.
    std::string texte;
    texte_entete_reponse_dans(texte, flux, r.statut, std::span(entetes.data(), n), tete_seule ? 0 : r.corps.size());
    if (!tete_seule)
        texte += r.corps;
    if (auto e = flux.ecrire_tout(texte); !e)
        return e;
    return flux.vider();
}

bool accepte_gzip(std::string_view valeur)
{
    while (true) {
        const auto virgule = valeur.find(',');
        auto item = valeur.substr(0, virgule);
        const auto pv = item.find(';');
        const auto codage = plateforme::rogner_ascii(item.substr(0, pv));
        if (plateforme::egal_sans_casse_ascii(codage, "gzip")) {
            // "gzip;q=0" refuses gzip: look for a zero quality among the parameters.
            bool refuse = false;
            auto params = pv == std::string_view::npos ? std::string_view() : item.substr(pv + 1);
            while (!params.empty()) {
                const auto p = params.find(';');
                auto param = plateforme::rogner_ascii(params.substr(0, p));
                if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q')) {
                    auto v = plateforme::rogner_ascii(param.substr(1));
                    if (!v.empty() && v.front() == '=') {
                        v = plateforme::rogner_ascii(v.substr(1));
                        bool zero = !v.empty();
                        bool point = false;
                        for (char c : v) {
                            if (c == '.' && !point)
                                point = true;
                            else if (c != '0')
                                zero = false;
                        }
                        if (zero)
                            refuse = true;
                    }
                }
                if (p == std::string_view::npos)
                    break;
                params.remove_prefix(p + 1);
            }
            if (!refuse)
                return true;
        }
        if (virgule == std::string_view::npos)
            return false;
        valeur.remove_prefix(virgule + 1);
    }
}

std::expected<std::string, std::string> compresser_gzip(std::string_view texte)
{
    z_stream z{};
    // windowBits 15 + 16: the gzip header and trailer.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(std::string("gzip : initialisation impossible"));
    std::string sortie;
    sortie.reserve(texte.size() / 4);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texte.data()));
    z.avail_in = static_cast<uInt>(texte.size());
    char morceau[16384];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(morceau);
        z.avail_out = sizeof morceau;
        rc = deflate(&z, Z_FINISH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&z);
            return std::unexpected(std::string("gzip : compression impossible"));
        }
        sortie.append(morceau, sizeof morceau - z.avail_out);
    } while (rc != Z_STREAM_END);
    deflateEnd(&z);
    return sortie;
}

IssueRoute envoyer_json_compresse(Flux& flux, const RequeteLue& requete, std::string texte)
{
    const auto ae = requete.entete("accept-encoding");
    if (texte.size() > 256 && ae && accepte_gzip(*ae)) {
        auto gz = compresser_gzip(texte);
        if (!gz)
            return ErreurFlux{GenreErreurFlux::autre, gz.error()};
        ListeEntetes entetes{{"Content-Type", std::string(TYPE_JSON)},
                             {"Content-Encoding", "gzip"},
                             {"Content-Length", std::to_string(gz->size())}};
        if (auto e = ecrire_entete_reponse(flux, 200, entetes); !e)
            return e.error();
        if (requete.methode != "HEAD")
            if (auto e = flux.ecrire_tout(*gz); !e)
                return e.error();
        if (auto e = flux.vider(); !e)
            return e.error();
        return DejaEnvoye{};
    }
    return ReponseEcrans{200, std::string(TYPE_JSON), std::move(texte)};
}

std::expected<std::shared_ptr<const std::string>, std::string> CorpsPartage::gzip() const
{
    if (auto deja = gzip_.load())
        return deja;
    auto gz = compresser_gzip(corps_);
    if (!gz)
        return std::unexpected(gz.error());
    std::shared_ptr<const std::string> nouveau = std::make_shared<const std::string>(std::move(*gz));
    std::shared_ptr<const std::string> attendu;
    if (!gzip_.compare_exchange_strong(attendu, nouveau))
        return attendu;
    return nouveau;
}

IssueRoute envoyer_corps_partage(Flux& flux, const RequeteLue& requete, const CorpsPartage& corps)
{
    const auto ae = requete.entete("accept-encoding");
    if (corps.corps().size() > 256 && ae && accepte_gzip(*ae)) {
        auto gz = corps.gzip();
        if (!gz)
            return ErreurFlux{GenreErreurFlux::autre, gz.error()};
        ListeEntetes entetes{{"Content-Type", std::string(TYPE_JSON)},
                             {"Content-Encoding", "gzip"},
                             {"Content-Length", std::to_string((*gz)->size())}};
        if (auto e = ecrire_entete_reponse(flux, 200, entetes); !e)
            return e.error();
        if (requete.methode != "HEAD")
            if (auto e = flux.ecrire_tout(**gz); !e)
                return e.error();
        if (auto e = flux.vider(); !e)
            return e.error();
        return DejaEnvoye{};
    }
    return ReponseEcrans{200, std::string(TYPE_JSON), corps.corps()};
}

std::optional<std::uint64_t> longueur_annoncee(const RequeteLue& requete)
{
    if (requete.entete("transfer-encoding"))
        return std::nullopt;
    const auto v = requete.entete("content-length");
    if (!v)
        return std::nullopt;
    return plateforme::lire_decimal(*v);
}

bool attend_100_continue(std::optional<std::string_view> valeur)
{
    return valeur && plateforme::egal_sans_casse_ascii(*valeur, "100-continue");
}

std::variant<std::string, ReponseEcrans> lire_corps_requete(Flux& flux, const RequeteLue& requete, std::string debut,
                                                            std::uint64_t maximum)
{
    const auto longueur = longueur_annoncee(requete);
    if (!longueur)
        return reponse_erreur(411, "longueur exigée");
    if (*longueur > maximum || *longueur < debut.size())
        return reponse_erreur(413, "corps trop long");
    if (attend_100_continue(requete.entete("expect")))
        if (!flux.ecrire_tout(CENT_CONTINUE) || !flux.vider())
            return reponse_erreur(400, "connexion coupée");
    std::string tampon(65536, '\0');
    debut.reserve(static_cast<std::size_t>(*longueur));
    std::variant<std::string, ReponseEcrans> resultat;
    while (debut.size() < *longueur) {
        const auto manque = std::min<std::uint64_t>(*longueur - debut.size(), tampon.size());
        auto n = flux.lire(tampon.data(), static_cast<std::size_t>(manque));
        if (!n || *n == 0) {
            effacer(tampon);
            return reponse_erreur(400, "corps interrompu");
        }
        debut.append(tampon.data(), *n);
    }
    effacer(tampon);
    return debut;
}

std::variant<nlohmann::json, ReponseEcrans> lire_corps_json(Flux& flux, const RequeteLue& requete, std::string debut,
                                                            std::uint64_t limite)
{
    auto corps = lire_corps_requete(flux, requete, std::move(debut), limite);
    if (auto* r = std::get_if<ReponseEcrans>(&corps))
        return std::move(*r);
    auto valeur = nlohmann::json::parse(std::get<std::string>(corps), nullptr, false);
    if (valeur.is_discarded())
        return reponse_erreur(400, "JSON illisible");
    return valeur;
}

} // namespace zizuze::ecrans
