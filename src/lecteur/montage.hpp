// The montage working copy of a window: an MP4 (H.264 with a key frame every 2 s, at most
// 3840 wide, 4:2:0, stereo AAC, index in front) made by ffmpeg under a partial name in the
// player's private "montage" folder and published by rename once ffmpeg succeeded.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "coquille/fils/sorties.hpp"
#include "lecteur/preparation.hpp"
#include "lecteur/processus.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::lecteur {

struct Montage {
    Montage() = default;
    Montage(const Montage&) = delete;
    Montage& operator=(const Montage&) = delete;
    ~Montage(); // montage_arreter

    std::filesystem::path chemin; // the working copy, "<token>.mp4"
    std::filesystem::path source;
    std::optional<Processus> processus;
    std::shared_ptr<plateforme::Verrou<coquille::ProgressionConversion>> etat;
    bool pret = false;
};

// "<token>.part.mp4" beside the working copy.
std::filesystem::path chemin_partiel(const std::filesystem::path& copie);

// Stops its ffmpeg and deletes the working and partial copies.
void montage_arreter(Montage& m);

struct EtatMontageReponse {
    std::string etat; // "en_cours", "pret", "erreur"
    std::uint8_t progression = 0;
    std::string message;
};

std::expected<EtatMontageReponse, std::string> montage_preparer(Lecteur& lecteur, const std::string& id,
                                                                const std::filesystem::path& fichier,
                                                                const CadrePreparation& cadre);

// The ready working copy of a window, for the video window's montage reads.
std::optional<std::filesystem::path> montage_pret(Lecteur& lecteur, const std::string& id);

// ffmpeg's arguments for a montage copy.
std::vector<std::string> montage_arguments(const std::filesystem::path& source, bool audio,
                                           const std::string& encodeur, const std::filesystem::path& sortie);

} // namespace zizuze::lecteur
