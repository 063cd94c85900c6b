// The application's compiled-in configuration and the context the framework is built with.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/contexte.hpp"

namespace zizuze::configuration {

inline constexpr std::string_view NOM_PRODUIT = "Zizuze";
inline constexpr std::string_view VERSION = "1.1.81";
inline constexpr std::string_view IDENTIFIANT = "com.brenza.desktop";
inline constexpr std::string_view EXECUTABLE = "brenza-desktop";
inline constexpr std::string_view DESCRIPTION = "Zizuze pour ordinateur";
inline constexpr std::string_view AUTEURS = "Zizuze";
inline constexpr std::string_view DOSSIER_PAGES = "../shell";
inline constexpr std::string_view VERSION_SYSTEME_MIN = "10.13";

// Bundle icons, in order; the first gives the default window icon.
const std::vector<std::string_view>& icones();

// The site's origin as built in (ZIZUZE_ORIGINE_SITE).
std::string_view origine_site_integree();

// The "updater" entry: {"endpoints": [...], "pubkey": "...", "windows": {"installMode": "passive"}}.
std::string reglages_mise_a_jour();

// "1.1.81" -> 1, 1, 81; none for text that is not a plain semantic version.
std::optional<cadre::VersionSemantique> lire_version_semantique(std::string_view texte);

cadre::InfosPaquet infos_paquet();
cadre::Icone icone_par_defaut();

// Everything the framework is built with: configuration, manifest, access table (for the
// built-in site origin), package information, default icon and the embedded pages.
std::expected<cadre::Contexte, std::string> contexte_genere(cadre::TablePages pages);

// The same for another site origin (tests that serve the site on 127.0.0.1).
std::expected<cadre::Contexte, std::string> contexte_pour_origine(cadre::TablePages pages,
                                                                  std::string_view origine_site);

} // namespace zizuze::configuration
