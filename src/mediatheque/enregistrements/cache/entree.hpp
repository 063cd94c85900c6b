// What the library remembers of one video file: size and time, content fingerprint,
// probe, identification, computed markers and when it was added.
#pragma once

#include "mediatheque/enregistrements/cache/identification.hpp"
#include "mediatheque/enregistrements/cache/reperes.hpp"
#include "outils_media/piste_audio.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

struct VideoEnregistree {
    std::optional<std::string> codec;
    std::optional<std::string> profil;
    std::optional<std::uint8_t> bits;
    std::optional<std::uint32_t> largeur;
    std::optional<std::uint32_t> hauteur;
    std::optional<std::string> hdr; // "dovi", "hdr10plus", "hdr10", "hlg"

    bool operator==(const VideoEnregistree&) const = default;
};

// The probe's audio track, recorded as is.
using AudioEnregistre = outils_media::PisteAudio;

struct IntegreEnregistre {
    std::uint64_t index = 0;
    std::optional<std::string> langue;
    std::optional<std::string> titre;
    bool force = false;
    bool malentendants = false;
    bool texte = false;
    std::optional<std::string> format;
    std::optional<std::string> codec;
    std::optional<bool> effets; // absent while not examined

    bool operator==(const IntegreEnregistre&) const = default;
};

struct Chapitre {
    double debut = 0; // seconds
    std::optional<std::string> titre;

    bool operator==(const Chapitre&) const = default;
};

struct SondeEnregistree {
    std::optional<double> duree_s;
    std::optional<VideoEnregistree> video;
    std::optional<std::string> conteneur;
    std::vector<AudioEnregistre> audio;
    std::vector<IntegreEnregistre> integres;
    std::vector<Chapitre> chapitres;
    std::uint8_t version = 0; // the current probe writes 2; below 2 counts as not probed

    bool operator==(const SondeEnregistree&) const = default;
};

struct Entree {
    std::uint64_t taille = 0;
    std::uint64_t modifie = 0; // ms since the epoch
    std::string media;         // content fingerprint, 32 hex digits
    std::optional<SondeEnregistree> sonde;
    bool sonde_echec = false;
    std::optional<Identification> identification;
    std::optional<ReperesCalcules> reperes;
    std::uint64_t ajoute = 0;

    bool operator==(const Entree&) const = default;
};

void entree_ecrire_json(std::string& sortie, const Entree& e);

bool entree_lire(json::Lecteur& l, Entree& e);
bool sonde_lire(json::Lecteur& l, std::optional<SondeEnregistree>& s);
bool video_lire(json::Lecteur& l, std::optional<VideoEnregistree>& v);
bool audios_lire(json::Lecteur& l, std::vector<AudioEnregistre>& a);
bool integres_lire(json::Lecteur& l, std::vector<IntegreEnregistre>& i);
bool chapitres_lire(json::Lecteur& l, std::vector<Chapitre>& c);
// The cache's "videos": virtual path to entry; a path given twice keeps the later entry.
bool videos_lire(json::Lecteur& l, std::map<std::string, Entree>& videos);

} // namespace zizuze::mediatheque
