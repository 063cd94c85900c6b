// The player's commands of the video windows: analysis, one subtitle track as SRT, the
// montage working copy and the tools installation.
#pragma once

#include <expected>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "cadre/ipc.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::cadre {
class Application;
struct EvenementFenetre;
}

namespace zizuze::lecteur {

struct Lecture;
struct CadrePreparation;

// A preparation for the window of this id: it is still open while the window exists.
CadrePreparation cadre_de(const cadre::Application& appli, const std::string& id);

void video_lecture_analyser(cadre::Appel& appel);
void video_lecture_sous_titres(cadre::Appel& appel);
void video_montage_preparer(cadre::Appel& appel);
void video_lecture_installer(cadre::Appel& appel);

// Writes min(received × 100 / length, 99) as the installation status (nothing without a length).
void lecteur_progres_outils(plateforme::Verrou<std::optional<std::string>>& installation, std::uint64_t recus,
                            std::optional<std::uint64_t> longueur);

// The file bound to a video window (the video windows' table), or its refusal.
std::expected<std::filesystem::path, std::string> video_fichier_de_fenetre(const cadre::Application& appli,
                                                                           std::string_view label);

// Every destroyed window: a video window's playback, walk and montage go with it.
void lecteur_fenetre_detruite(cadre::Application& appli, const cadre::EvenementFenetre& e);

// The analysis answer of a prepared playback.
nlohmann::json analyse_de_lecture(const Lecture& lecture);

} // namespace zizuze::lecteur
