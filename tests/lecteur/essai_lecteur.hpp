// Fixtures of the player tests: videos made by ffmpeg at test time, stand-in tools, and a
// player state whose data folder lives in the test's own HOME.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lecteur/etat.hpp"
#include "lecteur/preparation.hpp"
#include "support/environnement.hpp"

namespace zizuze::test {

// Runs a tool and fails the test (with its error output) when it does not exit with 0.
void outil(const std::vector<std::string>& arguments);

// ffmpeg -v error -y <arguments>.
void ffmpeg(const std::vector<std::string>& arguments);

// A shell command (for pipes).
void shell(const std::string& commande);

// The player state of a test: tools looked up afresh, data folder in the isolated HOME.
std::shared_ptr<lecteur::Lecteur> lecteur_essai(const EnvironnementIsole& env);

// A folder with an executable "ffmpeg" script (the given body, bash) and an "ffprobe" that
// runs the real one; ZIZUZE_FFMPEG_DOSSIER points at it.
std::filesystem::path outils_remplacants(EnvironnementIsole& env, const std::string& nom, const std::string& corps_ffmpeg);

// The preparation's view of the player window: always open.
lecteur::CadrePreparation cadre_fenetre_ouverte();

// ffprobe's JSON of a file (format and streams).
std::string sonde_json(const std::filesystem::path& f);

} // namespace zizuze::test
