// The probe step: the stored probe record (version 2) of each video that needs one, with the
// normalised format of its embedded subtitle tracks and the effects of its ASS tracks.
#pragma once

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/etat.hpp"
#include "outils_media/sonde.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque::analyse {

inline constexpr std::uint8_t VERSION_SONDE = 2;

// "srt", "ass", "pgs", "vobsub"... from the codec name; other names kept to 20 of their
// letters, digits and "_".
std::string format_sous_titre(std::string_view codec);

// No probe, an old one, or one whose tracks miss their codecs; never after a failed probe.
bool entree_a_sonder(const mediatheque::Entree& entree);

// The stored record of a probe; `effets` by stream index (tracks not in it keep none).
mediatheque::SondeEnregistree sonde_enregistree(const outils_media::SondeMedia& sonde,
                                                const std::map<std::uint64_t, bool>& effets = {});

// ffprobe on the file (through the tool runner), as the probe step stores it, without the
// ASS effect search.
std::expected<mediatheque::SondeEnregistree, std::string> sonde_faire(const std::filesystem::path& ffprobe,
                                                                      const std::filesystem::path& video);

// Probes what needs it; true when a stop or new-pass request ended the pass.
bool videos_sonder(mediatheque::ContexteMediatheque& contexte, const std::vector<coquille::DossierVirtuel>& dossiers,
                   const std::string& nom_pc);

} // namespace zizuze::mediatheque::analyse
