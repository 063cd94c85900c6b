// How the user corrects the identification of library videos from a phone or a page: the
// ranked Wikidata title search, the correction itself (with a Kodi ".nfo" beside a corrected
// film when that is safe), and the real file of a media id.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/requetes/reponse_telephone.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zizuze::mediatheque {

// {"annee", "resultats", "titre"}, or the failure of a Wikidata request.
std::expected<nlohmann::json, std::string> telephone_chercher_wikidata(std::string_view requete, bool series_seules);

// {"nfo": bool, "ok": true} or a refusal (400, 404, 500).
ReponseTelephone telephone_corriger(const std::shared_ptr<ContexteMediatheque>& contexte, const nlohmann::json& corps,
                                    const std::string& nom_pc);

// The existing regular file of a catalogue video, inside its library folder.
std::optional<std::filesystem::path> media_chemin(ContexteMediatheque& contexte, const std::string& media);

} // namespace zizuze::mediatheque
