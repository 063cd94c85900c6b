#include "lecteur/encodeurs.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "lecteur/processus.hpp"
#include "outils_media/execution.hpp"
#include "outils_media/journal.hpp"
#include "plateforme/enfants.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::lecteur {

namespace {

template <class V>
struct Cache {
    std::mutex m;
    std::map<std::string, V> valeurs;

    std::optional<V> lire(const std::string& cle)
    {
        std::lock_guard l(m);
        auto it = valeurs.find(cle);
        if (it == valeurs.end())
            return std::nullopt;
        return it->second;
    }
    void ecrire(const std::string& cle, V v, std::size_t plafond = 0)
    {
        std::lock_guard l(m);
        if (plafond && valeurs.size() > plafond)
            valeurs.clear();
        valeurs[cle] = std::move(v);
    }
};

// Encoder answers per ffmpeg installation, shared while they are worked out: a request that
// comes during the background probe waits for it instead of probing again.
template <class V>
struct Sondes {
    std::mutex m;
    std::map<std::string, std::shared_future<V>> valeurs;
    std::set<std::string> preparees; // installations whose background probe was started
};

// The background probe's thread is detached and may still run when the process ends: what
// it shares is never destroyed.
Sondes<std::optional<std::string>>& sondes_h264()
{
    static auto* s = new Sondes<std::optional<std::string>>;
    return *s;
}

Sondes<bool>& sondes_hevc()
{
    static auto* s = new Sondes<bool>;
    return *s;
}

template <class V, class F>
V sonde_partagee(Sondes<V>& sondes, const std::string& cle, F calcul)
{
    std::promise<V> promesse;
    std::shared_future<V> attente;
    {
        std::lock_guard l(sondes.m);
        if (auto it = sondes.valeurs.find(cle); it != sondes.valeurs.end())
            attente = it->second;
        else
            sondes.valeurs.emplace(cle, promesse.get_future().share());
    }
    if (attente.valid())
        return attente.get();
    try {
        V v = calcul();
        promesse.set_value(v);
        return v;
    } catch (...) {
        {
            std::lock_guard l(sondes.m);
            sondes.valeurs.erase(cle);
        }
        promesse.set_exception(std::current_exception());
        throw;
    }
}

// The installation as it is now: a replaced or updated ffmpeg is probed again.
std::string identite_ffmpeg(const std::filesystem::path& ffmpeg)
{
    std::filesystem::path reel = ffmpeg;
    if (ffmpeg.native().find('/') == std::string::npos)
        if (const char* chemins = std::getenv("PATH"))
            for (std::string_view reste = chemins; !reste.empty();) {
                const auto fin = reste.find(':');
                const auto dossier = reste.substr(0, fin);
                reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + 1);
                auto candidat = std::filesystem::path(dossier.empty() ? "." : dossier) / ffmpeg;
                if (::access(candidat.c_str(), X_OK) == 0) {
                    reel = std::move(candidat);
                    break;
                }
            }
    auto identite = identite_fichier(reel);
    return identite ? ffmpeg.string() + "\n" + *identite : ffmpeg.string();
}

std::vector<std::string> arguments_essai(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& avant_entree)
{
    std::vector<std::string> a{"-hide_banner", "-loglevel", "error"};
    a.insert(a.end(), avant_entree.begin(), avant_entree.end());
    for (const char* v : {"-f", "lavfi", "-i", "testsrc2=s=320x240:d=0.2"})
        a.emplace_back(v);
    a.insert(a.end(), arguments.begin(), arguments.end());
    for (const char* v : {"-f", "null", "-"})
        a.emplace_back(v);
    return a;
}

// True when the test encode exits with 0; ended otherwise. It runs at background priority, so
// on a busy machine it may wait for the processor far past the deadline: it is given up there
// only when none of its threads has been ready to run for half a second (a hardware encoder
// stuck in its driver), or at the hard limit, six times the deadline.
bool essai_conclure(Processus& p, std::chrono::steady_clock::time_point debut, std::chrono::milliseconds delai)
{
    const auto fin = debut + delai;
    const auto limite = debut + 6 * delai;
    // One look may catch a starved test between two reads of the disk: it counts as stuck only
    // when no look has seen it ready to run for this long.
    constexpr std::chrono::milliseconds SANS_PROCESSEUR{500};
    auto vu_pret = fin;
    while (true) {
        auto r = p.essayer_attendre();
        if (!r)
            break;
        if (*r)
            return WIFEXITED(**r) && WEXITSTATUS(**r) == 0;
        const auto maintenant = std::chrono::steady_clock::now();
        if (maintenant >= limite)
            break;
        if (maintenant >= fin) {
            if (plateforme::pret_a_tourner(p.pid()))
                vu_pret = maintenant;
            else if (maintenant - vu_pret >= SANS_PROCESSEUR)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (auto t = p.tuer(); !t)
        outils_media::detail::journaliser("médiathèque : essai d'encodeur non arrêté : " + t.error());
    p.attendre();
    return false;
}

// Every candidate is tried at once (the failing hardware ones cost a process start each);
// the first in the list's order that works wins. The tests run at background priority: six
// ffmpeg starts at once would otherwise take the processor from a copy-mode conversion the
// user already waits for (a copy needs no encoder).
std::optional<std::string> encodeur_h264_chercher(const std::filesystem::path& ffmpeg)
{
    std::vector<std::optional<Processus>> essais;
    for (auto nom : ENCODEURS_H264) {
        std::vector<std::string> essai{"-c:v", std::string(nom)};
        if (!fin_chaine_image(nom).empty())
            essai = {"-vf", std::string(fin_chaine_image(nom).substr(1)), "-c:v", std::string(nom)};
        auto p = Processus::lancer(ffmpeg, arguments_essai(essai, args_avant_entree(nom)), Flux::nul, Flux::nul,
                                   Priorite::arriere_plan);
        essais.push_back(p ? std::optional(std::move(*p)) : std::nullopt);
    }
    const auto debut = std::chrono::steady_clock::now();
    std::optional<std::string> choisi;
    for (std::size_t i = 0; i < essais.size(); ++i) {
        if (!essais[i])
            continue;
        if (choisi) {
            (void)essais[i]->tuer();
            essais[i]->attendre();
        } else if (essai_conclure(*essais[i], debut, DELAI_ESSAI)) {
            choisi = std::string(ENCODEURS_H264[i]);
        }
    }
    outils_media::detail::journaliser("médiathèque : conversion à la volée avec " +
                                      (choisi ? *choisi : std::string("aucun encodeur H.264")));
    return choisi;
}

// Copy-mode requests in progress, which the background probe lets go first.
struct DemarragesCopie {
    std::mutex m;
    std::condition_variable fin;
    unsigned en_cours = 0;
    std::chrono::steady_clock::time_point derniere_fin{};
};

DemarragesCopie& demarrages_copie()
{
    static auto* d = new DemarragesCopie; // the background probe waits on it (above)
    return *d;
}

constexpr std::chrono::seconds CESSION_MAX{2};
// A player asks for its segments one after another, and jumps right after the first: the
// copies count as done once none was asked for during this long.
constexpr std::chrono::milliseconds ACCALMIE{300};

// Until no copy-mode request has been waiting for its segment for a moment, 2 s at most.
void laisser_passer_copies()
{
    auto& d = demarrages_copie();
    const auto limite = std::chrono::steady_clock::now() + CESSION_MAX;
    std::unique_lock l(d.m);
    while (true) {
        if (!d.fin.wait_until(l, limite, [&] { return d.en_cours == 0; }))
            return;
        const auto calme = d.derniere_fin + ACCALMIE;
        const auto maintenant = std::chrono::steady_clock::now();
        if (maintenant >= calme || maintenant >= limite)
            return;
        d.fin.wait_until(l, std::min(calme, limite));
    }
}

// A source's colours and the identity of the file they were read from.
struct SondeVideoGardee {
    std::optional<std::string> identite;
    SondeVideo sonde;
};

Cache<SondeVideoGardee>& cache_sondes()
{
    static Cache<SondeVideoGardee> c;
    return c;
}

std::optional<std::string> couleur(const nlohmann::json& flux, const char* cle)
{
    auto it = flux.find(cle);
    if (it == flux.end() || !it->is_string())
        return std::nullopt;
    const auto& v = it->get_ref<const std::string&>();
    if (v.empty() || v == "unknown")
        return std::nullopt;
    return std::string(coquille::premiers_caracteres(v, 30));
}

} // namespace

bool encodeur_essayer(const std::filesystem::path& ffmpeg, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& avant_entree, std::chrono::milliseconds delai)
{
    const auto debut = std::chrono::steady_clock::now();
    auto p = Processus::lancer(ffmpeg, arguments_essai(arguments, avant_entree), Flux::nul, Flux::nul,
                               Priorite::arriere_plan);
    if (!p)
        return false;
    return essai_conclure(*p, debut, delai);
}

std::optional<std::string> encodeur_h264(const std::filesystem::path& ffmpeg)
{
    return sonde_partagee(sondes_h264(), identite_ffmpeg(ffmpeg), [&] { return encodeur_h264_chercher(ffmpeg); });
}

std::optional<std::optional<std::string>> encodeur_h264_connu(const std::filesystem::path& ffmpeg)
{
    const auto cle = identite_ffmpeg(ffmpeg);
    std::shared_future<std::optional<std::string>> f;
    {
        auto& s = sondes_h264();
        std::lock_guard l(s.m);
        auto it = s.valeurs.find(cle);
        if (it == s.valeurs.end())
            return std::nullopt;
        f = it->second;
    }
    if (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    try {
        return f.get();
    } catch (...) {
        return std::nullopt; // a failed probe: the next caller probes again
    }
}

bool encodeur_materiel_possible()
{
    std::error_code ec;
    for (const char* dossier : {"/dev/dri", "/dev"}) {
        std::filesystem::directory_iterator it(dossier, ec), fin;
        for (; !ec && it != fin; it.increment(ec)) {
            const auto nom = it->path().filename().string();
            if (nom.starts_with(std::string_view(dossier) == "/dev" ? "nvidia" : "renderD"))
                return true;
        }
        ec.clear();
    }
    return false;
}

std::optional<std::string> args_hevc10(const std::filesystem::path& ffmpeg)
{
    const bool ok = sonde_partagee(sondes_hevc(), identite_ffmpeg(ffmpeg), [&] {
        bool r = encodeur_essayer(ffmpeg, {"-c:v", "hevc_nvenc", "-profile:v", "main10", "-pix_fmt", "p010le"});
        outils_media::detail::journaliser(std::string("médiathèque : HEVC 10 bits (HDR) ") +
                                          (r ? "par NVENC" : "indisponible"));
        return r;
    });
    if (ok)
        return std::string("hevc_nvenc");
    return std::nullopt;
}

void encodeurs_preparer(const std::filesystem::path& ffmpeg)
{
    const auto cle = identite_ffmpeg(ffmpeg);
    {
        auto& s = sondes_h264();
        std::lock_guard l(s.m);
        if (!s.preparees.insert(cle).second)
            return;
    }
    // The tools are found for a video about to play (its analysis, its first request): its
    // copy-mode requests that come within the lull count as already there, instead of
    // finding six test encodes started just before them.
    {
        auto& d = demarrages_copie();
        std::lock_guard l(d.m);
        d.derniere_fin = std::max(d.derniere_fin, std::chrono::steady_clock::now());
    }
    // A request that needs the answer meanwhile probes for itself instead of waiting here.
    auto fil = plateforme::Fil::lancer("lecteur-encodeurs", [ffmpeg] {
        laisser_passer_copies();
        (void)encodeur_h264(ffmpeg);
        laisser_passer_copies();
        (void)args_hevc10(ffmpeg);
    });
    if (!fil) {
        // The first conversion probes for itself.
        outils_media::detail::journaliser("médiathèque : essai des encodeurs en fond impossible : " + fil.error());
        auto& s = sondes_h264();
        std::lock_guard l(s.m);
        s.preparees.erase(cle);
        return;
    }
    fil->detacher();
}

DemarrageCopie::DemarrageCopie()
{
    auto& d = demarrages_copie();
    std::lock_guard l(d.m);
    ++d.en_cours;
}

DemarrageCopie::~DemarrageCopie()
{
    auto& d = demarrages_copie();
    {
        std::lock_guard l(d.m);
        --d.en_cours;
        d.derniere_fin = std::chrono::steady_clock::now();
    }
    d.fin.notify_all();
}

std::expected<SondeVideo, std::string> sonde_video_depuis_json(std::string_view texte)
{
    auto j = nlohmann::json::parse(texte, nullptr, false);
    if (j.is_discarded())
        return std::unexpected(std::string("ffprobe illisible : JSON invalide"));
    nlohmann::json flux = nlohmann::json::object();
    if (j.is_object())
        if (auto it = j.find("streams"); it != j.end() && it->is_array() && !it->empty() && (*it)[0].is_object())
            flux = (*it)[0];
    SondeVideo s;
    if (auto it = flux.find("side_data_list"); it != flux.end() && it->is_array())
        for (const auto& d : *it)
            if (d.is_object())
                if (auto t = d.find("side_data_type"); t != d.end() && t->is_string() &&
                                                       t->get_ref<const std::string&>().find("DOVI") != std::string::npos)
                    s.dolby_vision = true;
    if (!s.dolby_vision)
        if (auto t = flux.find("codec_tag_string"); t != flux.end() && t->is_string())
            s.dolby_vision = *t == "dvhe" || *t == "dvh1";
    s.transfert = couleur(flux, "color_transfer");
    s.primaires = couleur(flux, "color_primaries");
    s.espace = couleur(flux, "color_space");
    return s;
}

std::optional<std::string> identite_fichier(const std::filesystem::path& chemin)
{
    struct stat st {};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::nullopt;
    return fmt::format("{}\n{}:{}:{}:{}.{}", chemin.string(), st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec,
                       st.st_mtim.tv_nsec);
}

std::expected<SondeVideo, std::string> sonder_video(const std::filesystem::path& ffprobe,
                                                    const std::filesystem::path& source)
{
    // Kept per source; a file changed since its probe is probed again.
    const std::string cle = source.string();
    const auto identite = identite_fichier(source);
    if (auto c = cache_sondes().lire(cle); c && (!identite || c->identite == identite))
        return c->sonde;
    outils_media::Commande c(ffprobe, {"-v", "error", "-print_format", "json", "-select_streams", "v:0", "-show_streams"});
    outils_media::ffmpeg_listes_blanches(c, outils_media::DEMUXEURS_VIDEO);
    c.arguments.push_back("-i");
    c.arguments.push_back(source.string());
    auto sortie = outils_media::outil_sortie(std::move(c), 30);
    if (!sortie)
        return std::unexpected(sortie.error());
    auto s = sonde_video_depuis_json(*sortie);
    if (!s)
        return s;
    cache_sondes().ecrire(cle, {identite, *s}, 500);
    return s;
}

ChoixImage video_hdr(const SondeVideo& sonde, bool hdr_accepte, bool hevc_possible)
{
    ChoixImage c{ModeImage::Sdr, sonde};
    const bool hdr = sonde.transfert == "smpte2084" || sonde.transfert == "arib-std-b67";
    if (hdr)
        c.mode = hdr_accepte && hevc_possible ? ModeImage::Hdr10 : ModeImage::VersSdr;
    return c;
}

} // namespace zizuze::lecteur
