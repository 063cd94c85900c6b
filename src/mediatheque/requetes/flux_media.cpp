#include "mediatheque/requetes/flux_media.hpp"

#include "coquille/systeme.hpp"
#include "lecteur/encodeurs.hpp"
#include "lecteur/flux/conversions.hpp"
#include "lecteur/flux/playlist.hpp"
#include "mediatheque/sous_titres/lisible.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/requetes/dossiers_virtuels.hpp"

#include <fmt/core.h>

namespace zizuze::mediatheque {

namespace fs = std::filesystem;

bool transfert_hdr(const std::optional<std::string>& transfert)
{
    return transfert && (*transfert == "smpte2084" || *transfert == "arib-std-b67");
}

std::string conversion_cle(const OptionsFlux& o, const std::string& media, std::uint32_t audio)
{
    std::string cle = fmt::format("{}.{}", media, audio);
    if (o.aac)
        cle += ".aac";
    if (o.audio_seul)
        return cle + ".v0";
    if (o.sous_titre) {
        const auto point = o.sous_titre->rfind('.');
        cle += ".st" + (point == std::string::npos ? *o.sous_titre : o.sous_titre->substr(point + 1));
    }
    if (o.hevc10)
        cle += ".h10";
    return cle;
}

std::expected<std::string, std::string> media_playlist_hls(ContexteMediatheque& contexte, const std::string& media)
{
    double duree = 0;
    {
        auto etat = mediatheque_verrouiller(contexte);
        if (!etat->outils)
            return std::unexpected(std::string("ffmpeg absent sur le PC"));
        if (!etat->catalogue)
            return std::unexpected(std::string("média inconnu"));
        const auto& medias = etat->catalogue->tables.medias;
        auto it = medias.find(media);
        if (it == medias.end())
            return std::unexpected(std::string("média inconnu"));
        auto e = etat->cache.videos.find(it->second);
        if (e == etat->cache.videos.end() || !e->second.sonde || !e->second.sonde->duree_s)
            return std::unexpected(std::string("durée inconnue"));
        duree = *e->second.sonde->duree_s;
    }
    return lecteur::playlist_hls(nullptr, duree);
}

std::expected<fs::path, std::string> media_morceau_hls(ContexteMediatheque& contexte, const std::string& media,
                                                       std::uint32_t audio, std::uint64_t n, const OptionsFlux& o)
{
    OutilsFfmpeg outils;
    lecteur::SourceConversion source;
    std::uint32_t rang_cle = audio;
    unsigned rang_piste = 0;
    {
        auto etat = mediatheque_verrouiller(contexte);
        if (!etat->outils)
            return std::unexpected(std::string("ffmpeg absent sur le PC"));
        outils = *etat->outils;
        const auto dossiers = dossiers_virtuels(etat->dossiers);
        if (!etat->catalogue)
            return std::unexpected(std::string("média inconnu"));
        const auto& tables = etat->catalogue->tables;
        auto it = tables.medias.find(media);
        if (it == tables.medias.end())
            return std::unexpected(std::string("média inconnu"));
        const std::string& virtuel = it->second;
        auto e = etat->cache.videos.find(virtuel);
        if (e == etat->cache.videos.end() || !e->second.sonde)
            return std::unexpected(std::string("vidéo pas encore sondée"));
        const auto& sonde = *e->second.sonde;
        if (!sonde.duree_s)
            return std::unexpected(std::string("durée inconnue"));
        source.duree_s = *sonde.duree_s;

        if (!sonde.audio.empty()) {
            // A rank past the tracks plays the first one; the key keeps the rank asked.
            rang_piste = audio < sonde.audio.size() ? audio : 0;
            const auto& piste = sonde.audio[rang_piste];
            source.piste_audio = piste.codec.value_or(std::string());
            source.canaux = piste.canaux.value_or(2);
        } else {
            rang_cle = 0;
        }

        if (o.sous_titre && !o.audio_seul) {
            const auto& cle = *o.sous_titre;
            auto trouvee = tables.incrustations.find(cle);
            auto entree = mediatheque::sous_titres::prefixe_formate(
                trouvee == tables.incrustations.end() ? std::nullopt : std::optional(&trouvee->second), cle, media);
            if (!entree)
                return std::unexpected(std::string("sous-titres à incruster inconnus"));
            const auto& s = **entree;
            switch (s.sorte) {
            case SourceIncrustation::Sorte::flux_image:
            case SourceIncrustation::Sorte::flux_ass:
                if (s.chemin != virtuel)
                    return std::unexpected(std::string("sous-titres d'une autre vidéo"));
                break;
            case SourceIncrustation::Sorte::fichier_ass: {
                auto reel = coquille::chemin_virtuel_verifie(dossiers, s.chemin);
                if (!reel)
                    return std::unexpected(std::string("sous-titres introuvables"));
                // The file's own bytes: the subtitle filter opens it by name.
                source.sous_titres = lecteur::SousTitresIncrustes{*reel, std::nullopt};
                break;
            }
            }
            if (s.sorte == SourceIncrustation::Sorte::flux_image)
                source.incruste_image = s.rang;
            else if (s.sorte == SourceIncrustation::Sorte::flux_ass)
                source.sous_titres = lecteur::SousTitresIncrustes{fs::path(), s.rang}; // video path set below
        }
        auto reel = coquille::chemin_virtuel_verifie(dossiers, virtuel);
        if (!reel)
            return std::unexpected(std::string("vidéo introuvable"));
        source.chemin = *reel;
        if (source.sous_titres && source.sous_titres->chemin.empty())
            source.sous_titres->chemin = *reel;
    }
    if (!contexte.conversions)
        return std::unexpected(std::string("conversions indisponibles"));

    source.audio_aac = o.aac;
    source.audio_seul = o.audio_seul;
    if (!o.audio_seul) {
        lecteur::SondeVideo couleurs;
        if (auto c = lecteur::sonder_video(outils.ffprobe, source.chemin))
            couleurs = *c;
        else
            journaliser(fmt::format("médiathèque : couleurs de la vidéo inconnues : {}", c.error()));
        const bool hdr = transfert_hdr(couleurs.transfert);
        const bool hevc_possible = hdr && o.hevc10 && lecteur::args_hevc10(outils.ffmpeg).has_value();
        if (couleurs.dolby_vision && hdr)
            journaliser("médiathèque : image Dolby Vision réencodée : seul le HDR10 est gardé");
        auto choix = lecteur::video_hdr(couleurs, o.hevc10, hevc_possible);
        source.mode_image = choix.mode;
        source.transfert = choix.sonde.transfert;
    }
    return lecteur::flux_produire_morceau(*contexte.conversions, conversion_cle(o, media, rang_cle), source,
                                          rang_piste, outils.ffmpeg, n);
}

} // namespace zizuze::mediatheque
