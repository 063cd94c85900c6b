// Finishing a page-run subtitle task: the recognised speech becomes an SRT file beside the
// video, either re-timing an existing subtitle ("recaler") or as the text itself.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::mediatheque::sous_titres {

// "{stem}.{langue}.{zizuze|zizuze-recale}.srt" in the video's own folder. The language is
// 2 or 3 lower-case ASCII letters ("xx" when absent): it names a file, so nothing else passes.
std::expected<std::filesystem::path, std::string> sous_titres_cible(const std::filesystem::path& video,
                                                                   const std::optional<std::string>& langue,
                                                                   bool recale);

// {"ok": true, "repliques": n}. The task (state "encours") ends "fini", or "erreur" with the
// failure text, which is also the error; its segments are dropped either way. The lock is held
// only to copy the task and to record the outcome; the catalogue is rebuilt after success.
std::expected<nlohmann::json, std::string> sous_titres_recaler(mediatheque::ContexteMediatheque& contexte,
                                                               const std::string& id);

} // namespace zizuze::mediatheque::sous_titres
