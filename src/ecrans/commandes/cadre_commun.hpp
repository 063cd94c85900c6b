// The frame every server command shares: main window only, the state's lock, settings
// loaded once; and the way a change is kept (keys completed, saved, or nothing changed).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/aiguillage.hpp"
#include "ecrans/ecrans.hpp"

namespace zizuze::ecrans {

struct PriseEcrans {
    std::shared_ptr<Ecrans> ecrans;
    GardeEcrans garde;
};

// Main window check, then the state locked with its settings loaded.
std::expected<PriseEcrans, std::string> prendre_ecrans(cadre::Extraction& x);

// Keeps the change made to the settings since `avant`: completes the tokens and keys when
// asked, then saves. On any failure the settings go back to `avant` and the error is given,
// so memory never holds what the file does not.
std::expected<void, std::string> retenir_changement(DonneesEcrans& donnees, const ReglagesEcrans& avant,
                                                    bool completer);

// The folder of that name in the list, else the error "introuvable".
std::expected<std::vector<DossierEcrans>::iterator, std::string> dossier_nomme(std::vector<DossierEcrans>& dossiers,
                                                                               std::string_view nom);

// Runs a command body whose value is the answer.
template <class F>
void commande_ecrans(cadre::Appel& appel, F&& corps)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto r = corps(x);
        if (!r)
            return std::unexpected(std::move(r.error()));
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

} // namespace zizuze::ecrans
