// What the phone reads: opaque access tokens for the entries it is shown, their
// resolution, the entry record, and the bounded reads of monpc_lire.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc {

struct CibleResolue {
    Dossier dossier;
    fs::path chemin; // the folder's path joined with rel
    fs::path rel;
};

ResultatMonPc<std::string> creer_jeton(MonPc& m, const std::string& session, const std::string& dossier,
                                       const fs::path& rel);

// "r:{id}" names a folder's root; anything else must be a token of this very session.
ResultatMonPc<CibleResolue> resoudre_jeton(MonPc& m, const std::string& session, const std::string& j);

// {"dossier", "j", "modif", "nom", "ou", "taille" (files only)}; issues the entry's token.
ResultatMonPc<nlohmann::json> entree_json(MonPc& m, const std::string& session, const Dossier& d, const fs::path& rel,
                                          const fs::path& chemin, const struct stat& st);

// The folder's name then each component of rel, joined with " › ".
std::string emplacement_affiche(std::string_view nom, const fs::path& rel);

std::uint64_t instant_ms(const struct stat& st);

// monpc_lire's body after the window check: at most 1 MiB from debut.
ResultatMonPc<std::vector<std::uint8_t>> lire_pour_telephone(MonPc& m, const std::string& session,
                                                             const std::string& j, std::uint64_t debut,
                                                             std::uint64_t longueur, bool telecharger);

} // namespace zizuze::mon_pc
