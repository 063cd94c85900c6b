// JSON reports of the engine (keys written in ascending byte order: nlohmann::json's map).
#pragma once

#include "archives_coeur/extraction.hpp"
#include "archives_coeur/modele.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::archives {

struct AnalyseBombe {
    std::uint64_t taux_max = 0, total = 0, fichiers = 0;
    bool taux_anormal = false, total_anormal = false, fichiers_anormal = false, alerte = false;
};
AnalyseBombe analyser_bombe(const ListeArchive& liste);

nlohmann::json rapport_liste_json(const ListeArchive& liste);
nlohmann::json rapport_extraction_json(const RapportExtraction& rapport);

} // namespace zizuze::archives
