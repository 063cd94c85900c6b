#include "mediatheque/routes_lan/routes.hpp"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <span>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "ecrans/http/texte_unicode.hpp"
#include "ecrans/serveur/fichiers.hpp"
#include "mediatheque/dictee/dictee.hpp"
#include "mediatheque/dictee/wav.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/reperes/manuels.hpp"
#include "mediatheque/requetes/affiches.hpp"
#include "mediatheque/requetes/corrections.hpp"
#include "mediatheque/requetes/flux_media.hpp"
#include "mediatheque/requetes/reglages_dossiers.hpp"
#include "mediatheque/requetes/taches.hpp"
#include "mediatheque/routes_lan/parametres.hpp"
#include "mediatheque/routes_lan/vue_catalogue.hpp"
#include "mediatheque/sous_titres/lecture.hpp"
#include "mediatheque/travail/fil_travail.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::mediatheque {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::string_view_literals;

constexpr std::string_view PREFIXE = "/zizuze/v1/mediatheque/";
constexpr std::string_view CONVERTI = "converti/";

bool enfant(const ecrans::Profil& p) { return std::holds_alternative<ecrans::Enfant>(p); }
bool invite(const ecrans::Profil& p) { return std::holds_alternative<ecrans::Invite>(p); }

ecrans::IssueRoute inconnu() { return ecrans::reponse_erreur(404, "inconnu"); }
ecrans::IssueRoute methode_refusee() { return ecrans::reponse_erreur(405, "méthode non prise en charge"); }
ecrans::IssueRoute refus_invite() { return ecrans::reponse_erreur(403, "pas depuis le profil invité"); }

ecrans::IssueRoute reponse_de(const mediatheque::ReponseTelephone& r)
{
    if (!r)
        return ecrans::reponse_erreur(r.error().statut, r.error().texte);
    return ecrans::reponse_json(200, *r);
}

// A fresh build in the background when the last full one is too old; never waited for.
void relancer_si_perime(ecrans::ContexteServeur& c, const std::shared_ptr<mediatheque::ContexteMediatheque>& m)
{
    if (mediatheque::catalogue_perime(*m))
        mediatheque::fil_travail_lancer(m, c.nom_pc);
}

// `chemin` lies inside one shared folder, compared component by component on canonical paths.
bool dans_un_dossier_partage(const ecrans::ContexteServeur& c, const fs::path& chemin)
{
    std::error_code ec;
    const auto reel = fs::canonical(chemin, ec);
    if (ec)
        return false;
    for (const auto& d : c.dossiers) {
        const auto racine = fs::canonical(d.chemin, ec);
        if (ec)
            continue;
        auto [fin_racine, _] = std::mismatch(racine.begin(), racine.end(), reel.begin(), reel.end());
        if (fin_racine == racine.end())
            return true;
    }
    return false;
}

// The poster's bytes; the size is checked on the open file before anything is read.
std::variant<std::string, ecrans::IssueRoute> lire_affiche(const fs::path& chemin, const std::string& id)
{
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fmt::print(stderr, "écrans : image {} : {}\n", id, std::generic_category().message(errno));
        return ecrans::reponse_erreur(404, "image indisponible");
    }
    struct Fermer {
        int fd;
        ~Fermer() { ::close(fd); }
    } fermer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fmt::print(stderr, "écrans : image {} : {}\n", id, "pas un fichier ordinaire");
        return ecrans::reponse_erreur(404, "image indisponible");
    }
    if (static_cast<std::uint64_t>(st.st_size) > AFFICHE_OCTETS_MAX)
        return ecrans::reponse_erreur(413, "image trop grosse");
    std::string octets;
    char tampon[65536];
    while (true) {
        const auto n = ::read(fd, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fmt::print(stderr, "écrans : image {} : {}\n", id, std::generic_category().message(errno));
            return ecrans::reponse_erreur(404, "image indisponible");
        }
        if (n == 0)
            break;
        octets.append(tampon, static_cast<std::size_t>(n));
        // The file grew after the check: still never more than the limit.
        if (octets.size() > AFFICHE_OCTETS_MAX)
            return ecrans::reponse_erreur(413, "image trop grosse");
    }
    return octets;
}

ecrans::IssueRoute route_catalogue(ecrans::AppelRoute& a, const std::shared_ptr<mediatheque::ContexteMediatheque>& m)
{
    relancer_si_perime(a.contexte, m);
    const auto instantane = mediatheque::catalogue_poignee(*m);
    if (!instantane || instantane->empty())
        return ecrans::reponse_json(202, Json{{"enCours", true}});
    if (const auto* e = std::get_if<ecrans::Enfant>(&a.profil))
        return ecrans::ReponseEcrans{200, std::string(ecrans::TYPE_JSON), vue_catalogue_enfant(*service_lan(a.contexte), instantane, *e)->corps};
    return ecrans::ReponseEcrans{200, std::string(ecrans::TYPE_JSON), *instantane};
}

// An announced recording over the limit: its bytes are read and dropped (up to a bound) so that
// a phone still sending gets the answer instead of a reset connection.
constexpr std::uint64_t DICTEE_JETABLE_MAX = 8ull * mediatheque::dictee::WAV_OCTETS_MAX;

void corps_jeter(ecrans::Flux& flux, std::uint64_t deja, std::uint64_t longueur)
{
    std::array<char, 65536> tampon;
    for (std::uint64_t lus = deja; lus < std::min(longueur, DICTEE_JETABLE_MAX);) {
        const auto n = flux.lire(tampon.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                                    tampon.size(), std::min(longueur, DICTEE_JETABLE_MAX) - lus)));
        if (!n || *n == 0)
            return;
        lus += *n;
    }
}

ecrans::IssueRoute route_dicter(ecrans::AppelRoute& a)
{
    if (const auto longueur = ecrans::longueur_annoncee(a.requete); longueur && *longueur > mediatheque::dictee::WAV_OCTETS_MAX) {
        // No "100 Continue" was sent: a client that waits for it sends nothing more.
        if (!ecrans::attend_100_continue(a.requete.entete("expect")))
            corps_jeter(a.flux, a.debut_corps.size(), *longueur);
        return ecrans::reponse_erreur(413, "son trop long");
    }
    auto lu = ecrans::lire_corps_requete(a.flux, a.requete, std::move(a.debut_corps), mediatheque::dictee::WAV_OCTETS_MAX);
    if (auto* refus = std::get_if<ecrans::ReponseEcrans>(&lu))
        return std::move(*refus);
    auto& brut = std::get<std::string>(lu);
    const std::span<const std::uint8_t> wav(reinterpret_cast<const std::uint8_t*>(brut.data()), brut.size());
    if (auto probleme = mediatheque::dictee::dictee_verifier_wav(wav)) {
        mediatheque::dictee::tampon_effacer(brut);
        return ecrans::reponse_erreur(probleme->statut, probleme->message);
    }
    std::expected<std::string, std::string> texte = std::unexpected(std::string());
    try {
        texte = mediatheque::dictee::dictee_transcrire(wav, langue_dictee(a.requete.parametre("langue")));
    } catch (...) {
        mediatheque::dictee::tampon_effacer(brut);
        throw;
    }
    mediatheque::dictee::tampon_effacer(brut);
    if (!texte) {
        fmt::print(stderr, "écrans : dictée indisponible : {}\n", texte.error());
        return ecrans::reponse_erreur(503, "indisponible");
    }
    auto reponse = ecrans::reponse_json(200, Json{{"texte", *texte}});
    mediatheque::dictee::tampon_effacer(*texte);
    return reponse;
}

ecrans::IssueRoute route_recherche(ecrans::AppelRoute& a)
{
    const auto q = plateforme::rogner_ascii(a.requete.parametre("q").value_or(""sv));
    if (q.empty() || ecrans::nombre_caracteres(q) > RECHERCHE_MAX)
        return ecrans::reponse_erreur(400, "recherche vide ou trop longue");
    auto r = mediatheque::telephone_chercher_wikidata(q, a.requete.parametre("serie") == "1"sv);
    if (!r) {
        fmt::print(stderr, "écrans : recherche Wikidata : {}\n", r.error());
        return ecrans::reponse_erreur(502, "Wikidata injoignable");
    }
    return ecrans::reponse_json(200, *r);
}

ecrans::IssueRoute route_soustitre(ecrans::AppelRoute& a, mediatheque::ContexteMediatheque& m)
{
    const std::string id(a.requete.parametre("s").value_or(""sv));
    if (!id_media_route_valide(id) || !media_permis(a.contexte, a.profil, id))
        return ecrans::reponse_erreur(404, "sous-titre inconnu");
    auto texte = mediatheque::sous_titres::sous_titre_lire_fichier(m, id);
    if (!texte) {
        fmt::print(stderr, "écrans : sous-titre {} : {}\n", id, texte.error());
        return ecrans::reponse_erreur(404, "sous-titre indisponible");
    }
    return ecrans::ReponseEcrans{200, "application/x-subrip; charset=utf-8", std::move(*texte)};
}

ecrans::IssueRoute route_video(ecrans::AppelRoute& a, mediatheque::ContexteMediatheque& m)
{
    const std::string id(a.requete.parametre("m").value_or(""sv));
    if (!id_media_route_valide(id) || !media_permis(a.contexte, a.profil, id))
        return ecrans::reponse_erreur(404, "vidéo inconnue");
    const auto chemin = mediatheque::media_chemin(m, id);
    if (!chemin || !dans_un_dossier_partage(a.contexte, *chemin))
        return ecrans::reponse_erreur(404, "vidéo inconnue");
    return ecrans::servir_fichier(a.flux, a.requete, *chemin, a.contexte);
}

ecrans::IssueRoute route_image(ecrans::AppelRoute& a, mediatheque::ContexteMediatheque& m)
{
    const std::string id(a.requete.parametre("i").value_or(""sv));
    if (!id_media_route_valide(id) || !media_permis(a.contexte, a.profil, id))
        return ecrans::reponse_erreur(404, "image inconnue");
    const auto t = a.requete.parametre("t");
    const auto taille = (t ? nombre_entier_32(*t) : std::nullopt).value_or(TAILLE_AFFICHE_DEFAUT);
    auto chemin = mediatheque::affiche_servir(m, id, taille);
    if (!chemin) {
        fmt::print(stderr, "écrans : image {} : {}\n", id, chemin.error());
        return ecrans::reponse_erreur(404, "image indisponible");
    }
    auto lu = lire_affiche(*chemin, id);
    if (auto* refus = std::get_if<ecrans::IssueRoute>(&lu))
        return std::move(*refus);
    auto& octets = std::get<std::string>(lu);
    const auto type = type_affiche(octets);
    return ecrans::ReponseEcrans{200, std::string(type), std::move(octets)};
}

ecrans::IssueRoute route_converti(ecrans::AppelRoute& a, mediatheque::ContexteMediatheque& m, std::string_view fichier)
{
    const auto& r = a.requete;
    const std::string id(r.parametre("m").value_or(""sv));
    if (!id_media_route_valide(id) || !media_permis(a.contexte, a.profil, id))
        return ecrans::reponse_erreur(404, "vidéo inconnue");
    const auto a_texte = r.parametre("a");
    const auto audio = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((a_texte ? nombre_entier(*a_texte) : std::nullopt).value_or(0), PISTE_AUDIO_MAX));
    if (fichier == "index.m3u8") {
        auto liste = mediatheque::media_playlist_hls(m, id);
        if (!liste)
            return ecrans::reponse_erreur(404, liste.error());
        return ecrans::ReponseEcrans{200, "application/vnd.apple.mpegurl", std::move(*liste)};
    }
    if (!fichier.ends_with(".ts"))
        return ecrans::reponse_erreur(404, "morceau inconnu");
    const auto numero = nombre_entier(fichier.substr(0, fichier.size() - 3));
    if (!numero)
        return ecrans::reponse_erreur(404, "morceau inconnu");
    mediatheque::OptionsFlux options;
    options.sous_titre = ecrans_texte_court(r.parametre("st"));
    options.aac = r.parametre("s") == "aac"sv;
    options.audio_seul = r.parametre("v") == "0"sv;
    options.hevc10 = r.parametre("hevc10") == "1"sv;
    auto morceau = mediatheque::media_morceau_hls(m, id, audio, *numero, options);
    if (!morceau) {
        fmt::print(stderr, "écrans : conversion : {}\n", morceau.error());
        return ecrans::reponse_erreur(503, morceau.error());
    }
    return ecrans::servir_fichier(a.flux, r, *morceau, a.contexte);
}

// A POST route of the library: profile rule, then the JSON body, then the operation.
template <class Operation>
ecrans::IssueRoute route_json(ecrans::AppelRoute& a, bool invite_refuse, Operation&& operation)
{
    if (a.requete.methode != "POST")
        return methode_refusee();
    if (invite_refuse && invite(a.profil))
        return refus_invite();
    auto corps = ecrans::lire_corps_json(a.flux, a.requete, std::move(a.debut_corps), CORPS_JSON_MEDIATHEQUE_MAX);
    if (auto* refus = std::get_if<ecrans::ReponseEcrans>(&corps))
        return std::move(*refus);
    return operation(std::get<Json>(corps));
}

} // namespace

std::string_view type_affiche(std::string_view o)
{
    if (o.starts_with("\x89PNG"sv))
        return "image/png";
    if (o.starts_with("RIFF"sv))
        return "image/webp";
    return "image/jpeg";
}

ecrans::IssueRoute routes_mediatheque(ecrans::AppelRoute& a)
{
    std::string_view sous = a.requete.chemin;
    while (sous.starts_with(PREFIXE))
        sous.remove_prefix(PREFIXE.size());

    static constexpr std::string_view PAS_ENFANT[] = {"taches", "enfants", "reperes", "corriger",
                                                      "recherche", "hors-serie", "soustitres-ia"};
    if (enfant(a.profil) && std::find(std::begin(PAS_ENFANT), std::end(PAS_ENFANT), sous) != std::end(PAS_ENFANT))
        return ecrans::reponse_erreur(403, "pas depuis un profil enfant");

    const bool lecture = a.lecture;
    const auto& methode = a.requete.methode;
    const bool connue = sous == "catalogue" || sous == "generation" || sous == "taches" || sous == "dicter" ||
                        sous == "enfants" || sous == "reperes" || sous == "corriger" || sous == "hors-serie" ||
                        sous == "soustitres-ia" || sous == "recherche" || sous == "soustitre" || sous == "video" ||
                        sous == "image" || sous.starts_with(CONVERTI);
    if (!connue)
        return inconnu();
    if (sous == "generation" || sous.starts_with(CONVERTI)) {
        if (methode != "GET" && methode != "HEAD")
            return inconnu();
    }

    auto* service = service_lan(a.contexte);
    const auto m = service ? service->mediatheque : nullptr;
    if (!m)
        return ecrans::reponse_erreur(503, "médiathèque indisponible");
    const auto& nom_pc = a.contexte.nom_pc;

    if (sous == "catalogue")
        return lecture ? route_catalogue(a, m) : methode_refusee();
    if (sous == "generation") {
        relancer_si_perime(a.contexte, m);
        return ecrans::reponse_json(200, mediatheque::catalogue_etat_json(*m));
    }
    if (sous == "taches")
        return lecture ? ecrans::reponse_json(200, mediatheque::taches_json(*m)) : methode_refusee();
    if (sous == "dicter")
        return methode == "POST" ? route_dicter(a) : methode_refusee();
    if (sous == "enfants") {
        if (lecture) {
            if (!a.jeton_depot)
                return ecrans::reponse_erreur(403, "seulement depuis le téléphone du propriétaire");
            return ecrans::reponse_json(200, mediatheque::telephone_dossiers_json(*m));
        }
        return route_json(a, true, [&](const Json& corps) {
            return reponse_de(mediatheque::telephone_regler_enfants(*m, corps, a.jeton_depot, nom_pc));
        });
    }
    if (sous == "reperes")
        return route_json(a, true, [&](const Json& corps) -> ecrans::IssueRoute {
            auto r = mediatheque::reperes::reperes_enregistrer_manuels(*m, corps, nom_pc);
            if (!r)
                return ecrans::reponse_erreur(r.error().statut, r.error().texte);
            return ecrans::reponse_json(200, *r);
        });
    // Corrections and subtitle tasks change the library (identifications, files beside the
    // videos): guests are refused like on the other writing routes.
    if (sous == "corriger")
        return route_json(a, true, [&](const Json& corps) {
            return reponse_de(mediatheque::telephone_corriger(m, corps, nom_pc));
        });
    if (sous == "hors-serie")
        return route_json(a, true, [&](const Json& corps) {
            return reponse_de(mediatheque::telephone_regler_nature(*m, corps, nom_pc));
        });
    if (sous == "soustitres-ia")
        return route_json(a, true, [&](const Json& corps) {
            return reponse_de(mediatheque::telephone_demander_tache(*m, corps));
        });
    if (!lecture)
        return methode_refusee();
    if (sous == "recherche")
        return route_recherche(a);
    if (sous == "soustitre")
        return route_soustitre(a, *m);
    if (sous == "video")
        return route_video(a, *m);
    if (sous == "image")
        return route_image(a, *m);
    return route_converti(a, *m, sous.substr(CONVERTI.size()));
}

} // namespace zizuze::mediatheque
