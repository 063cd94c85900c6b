// Our own ISO 9660 reader (with Joliet names): the volume descriptors, the root chosen, and
// the directory tree walked into a flat list. The walk's order is the listing's entry order.
// A primary tree that carries Rock Ridge is the one walked, Joliet or not: its names, its links
// and other special files, its files stored compressed (zisofs), its deep folders moved back
// to their place (CL/RE). Without Rock Ridge, the Joliet tree when there is one.
#pragma once

#include "archives_coeur/base/budget_liste.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zizuze::archives {

inline constexpr std::uint64_t taille_bloc_iso = 2048;

// One run of consecutive sectors holding part of a file.
struct EtendueIso {
    std::uint32_t secteur = 0;
    std::uint32_t taille = 0;
};

// A file stored compressed by zisofs: its real size and the layout of its header.
struct ZisofsIso {
    std::uint64_t taille = 0;
    std::uint8_t entete_mots = 4;  // header length in 4-byte words
    std::uint8_t log2_bloc = 15;
};

struct FichierIso {
    std::optional<std::int64_t> date;
    std::string chemin;
    std::uint64_t taille = 0;       // the sum of the extents
    std::vector<EtendueIso> etendues; // more than one for files of 4 GiB and more
    bool dossier = false;
    bool lien = false;                // a Rock Ridge link, device, pipe or socket
    std::optional<ZisofsIso> zisofs;
};

// A directory's own records first, in on-disc order, then each subdirectory's contents in turn.
std::expected<std::vector<FichierIso>, ErreurArchive> lire_volume_iso(Flux& source, std::uint64_t taille_totale);

// One directory of the walk (bounded: depth 64, 1,000,000 records, each extent once); every
// record listed counts against `budget` when one is given (Plafond past it). `saut_rr`: the
// bytes skipped at the start of each record's system use area when the tree carries Rock
// Ridge, none otherwise; `noms_rr` names the files by their Rock Ridge names (kept apart from
// the listing, to find a Joliet file's Rock Ridge record).
Resultat parcourir_dossier_iso(Flux& source, std::uint32_t secteur, std::uint32_t longueur, bool joliet,
                               const std::string& prefixe, int profondeur, std::set<std::uint32_t>& visites,
                               std::vector<FichierIso>& sortie, std::uint64_t taille_totale,
                               BudgetListe* budget = nullptr, std::optional<std::uint8_t> saut_rr = std::nullopt,
                               bool noms_rr = false);

// A recorded name made readable: Joliet UTF-16BE or bytes as UTF-8, version ";N" and one
// trailing "." removed.
std::string nom_iso(std::span<const std::uint8_t> octets, bool joliet);

} // namespace zizuze::archives
