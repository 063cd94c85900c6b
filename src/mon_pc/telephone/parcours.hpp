// The bounded walk of a shared folder: breadth of each directory before its subfolders,
// every directory checked again by the guard, stopped by depth, entries read and deadline.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc {

inline constexpr unsigned PROFONDEUR_MAX = 24;

// (relative path, full path, metadata without following links) → false abandons the
// directory being read.
using Visiteur = std::function<bool(const fs::path&, const fs::path&, const struct stat&)>;

void parcourir_partage(const MonPc& m, const Dossier& dossier, const fs::path& rel, unsigned profondeur,
                       std::uint64_t& compteur, std::uint64_t limite, std::chrono::steady_clock::time_point echeance,
                       const Visiteur& visiteur);

} // namespace zizuze::mon_pc
