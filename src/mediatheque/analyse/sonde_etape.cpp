#include "mediatheque/analyse/sonde_etape.hpp"

#include <fmt/core.h>

#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/analyse/effets_ass.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/passes/passe_commune.hpp"

#include <algorithm>
#include <chrono>

namespace zizuze::mediatheque::analyse {

std::string format_sous_titre(std::string_view codec)
{
    struct Ligne {
        std::string_view codec, format;
    };
    static constexpr Ligne TABLE[] = {
        {"srt", "srt"},           {"subrip", "srt"},           {"text", "srt"},          {"ass", "ass"},
        {"ssa", "ssa"},           {"webvtt", "webvtt"},        {"mov_text", "mov_text"}, {"microdvd", "microdvd"},
        {"pgssub", "pgs"},        {"hdmv_pgs_subtitle", "pgs"}, {"dvdsub", "vobsub"},    {"dvd_subtitle", "vobsub"},
        {"dvb_subtitle", "dvb"},
    };
    for (const auto& l : TABLE)
        if (l.codec == codec)
            return std::string(l.format);
    std::string r;
    for (const char c : codec) {
        if (r.size() == 20)
            break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            r += c;
    }
    return r;
}

bool entree_a_sonder(const mediatheque::Entree& e)
{
    if (e.sonde_echec)
        return false;
    if (!e.sonde || !e.sonde->video || e.sonde->version < VERSION_SONDE)
        return true;
    const auto& s = *e.sonde;
    if (!s.audio.empty() && std::none_of(s.audio.begin(), s.audio.end(), [](const auto& a) { return a.codec.has_value(); }))
        return true;
    return std::any_of(s.integres.begin(), s.integres.end(), [](const auto& i) { return !i.codec.has_value(); });
}

mediatheque::SondeEnregistree sonde_enregistree(const outils_media::SondeMedia& sonde,
                                                const std::map<std::uint64_t, bool>& effets)
{
    mediatheque::SondeEnregistree r;
    r.duree_s = sonde.duree_s;
    r.conteneur = sonde.conteneur;
    r.video = mediatheque::VideoEnregistree{sonde.codec_video, sonde.profil_video, sonde.bits,
                                            sonde.largeur,     sonde.hauteur,      sonde.hdr};
    r.audio = sonde.audio;
    for (const auto& p : sonde.integres) {
        mediatheque::IntegreEnregistre i;
        i.index = p.index;
        i.langue = p.langue;
        i.titre = p.titre;
        i.codec = p.codec;
        i.format = format_sous_titre(p.codec);
        i.force = p.force;
        i.malentendants = p.malentendants;
        i.texte = p.texte;
        if (p.codec == "ass" || p.codec == "ssa")
            if (const auto e = effets.find(p.index); e != effets.end())
                i.effets = e->second;
        r.integres.push_back(std::move(i));
    }
    for (const auto& c : sonde.chapitres)
        r.chapitres.push_back({c.debut_s, c.titre});
    r.version = VERSION_SONDE;
    return r;
}

std::expected<mediatheque::SondeEnregistree, std::string> sonde_faire(const std::filesystem::path& ffprobe,
                                                                      const std::filesystem::path& video)
{
    auto s = outils_media::sonder_media(ffprobe, video);
    if (!s)
        return std::unexpected(s.error());
    return sonde_enregistree(*s);
}

bool videos_sonder(mediatheque::ContexteMediatheque& contexte, const std::vector<coquille::DossierVirtuel>& dossiers,
                   const std::string& nom_pc)
{
    std::filesystem::path ffmpeg, ffprobe;
    std::vector<std::string> chemins;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        if (!etat->outils)
            return false;
        ffmpeg = etat->outils->ffmpeg;
        ffprobe = etat->outils->ffprobe;
        for (const auto& [chemin, entree] : etat->cache.videos)
            if (entree_a_sonder(entree))
                chemins.push_back(chemin);
    }
    mediatheque::PasseReseau passe{contexte, nom_pc};
    std::uint64_t compteur = 0;
    // Every 25 probes pages get a rebuilt catalogue, but a rebuild may take no more than a fifth
    // of the step's time: on a library of 20,000 videos each one lasts seconds.
    using Horloge = std::chrono::steady_clock;
    Horloge::time_point prochaine{};
    for (const auto& virtuel : chemins) {
        if (arret_ou_refaire(contexte)) {
            mediatheque::reconstruire_et_enregistrer(passe);
            return true;
        }
        const auto reel = coquille::chemin_virtuel_resoudre(dossiers, virtuel);
        if (!reel) {
            ++compteur;
            continue;
        }
        auto sonde = outils_media::sonder_media(ffprobe, *reel);
        std::map<std::uint64_t, bool> effets;
        if (sonde) {
            std::vector<std::uint64_t> ass;
            for (const auto& p : sonde->integres)
                if (p.codec == "ass" || p.codec == "ssa")
                    ass.push_back(p.index);
            if (!ass.empty()) {
                auto r = effets_ass_chercher(ffmpeg, *reel, ass);
                if (r)
                    effets.insert(r->begin(), r->end());
                else
                    journal_analyse(fmt::format("effets des sous-titres ASS : {} : {}", virtuel, r.error()));
            }
        }
        bool reconstruire = false;
        {
            auto etat = mediatheque::mediatheque_verrouiller(contexte);
            const auto e = etat->cache.videos.find(virtuel);
            if (e != etat->cache.videos.end()) {
                if (sonde) {
                    e->second.sonde = sonde_enregistree(*sonde, effets);
                } else {
                    journal_analyse(fmt::format("ffprobe : {} : {}", virtuel, sonde.error()));
                    // Only ffprobe's own verdict marks the file; a busy or stalled runner says
                    // nothing about it, so the next pass tries again.
                    if (!echec_passager(sonde.error()))
                        e->second.sonde_echec = true;
                }
            }
            reconstruire = compteur % 25 == 24;
        }
        if (reconstruire && Horloge::now() >= prochaine) {
            const auto debut = Horloge::now();
            mediatheque::catalogue_reconstruire(contexte, nom_pc);
            prochaine = Horloge::now() + 4 * (Horloge::now() - debut);
        }
        ++compteur;
    }
    mediatheque::reconstruire_et_enregistrer(passe);
    return false;
}

} // namespace zizuze::mediatheque::analyse
