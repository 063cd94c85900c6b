// The "zizuzevideo" URI scheme of the video windows: byte ranges of the window's file, or
// an HLS playlist and its segments ("/{id}/l/{variant}/index.m3u8", "/{id}/l/{variant}/{n}.ts").
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/schema.hpp"
#include "lecteur/preparation.hpp"

namespace zizuze::lecteur {

// The variant of the HLS route: "c" or "r", the audio number, then after "c" only "-i" and
// the stream index of picture subtitles to burn in.
struct VarianteFlux {
    char lettre = 'c';
    unsigned audio = 0;
    std::optional<std::uint64_t> image;
};

std::optional<VarianteFlux> lire_variante(std::string_view texte);

// What the HLS route names: the playlist (none) or segment n.
std::optional<std::optional<std::uint64_t>> lire_nom_flux(std::string_view nom);

// "{id}.{letter}{audio}[-i{index}]".
std::string cle_conversion(std::string_view id, const VarianteFlux& v);

// The HLS route of window `id` showing `fichier`: the playlist (`nom` none) or segment n. A
// copy's playlist starts its first segment's conversion.
coquille::ReponseLocale flux_repondre(const std::shared_ptr<Lecteur>& lecteur, const std::string& id,
                                      const std::filesystem::path& fichier, const VarianteFlux& variante,
                                      std::optional<std::uint64_t> nom, const CadrePreparation& cadre);

// One request's answer (runs on the request's own thread; may wait for ffmpeg).
coquille::ReponseLocale reponse_video(const cadre::Application& appli, const std::string& label,
                                      const cadre::RequeteHttp& requete);

// The scheme's handler: answers through the responder, once.
void lecteur_requete_video(cadre::ContexteSchema contexte, cadre::RequeteHttp requete, cadre::RepondeurSchema repondeur);

} // namespace zizuze::lecteur
