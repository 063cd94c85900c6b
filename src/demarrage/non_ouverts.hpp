// The report of files named to the program that no window opened: logged, and shown in
// one warning in the user's language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"
#include "ouvreurs/ouvreurs.hpp"

namespace zizuze::demarrage {

// Vide: 0 bytes; NonPrisEnCharge: no kind has this extension, or its window refused the
// format; SansFenetre: the kind's windows are not there; Illisible: the file cannot be read;
// Abime: readable, but its window refused its content; TropGros: over its window's size limit.
enum class RaisonNonOuvert { Vide, NonPrisEnCharge, SansFenetre, Illisible, Abime, TropGros, Introuvable };

struct FichierNonOuvert {
    std::string nom;
    RaisonNonOuvert raison;
    bool operator==(const FichierNonOuvert&) const = default;
};

const char* nom_raison(RaisonNonOuvert r);
// The cause as the journal writes it: words, never the code name.
const char* cause_en_mots(RaisonNonOuvert r);

// A file its opener refused is reported with the opener's cause, even when others opened;
// without a noted cause, a recognised file is reported only when nothing opened.
std::vector<FichierNonOuvert> fichiers_non_ouverts(const std::vector<std::string>& arguments,
                                                   std::string_view dossier, std::uint32_t ouverts,
                                                   const std::vector<ouvreurs::RefusOuverture>& refus = {});

// The dialog's text for a language code ("fr", "en", ...).
std::string texte_non_ouverts(const std::vector<FichierNonOuvert>& liste, std::string_view langue);
// Two letters of the user's first language, "en" when none.
std::string langue_rapport();

// Logs and shows the report; true when it was not empty.
bool signaler_fichiers_non_ouverts(const cadre::Application& appli, const std::vector<FichierNonOuvert>& liste);

} // namespace zizuze::demarrage
