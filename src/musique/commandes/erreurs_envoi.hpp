// Failures of the commands that receive files in chunks, turned into their texts.
#pragma once

#include <expected>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "musique/magasin/index_fichier.hpp"

namespace zizuze::musique {

// Opening the file a later chunk appends to: it must already be there.
template <class F>
std::expected<F, std::string> tranche_sans_debut(std::expected<F, std::error_code> ouverture)
{
    if (ouverture)
        return std::move(*ouverture);
    return std::unexpected(fmt::format("tranche sans début : {}", coquille::texte_erreur(ouverture.error())));
}

// Reading that file's metadata.
template <class M>
std::expected<M, std::string> musique_erreur_texte(std::expected<M, std::error_code> metadonnees)
{
    return coquille::erreur_en_texte(std::move(metadonnees));
}

// The guard of the separation record's lock, refused when the lock is poisoned.
template <class Garde>
std::expected<Garde, std::string> musique_ia_verrou_texte(Garde garde)
{
    if (garde.empoisonne())
        return std::unexpected(std::string(VERROU_EMPOISONNE));
    return std::expected<Garde, std::string>(std::move(garde));
}

} // namespace zizuze::musique
