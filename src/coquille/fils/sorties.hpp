// Bodies of the threads that read a child process's output (ffmpeg and other tools).
// Each takes the read end of a pipe, reads it to its end whatever happens, so that the
// child never blocks on a full pipe, and closes it. Shared records are updated under
// their lock, never held while waiting for input.
#pragma once

#include "coquille/fils/canal.hpp"
#include "plateforme/verrou.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::coquille {

// One chunk of a child's output, or the read error that ended it.
using MorceauSortie = std::expected<std::vector<std::uint8_t>, std::string>;

// Progress of a full video conversion (owned by the player).
struct ProgressionConversion {
    std::optional<std::string> message;
    std::uint8_t pourcentage = 0;
};

// What a video walk has seen: damage lines, the furthest output time, the bytes produced.
struct SuiviParcours {
    std::vector<std::string> erreurs;
    double temps_sortie = 0;
    std::uint64_t octets = 0;
};

// The last lines of an on-the-fly conversion's log. `fini` once nothing more can come: its
// reader has read to the end of the output, or no reader was started.
struct TraineeJournal : std::deque<std::string> {
    bool fini = true;
};

inline constexpr std::size_t TRAINEE_MAX = 16;
inline constexpr std::size_t LIGNE_JOURNAL_MAX = 300;
inline constexpr std::size_t ERREURS_PARCOURS_MAX = 8;

// Sends the output in chunks of up to 64 KiB; a read error is sent as an error item. Ends
// at the end of the output or when the receiver is gone; the sender is then released.
void fil_sortie_vers_canal(int fd, Emetteur<MorceauSortie> emetteur);

// The first 4096 bytes of the error output as text; the rest is read and dropped.
std::string fil_lire_erreurs(int fd);

// The first `garder` bytes of the output as they are; the rest is read and dropped.
std::string fil_garder_debut(int fd, std::size_t garder);

// "out_time_us=" lines of ffmpeg's -progress output turned into 0-99 %.
void fil_progression_ffmpeg(int fd, double duree_s,
                            std::shared_ptr<plateforme::Verrou<ProgressionConversion>> progression);

// Counts the bytes of the output (the data is dropped).
void fil_compter_sortie(int fd, std::shared_ptr<plateforme::Verrou<SuiviParcours>> suivi);

// Follows ffmpeg's output time and keeps up to 8 lines that tell of a damaged file.
void fil_surveiller_ffmpeg(int fd, std::shared_ptr<plateforme::Verrou<SuiviParcours>> suivi);

// Keeps the last 16 lines of ffmpeg's error output, each cut to 300 characters.
void fil_journal_ffmpeg(int fd, std::shared_ptr<plateforme::Verrou<TraineeJournal>> trainee);

// Starts fil_journal_ffmpeg on a thread of its own (`fini` false until it has read to the
// end); when that fails, says so on the standard error stream, closes the descriptor and
// returns false.
bool lancer_fil_journal_ffmpeg(int fd, std::shared_ptr<plateforme::Verrou<TraineeJournal>> trainee);

namespace detail {
// A number as the program reads numbers in tool output: decimal, exponent, inf, nan.
std::optional<double> lire_flottant(std::string_view texte);
} // namespace detail

} // namespace zizuze::coquille
