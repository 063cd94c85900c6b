// What the application is built with: identity, plug-in settings, permission manifest,
// access table, package information, default window icon and the embedded pages.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/acces.hpp"

namespace zizuze::cadre {

struct VersionSemantique {
    std::uint64_t majeure = 0, mineure = 0, correctif = 0;
    auto operator<=>(const VersionSemantique&) const = default;
};

struct InfosPaquet {
    std::string nom;
    VersionSemantique version;
    std::string auteurs;
    std::string description;
    std::string executable;
};

// RGBA, 8 bits per component, row by row.
struct Icone {
    std::uint32_t largeur = 0, hauteur = 0;
    std::vector<std::uint8_t> rgba;
};

struct PageEmbarquee {
    std::string type_mime;
    std::vector<std::uint8_t> contenu;
};

// Embedded pages by path ("/index.html", "/hors-ligne/editeur.html").
using TablePages = std::map<std::string, PageEmbarquee, std::less<>>;

struct Contexte {
    std::string nom_produit;
    std::string version;
    std::string identifiant;
    InfosPaquet paquet;
    Icone icone_defaut;
    std::map<std::string, std::string, std::less<>> plugins; // plug-in name -> JSON settings text
    Manifeste manifeste;
    TableAcces acces;
    TablePages pages;
};

} // namespace zizuze::cadre
