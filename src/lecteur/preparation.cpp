#include "lecteur/preparation.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "lecteur/encodeurs.hpp"
#include "lecteur/mkv.hpp"

namespace zizuze::lecteur {

namespace {

bool contient(const std::optional<std::string>& texte, std::string_view mot)
{
    return texte && texte->find(mot) != std::string::npos;
}

bool audio_jouable(std::string_view c)
{
    return c == "aac" || c == "mp3" || c == "opus" || c == "flac" || c == "vorbis";
}

bool abime(const EtatParcours& e)
{
    return (!e.lignes.empty() && (e.taille == 0 || 0.9 * static_cast<double>(e.taille) > static_cast<double>(e.octets))) ||
           !(e.secondes > 0);
}

// What the probe and the cue reader said of a file, kept by the file's identity (device,
// inode, size, modification time): another window of the same file, or the same one opened
// again, starts without them; a file changed since is read again.
struct SondeGardee {
    outils_media::SondeMedia sonde;
    std::optional<std::optional<std::vector<double>>> cues; // read once asked for
};

constexpr std::size_t SONDES_GARDEES_MAX = 64;

std::mutex& verrou_sondes()
{
    static std::mutex m;
    return m;
}

std::map<std::string, SondeGardee>& sondes_gardees()
{
    static std::map<std::string, SondeGardee> t;
    return t;
}

std::expected<outils_media::SondeMedia, std::string> sonder_garde(const std::filesystem::path& ffprobe,
                                                                   const std::filesystem::path& chemin,
                                                                   const std::optional<std::string>& identite)
{
    if (identite) {
        std::lock_guard l(verrou_sondes());
        if (auto it = sondes_gardees().find(*identite); it != sondes_gardees().end())
            return it->second.sonde;
    }
    auto sonde = outils_media::sonder_media(ffprobe, chemin);
    if (sonde && identite) {
        std::lock_guard l(verrou_sondes());
        auto& table = sondes_gardees();
        if (table.size() >= SONDES_GARDEES_MAX)
            table.clear();
        table[*identite].sonde = *sonde;
    }
    return sonde;
}

std::optional<std::vector<double>> cues_garde(const std::filesystem::path& chemin,
                                              const std::optional<std::string>& identite)
{
    if (identite) {
        std::lock_guard l(verrou_sondes());
        if (auto it = sondes_gardees().find(*identite); it != sondes_gardees().end() && it->second.cues)
            return *it->second.cues;
    }
    auto cues = mkv_instants_cles(chemin);
    if (identite) {
        std::lock_guard l(verrou_sondes());
        if (auto it = sondes_gardees().find(*identite); it != sondes_gardees().end())
            it->second.cues = cues;
    }
    return cues;
}

std::string joindre(const std::vector<std::string>& lignes)
{
    std::string t;
    for (const auto& l : lignes)
        t += (t.empty() ? "" : " | ") + l;
    return t;
}

} // namespace

std::string_view nom_mode(ModeLecture m)
{
    switch (m) {
    case ModeLecture::direct:
        return "direct";
    case ModeLecture::remux:
        return "remux";
    case ModeLecture::conversion:
        break;
    }
    return "conversion";
}

bool h264_lisible(const outils_media::SondeMedia& s)
{
    if (s.codec_video != "h264" || (s.bits && *s.bits != 8))
        return false;
    std::string profil = s.profil_video.value_or("");
    for (char& c : profil)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return profil.find("10") == std::string::npos && profil.find("4:2:2") == std::string::npos &&
           profil.find("4:4:4") == std::string::npos;
}

std::shared_ptr<const std::vector<double>> flux_instants_avant(const std::optional<std::vector<double>>& instants,
                                                               double duree)
{
    if (!instants || !(duree > 0))
        return nullptr;
    std::vector<double> gardes;
    for (double t : *instants)
        if (std::isfinite(t) && t >= 0 && t < duree)
            gardes.push_back(t);
    std::sort(gardes.begin(), gardes.end());
    std::vector<double> cuts{0.0};
    for (double t : gardes)
        if (duree - t >= 0.5 && t - cuts.back() >= 6)
            cuts.push_back(t);
    for (std::size_t i = 1; i < cuts.size(); ++i)
        if (cuts[i] - cuts[i - 1] > 30)
            return nullptr;
    if (duree - cuts.back() > 30)
        return nullptr;
    return std::make_shared<const std::vector<double>>(std::move(cuts));
}

ModeLecture choisir_mode(const outils_media::SondeMedia& s, bool duree_connue, bool hevc)
{
    const bool mp4 = contient(s.conteneur, "mp4") || contient(s.conteneur, "mov");
    const bool mkv = contient(s.conteneur, "matroska");
    const bool h264 = h264_lisible(s);
    const auto& v = s.codec_video;
    const bool lisible = h264 || v == "av1" || v == "vp9" || (hevc && v == "hevc" && (!s.bits || *s.bits <= 10));
    const bool jouable = std::all_of(s.audio.begin(), s.audio.end(),
                                     [](const auto& a) { return a.codec && audio_jouable(*a.codec); });
    const bool libre = std::all_of(s.audio.begin(), s.audio.end(),
                                   [](const auto& a) { return a.codec == "opus" || a.codec == "vorbis"; });
    if (jouable && mp4 && lisible)
        return ModeLecture::direct;
    if (jouable && mkv) {
        if (v == "vp8" || v == "vp9" || v == "av1")
            return libre ? ModeLecture::direct : ModeLecture::conversion;
        return duree_connue && h264 ? ModeLecture::remux : ModeLecture::conversion;
    }
    if (!jouable && mkv && duree_connue && h264)
        return ModeLecture::remux;
    return ModeLecture::conversion;
}

DureeLecture lecture_duree(const Lecture& l)
{
    DureeLecture d;
    if (!l.parcours) {
        if (l.sonde.duree_s && *l.sonde.duree_s > 0)
            d.duree = l.sonde.duree_s;
        return d;
    }
    auto e = parcours_etat(*l.parcours);
    if (e.secondes > 0)
        d.duree = e.secondes;
    d.en_cours = !e.fini;
    d.abime = e.fini && abime(e);
    return d;
}

std::shared_ptr<const Lecture> lecture_de_fenetre(Lecteur& lecteur, const std::string& id,
                                                  const std::optional<std::filesystem::path>& chemin)
{
    auto g = lecteur.lectures.verrouiller();
    auto it = g->find(id);
    if (it == g->end() || (chemin && it->second->chemin != *chemin))
        return nullptr;
    return it->second;
}

std::expected<std::shared_ptr<const Lecture>, std::string>
lecteur_preparer(Lecteur& lecteur, const std::string& id, const std::filesystem::path& chemin, bool hevc,
                 const CadrePreparation& cadre)
{
    if (auto l = lecture_de_fenetre(lecteur, id, chemin))
        return l;
    std::shared_ptr<std::mutex> verrou;
    {
        auto g = lecteur.preparations.verrouiller();
        auto& v = (*g)[id];
        if (!v)
            v = std::make_shared<std::mutex>();
        verrou = v;
    }
    std::lock_guard une_a_la_fois(*verrou);
    if (auto l = lecture_de_fenetre(lecteur, id, chemin))
        return l;

    auto outils = outils_du_lecteur(lecteur);
    if (!outils)
        return std::unexpected(std::string("ffmpeg absent"));
    const auto identite = identite_fichier(chemin);
    auto sonde = sonder_garde(outils->ffprobe, chemin, identite);
    if (!sonde)
        return std::unexpected(sonde.error());
    if (!sonde->codec_video)
        return std::unexpected(std::string("aucune image dans ce fichier"));

    std::shared_ptr<Parcours> parcours;
    std::optional<double> duree;
    if (sonde->duree_s && *sonde->duree_s > 0) {
        duree = sonde->duree_s;
    } else {
        auto p = parcours_lancer(outils->ffmpeg, chemin);
        if (!p)
            return std::unexpected(p.error());
        parcours = std::move(*p);
        auto e = parcours_attendre(*parcours, cadre.bornes);
        if (e.fini) {
            if (abime(e))
                journal_lecteur(fmt::format("lecteur : fichier abîmé, {:.2f} s lisibles : {}", e.secondes,
                                            joindre(e.lignes)));
            if (e.secondes > 0)
                duree = e.secondes;
        }
    }

    std::shared_ptr<const std::vector<double>> coupures;
    if (contient(sonde->conteneur, "matroska") && h264_lisible(*sonde))
        coupures = flux_instants_avant(cues_garde(chemin, identite), duree.value_or(0));
    const ModeLecture mode = choisir_mode(*sonde, duree.has_value(), hevc);

    if (cadre.fenetre_ouverte && !cadre.fenetre_ouverte()) {
        if (parcours)
            parcours_arreter(*parcours);
        lecteur.preparations.verrouiller()->erase(id);
        return std::unexpected(std::string("fenêtre de la vidéo fermée"));
    }

    auto lecture = std::make_shared<Lecture>();
    lecture->sonde = std::move(*sonde);
    lecture->sonde.duree_s = duree;
    lecture->chemin = chemin;
    lecture->coupures = std::move(coupures);
    lecture->parcours = std::move(parcours);
    lecture->mode = mode;
    std::shared_ptr<const Lecture> publiee = lecture;
    std::shared_ptr<const Lecture> ancienne;
    {
        auto g = lecteur.lectures.verrouiller();
        auto& place = (*g)[id];
        ancienne = std::exchange(place, publiee);
    }
    // A playback of the window's former file goes outside the lock (its walk stops).
    ancienne.reset();
    return publiee;
}

} // namespace zizuze::lecteur
