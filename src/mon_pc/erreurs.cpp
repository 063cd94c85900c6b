#include "mon_pc/erreurs.hpp"

#include <cstdio>

#include "coquille/fenetres_reservees.hpp"

namespace zizuze::mon_pc {

ErreurMonPc::ErreurMonPc(dossiers_gardes::Erreur e) : sorte(Sorte::disque), texte(std::move(e.texte))
{
    using G = dossiers_gardes::Erreur::Sorte;
    switch (e.sorte) {
    case G::introuvable: sorte = Sorte::introuvable; break;
    case G::interdit: sorte = Sorte::interdit; break;
    case G::dossier: sorte = Sorte::dossier; break;
    case G::disque: sorte = Sorte::disque; break;
    }
}

std::string_view code_erreur_mon_pc(const ErreurMonPc& e)
{
    using S = ErreurMonPc::Sorte;
    switch (e.sorte) {
    case S::desactive: return "desactive";
    case S::session: return "session";
    case S::jeton: return "jeton";
    case S::introuvable: return "introuvable";
    case S::interdit: return "interdit";
    case S::droit: return "droit";
    case S::dossier: return "dossier";
    case S::nom: return "nom";
    case S::taille: return "taille";
    case S::empreinte: return "empreinte";
    case S::disque: return "disque";
    case S::occupe: return "occupe";
    // Shown as they are by the page.
    case S::appairage_en_cours: return "une demande est d\u00e9j\u00e0 en cours";
    case S::appairages_frequents: return "trop de demandes d'association, r\u00e9essayez dans une minute";
    }
    return "disque";
}

std::string code_pour_page(const ErreurMonPc& e)
{
    if (e.sorte == ErreurMonPc::Sorte::disque) {
        std::fprintf(stderr, "[mon-pc] disque : %s\n", e.texte.c_str());
        std::fflush(stderr);
    }
    return std::string(code_erreur_mon_pc(e));
}

std::expected<void, std::string> exiger_fenetre_principale(std::string_view label)
{
    if (!coquille::exiger_principale(label))
        return std::unexpected("fenetre");
    return {};
}

} // namespace zizuze::mon_pc
