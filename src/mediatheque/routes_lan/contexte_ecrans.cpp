#include "mediatheque/routes_lan/contexte_ecrans.hpp"

#include "ecrans/ecrans.hpp"
#include "mediatheque/enregistrements/etat.hpp"

namespace zizuze::mediatheque {

void installer_contexte_ecrans(std::function<void(ContexteMediatheque&)> preparer)
{
    ecrans::crochets_ecrans().creer_mediatheque = [preparer = std::move(preparer)](std::optional<std::filesystem::path> dossier) {
        auto c = std::make_shared<ContexteMediatheque>(std::move(dossier));
        if (preparer)
            preparer(*c);
        return c;
    };
}

} // namespace zizuze::mediatheque
