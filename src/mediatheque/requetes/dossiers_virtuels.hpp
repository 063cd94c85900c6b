// The library folders as the path helpers take them.
#pragma once

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/etat.hpp"

#include <vector>

namespace zizuze::mediatheque {

inline std::vector<coquille::DossierVirtuel> dossiers_virtuels(const std::vector<DossierMediatheque>& dossiers)
{
    std::vector<coquille::DossierVirtuel> v;
    v.reserve(dossiers.size());
    for (const auto& d : dossiers)
        v.push_back(coquille::DossierVirtuel{d.nom, d.chemin});
    return v;
}

} // namespace zizuze::mediatheque
