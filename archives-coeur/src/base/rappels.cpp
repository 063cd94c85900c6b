#include "archives_coeur/base/rappels.hpp"
#include "archives_coeur/base/texte.hpp"

#include <algorithm>

namespace zizuze::archives {

ResultatEs<Suite7z> rappel_entree_7z(ContexteBloc7z& c, std::uint64_t index, Lecteur& contenu) {
    if (c.entrees && c.recepteur && c.controle && index < c.entrees->size() &&
        (!c.selectionne || c.selectionne(index))) {
        c.livres.insert(index);
        if (auto r = copier_entree((*c.entrees)[index], contenu, *c.recepteur, *c.controle); !r) {
            c.erreur = r.error();
            return Suite7z::Arreter;
        }
    }
    static const ControleTache libre;
    auto v = vider_entree(contenu, c.controle ? *c.controle : libre);
    if (!v) return std::unexpected(v.error());
    return Suite7z::Continuer;
}

} // namespace zizuze::archives
