// The video player's state: one for the whole program, made empty at start-up. It keeps the
// tools installation status, the working folder, the on-the-fly conversions, the tool paths
// and, by window id (the label after "video-"), the prepared playback, the preparation lock
// and the montage working copy of each video window.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "coquille/fils/entretien.hpp"
#include "outils_media/chemins.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::lecteur {

struct Lecture;     // the prepared playback of one window (preparation.hpp)
struct Montage;     // the montage working copy of one window (montage.hpp)
struct Conversions; // the table of on-the-fly conversions

struct Lecteur {
    Lecteur();
    ~Lecteur();
    Lecteur(const Lecteur&) = delete;
    Lecteur& operator=(const Lecteur&) = delete;

    // None (idle or done), a percentage "0" to "99", or a text beginning with "erreur".
    std::shared_ptr<plateforme::Verrou<std::optional<std::string>>> installation;
    std::once_flag dossier_fait;
    std::optional<std::filesystem::path> dossier; // "lecture" in the framework's data folder
    std::once_flag conversions_faites;
    std::shared_ptr<Conversions> conversions; // none until the player makes it
    std::atomic<bool> conversions_pretes{false}; // set once `conversions` is written
    plateforme::Verrou<std::optional<outils_media::CheminsOutils>> outils;
    plateforme::Verrou<std::map<std::string, std::shared_ptr<const Lecture>>> lectures;
    plateforme::Verrou<std::map<std::string, std::shared_ptr<std::mutex>>> preparations;
    plateforme::Verrou<std::map<std::string, std::unique_ptr<Montage>>> montages;

    // Where the data folder is looked for; tests point it elsewhere. None: the framework's.
    std::optional<std::filesystem::path> donnees_essai;
};

inline constexpr std::string_view PREFIXE_VIDEO = "video-";
inline constexpr const char* REFUS_HORS_VIDEO = "réservé aux fenêtres de la vidéo";

// The text after "video-", or "réservé aux fenêtres de la vidéo".
std::expected<std::string, std::string> video_id_de_fenetre(std::string_view label);

// The framework's application data folder ("com.brenza.desktop"), or none.
std::optional<std::filesystem::path> donnees_du_lecteur(const Lecteur& lecteur);

// The cached ffmpeg and ffprobe paths; looked up (under the lock) while none were found.
std::optional<outils_media::CheminsOutils> outils_du_lecteur(Lecteur& lecteur);

// "lecture" in the framework's data folder, made once: the "montage" leftovers of an
// earlier run are removed then. Not created here.
std::optional<std::filesystem::path> dossier_du_lecteur(Lecteur& lecteur);

// How the on-the-fly conversions are made from the working folder, and how their table is
// locked for one upkeep pass (they bring both).
struct FabriqueConversions {
    std::function<std::shared_ptr<Conversions>(const std::optional<std::filesystem::path>& dossier)> faire;
    std::function<void(Conversions&, const std::function<void(coquille::TableConversions&)>&)> verrouiller;
};

// Makes `conversions` once (later callers get the same) and starts the upkeep thread
// "lecteur-entretien" over it.
std::shared_ptr<Conversions> conversions_du_lecteur_creer(const std::shared_ptr<Lecteur>& lecteur,
                                                          const FabriqueConversions& fabrique);

// The conversions once made (none before): safe from any thread.
std::shared_ptr<Conversions> conversions_du_lecteur(Lecteur& lecteur);

// A video window closed: its playback (and walk), preparation lock, montage and on-the-fly
// conversions go.
void lecteur_fenetre_fermee(Lecteur& lecteur, const std::string& id);

// The program ends: every walk stops, every montage and conversion stops and its files go.
void lecteur_quitter(Lecteur& lecteur);

// "lecteur : …" diagnostic lines, one whole write each.
void journal_lecteur(std::string_view ligne);

} // namespace zizuze::lecteur
