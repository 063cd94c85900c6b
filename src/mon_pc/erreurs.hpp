// The error kinds of the phone's access to the PC, answered to the page as short codes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "dossiers_gardes/erreurs.hpp"

namespace zizuze::mon_pc {

struct ErreurMonPc {
    enum class Sorte {
        desactive, session, jeton, introuvable, interdit, droit, dossier, nom, taille, empreinte, disque,
        appairage_en_cours, appairages_frequents,
        occupe // the session's heavy slots are all taken: the same request may be sent again

    };
    Sorte sorte;
    std::string texte; // disque only: the system's message

    ErreurMonPc(Sorte s, std::string t) : sorte(s), texte(std::move(t)) {}
    // A guard refusal answers as the same kind, with the same code.
    ErreurMonPc(dossiers_gardes::Erreur e);

    static ErreurMonPc de(Sorte s) { return {s, {}}; }
    static ErreurMonPc disque(std::string t) { return {Sorte::disque, std::move(t)}; }
};

template <class T>
using ResultatMonPc = std::expected<T, ErreurMonPc>;

inline std::unexpected<ErreurMonPc> echec(ErreurMonPc::Sorte s) { return std::unexpected(ErreurMonPc::de(s)); }

// "desactive", "session", ... "disque".
std::string_view code_erreur_mon_pc(const ErreurMonPc& e);

// The code the page receives; a "disque" error first leaves "[mon-pc] disque : {}" on the
// standard error stream.
std::string code_pour_page(const ErreurMonPc& e);

// Every command of the service answers the main window only.
std::expected<void, std::string> exiger_fenetre_principale(std::string_view label);

} // namespace zizuze::mon_pc
