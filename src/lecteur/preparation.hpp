// The preparation of a window's file, once per window and file: probe, a walk when the
// probe gives no duration, Matroska cut points, and how the page plays it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lecteur/etat.hpp"
#include "lecteur/parcours.hpp"
#include "outils_media/sonde.hpp"

namespace zizuze::lecteur {

enum class ModeLecture : std::uint8_t { direct = 0, remux = 1, conversion = 2 };

std::string_view nom_mode(ModeLecture m);

// The prepared playback of one window: never modified, only replaced.
struct Lecture {
    outils_media::SondeMedia sonde; // duree_s: the walk's time when it finished with one
    std::filesystem::path chemin;
    std::shared_ptr<const std::vector<double>> coupures;
    std::shared_ptr<Parcours> parcours;
    ModeLecture mode = ModeLecture::conversion;
};

struct DureeLecture {
    std::optional<double> duree;
    bool en_cours = false;
    bool abime = false;
};

// What the preparation asks of the program around it.
struct CadrePreparation {
    std::function<bool()> fenetre_ouverte; // the window still exists
    BornesAttente bornes;                   // the walk wait
};

std::expected<std::shared_ptr<const Lecture>, std::string>
lecteur_preparer(Lecteur& lecteur, const std::string& id, const std::filesystem::path& chemin, bool hevc,
                 const CadrePreparation& cadre);

// The window's playback when it was prepared for this very file; none otherwise.
std::shared_ptr<const Lecture> lecture_de_fenetre(Lecteur& lecteur, const std::string& id,
                                                  const std::optional<std::filesystem::path>& chemin = std::nullopt);

DureeLecture lecture_duree(const Lecture& l);

bool h264_lisible(const outils_media::SondeMedia& s);

std::shared_ptr<const std::vector<double>> flux_instants_avant(const std::optional<std::vector<double>>& instants,
                                                               double duree);

ModeLecture choisir_mode(const outils_media::SondeMedia& s, bool duree_connue, bool hevc);

} // namespace zizuze::lecteur
