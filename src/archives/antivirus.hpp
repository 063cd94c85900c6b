// The verdict on a window's archive. Nothing is scanned on this system: a check ends at once
// as "indisponible" by "gatekeeper", the quarantine mark being what travels with the content.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "plateforme/verrou.hpp"

namespace zizuze::archives {

struct EnCours {};
struct Sain { std::string moteur; };
struct Menace { std::string moteur, detail; };
struct Indisponible { std::optional<std::string> moteur; std::string detail; };
using EtatAnalyse = std::variant<EnCours, Sain, Menace, Indisponible>;

struct Analyse {
    plateforme::Verrou<EtatAnalyse> etat;
};

// A new verdict, "en cours" until its thread has run.
std::shared_ptr<Analyse> lancer_analyse(const std::filesystem::path& chemin);

// Fails with "menace:l'antivirus a trouvé une menace dans cette archive" for a threat only.
std::expected<void, std::string> refuser_si_menace(const std::shared_ptr<Analyse>& analyse);

// {"etat", "moteur", "detail" (threat and unavailable only)}.
std::expected<nlohmann::json, std::string> vue_analyse(const std::shared_ptr<Analyse>& analyse);

} // namespace zizuze::archives
