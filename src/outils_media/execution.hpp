// The tool runner: every short ffmpeg or ffprobe run that expects a result. At most three
// children at once in the whole process, standard output capped at 64 MiB, the first 64 KiB
// of standard error kept, a time limit per call, and one French text per failure.
#pragma once

#include "outils_media/commande.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zizuze::outils_media {

inline constexpr std::size_t SORTIE_MAX = 67108864; // 64 MiB
inline constexpr std::size_t ERREURS_MAX = 65536;
inline constexpr unsigned OUTILS_SIMULTANES = 3;

struct SortieOutil {
    std::string sortie;  // bytes of the standard output
    std::string erreurs; // first 65,536 bytes of the standard error
};

// Runs the command to its end (or its limit, in whole seconds). The runner sets standard
// output and error itself. Failures: "ffmpeg occupé, réessaie plus tard" (no slot within
// 120 s), "lancement impossible : …", "sortie de plus de 64 Mo : fichier refusé",
// "sortie trop grosse", "trop long (plus de N s)", "échec (<status>) : <last error line>".
std::expected<SortieOutil, std::string> outil_executer(Commande commande, std::uint64_t limite_s);

// The runner could not give the tool a fair run (no free slot, no start, time limit, output
// not read): nothing is learnt about the file, a later run may succeed. Any other failure is
// the tool's own answer about the file.
bool echec_passager(std::string_view erreur);

// The same run; only the standard output is answered.
std::expected<std::string, std::string> outil_sortie(Commande commande, std::uint64_t limite_s);

// Appends "-protocol_whitelist file -format_whitelist <demuxeurs>": called right before
// "-i", so the input may only be a local file read by one of the listed demuxers.
void ffmpeg_listes_blanches(Commande& commande, std::string_view demuxeurs);

// The demuxers of every video input.
inline constexpr std::string_view DEMUXEURS_VIDEO = "mov,matroska,avi,mpegts,mpegtsraw,asf,flv,ogg,mpeg,mpegvideo,rm,mxf";

namespace detail {
// "exit status: 1", "signal: 9 (SIGKILL)" from a waitpid status.
std::string texte_statut(int statut);
// The last line of the error output that is not blank, trimmed, at most 200 characters.
std::string derniere_ligne(std::string_view erreurs);
// Test seam: how long a caller waits for a slot (default 120 s).
void essai_attente_place(std::chrono::milliseconds attente);
} // namespace detail

} // namespace zizuze::outils_media
