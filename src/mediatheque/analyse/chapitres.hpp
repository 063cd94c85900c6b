// Intro and credits markers from chapter titles ("Intro", "Générique de fin", "Abspann"...).
#pragma once

#include "mediatheque/enregistrements/cache/entree.hpp"
#include "mediatheque/enregistrements/cache/reperes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::mediatheque::analyse {

enum class ListeChapitres { intro, generique };

// Whole seconds of a marker: halves away from zero, held to 0..4294967295.
std::uint32_t seconde_repere(double secondes);

// Lower-cased, accents folded, anything but letters and digits made a space, single spaces.
std::string titre_chapitre_normaliser(std::string_view titre);

// In the list once normalised; a credits title may also be any title holding "credit"
// without "opening".
bool titre_chapitre_dans_liste(std::string_view titre, ListeChapitres liste);

// Source "chapitres", confidence 100; nothing without a usable duration or a known title.
std::optional<mediatheque::Reperes> reperes_depuis_chapitres(std::span<const mediatheque::Chapitre> chapitres,
                                                             std::optional<double> duree_s);

// The markers a catalogue shows when no manual ones exist: the chapters' ones completed, part
// by part, by computed markers of confidence 90 or more (the confidence then the smaller one);
// else those computed markers; else the chapters' ones alone.
std::optional<mediatheque::Reperes> reperes_pour_catalogue(const std::optional<mediatheque::Reperes>& chapitres,
                                                           const std::optional<mediatheque::Reperes>& calcules);

} // namespace zizuze::mediatheque::analyse
