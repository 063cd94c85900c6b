#include "lecteur/encodeurs.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <thread>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "lecteur/processus.hpp"
#include "outils_media/execution.hpp"
#include "outils_media/journal.hpp"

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

Cache<std::optional<std::string>>& cache_h264()
{
    static Cache<std::optional<std::string>> c;
    return c;
}

Cache<bool>& cache_hevc()
{
    static Cache<bool> c;
    return c;
}

Cache<SondeVideo>& cache_sondes()
{
    static Cache<SondeVideo> c;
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
                      const std::vector<std::string>& avant_entree)
{
    std::vector<std::string> a{"-hide_banner", "-loglevel", "error"};
    a.insert(a.end(), avant_entree.begin(), avant_entree.end());
    for (const char* v : {"-f", "lavfi", "-i", "testsrc2=s=320x240:d=0.2"})
        a.emplace_back(v);
    a.insert(a.end(), arguments.begin(), arguments.end());
    for (const char* v : {"-f", "null", "-"})
        a.emplace_back(v);
    auto p = Processus::lancer(ffmpeg, a, Flux::nul, Flux::nul);
    if (!p)
        return false;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < fin) {
        auto r = p->essayer_attendre();
        if (!r)
            break;
        if (*r)
            return WIFEXITED(**r) && WEXITSTATUS(**r) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (auto t = p->tuer(); !t)
        outils_media::detail::journaliser("médiathèque : essai d'encodeur non arrêté : " + t.error());
    p->attendre();
    return false;
}

std::optional<std::string> encodeur_h264(const std::filesystem::path& ffmpeg)
{
    const std::string cle = ffmpeg.string();
    if (auto c = cache_h264().lire(cle))
        return *c;
    std::optional<std::string> choisi;
    for (auto nom : ENCODEURS_H264) {
        std::vector<std::string> essai{"-c:v", std::string(nom)};
        if (!fin_chaine_image(nom).empty())
            essai = {"-vf", std::string(fin_chaine_image(nom).substr(1)), "-c:v", std::string(nom)};
        if (encodeur_essayer(ffmpeg, essai, args_avant_entree(nom))) {
            choisi = std::string(nom);
            break;
        }
    }
    outils_media::detail::journaliser("médiathèque : conversion à la volée avec " +
                                      (choisi ? *choisi : std::string("aucun encodeur H.264")));
    cache_h264().ecrire(cle, choisi);
    return choisi;
}

std::optional<std::string> args_hevc10(const std::filesystem::path& ffmpeg)
{
    const std::string cle = ffmpeg.string();
    auto c = cache_hevc().lire(cle);
    if (!c) {
        bool ok = encodeur_essayer(ffmpeg, {"-c:v", "hevc_nvenc", "-profile:v", "main10", "-pix_fmt", "p010le"});
        outils_media::detail::journaliser(std::string("médiathèque : HEVC 10 bits (HDR) ") +
                                          (ok ? "par NVENC" : "indisponible"));
        cache_hevc().ecrire(cle, ok);
        c = ok;
    }
    if (*c)
        return std::string("hevc_nvenc");
    return std::nullopt;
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

std::expected<SondeVideo, std::string> sonder_video(const std::filesystem::path& ffprobe,
                                                    const std::filesystem::path& source)
{
    const std::string cle = source.string();
    if (auto c = cache_sondes().lire(cle))
        return *c;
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
    cache_sondes().ecrire(cle, *s, 500);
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
