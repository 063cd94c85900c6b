// What the guard refuses, answered to pages as short codes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zizuze::dossiers_gardes {

struct Erreur {
    enum class Sorte { introuvable, interdit, dossier, disque };
    Sorte sorte;
    std::string texte; // disque only: the system's message

    static Erreur de(Sorte s) { return {s, {}}; }
    static Erreur disque(std::string t) { return {Sorte::disque, std::move(t)}; }
};

template <class T>
using Resultat = std::expected<T, Erreur>;

inline std::unexpected<Erreur> echec(Erreur::Sorte s) { return std::unexpected(Erreur::de(s)); }

// "introuvable", "interdit", "dossier" or "disque".
std::string_view code_erreur(const Erreur& e);

// The system's text of an errno value.
std::string texte_erreur_disque(int numero);

} // namespace zizuze::dossiers_gardes
