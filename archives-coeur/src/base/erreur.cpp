#include "archives_coeur/base/erreur.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace zizuze::archives {

ErreurEs ErreurEs::systeme(int numero) {
    ErreurEs e;
    e.genre = numero == EINTR ? GenreEs::Interrompu : GenreEs::Autre;
    e.numero_systeme = numero;
    return e;
}

ErreurEs ErreurEs::simple(GenreEs genre, std::string message) {
    ErreurEs e;
    e.genre = genre;
    e.message = std::move(message);
    return e;
}

std::string ErreurEs::texte() const {
    if (charge) return charge->texte();
    if (numero_systeme != 0) return std::strerror(numero_systeme);
    return message;
}

std::string_view ErreurArchive::code() const {
    static constexpr std::string_view codes[] = {
        "mot-de-passe-requis", "mot-de-passe-faux", "volume-manquant", "tronquee",
        "corrompue", "format-inconnu", "non-pris-en-charge", "annule", "taille-mentie",
        "plafond", "espace-insuffisant", "es"};
    return codes[valeur_.index()];
}

std::string ErreurArchive::detail() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, VolumeManquant> || std::is_same_v<V, Corrompue> ||
                          std::is_same_v<V, NonPrisEnCharge> || std::is_same_v<V, Plafond>)
                return v.texte;
            else if constexpr (std::is_same_v<V, EspaceInsuffisant>)
                return v.reserve == 0 ? fmt::format("{}/{}", v.necessaire, v.libre)
                                      : fmt::format("{}+{}/{}", v.necessaire, v.reserve, v.libre);
            else if constexpr (std::is_same_v<V, Es>)
                return v.erreur.texte();
            else
                return {};
        },
        valeur_);
}

std::string ErreurArchive::texte() const {
    std::string d = detail();
    if (d.empty()) return std::string(code());
    return fmt::format("{} : {}", code(), d);
}

std::string ErreurPortee::debug() const {
    static constexpr std::string_view noms[] = {
        "MotDePasseRequis", "MotDePasseFaux", "VolumeManquant", "Tronquee", "Corrompue",
        "FormatInconnu", "NonPrisEnCharge", "Annule", "TailleMentie", "Plafond",
        "EspaceInsuffisant", "Es"};
    std::string d = erreur.detail();
    if (d.empty()) return fmt::format("ErreurPortee({})", noms[erreur.rang()]);
    return fmt::format("ErreurPortee({}({:?}))", noms[erreur.rang()], d);
}

ErreurArchive en_corrompue(const ErreurArchive& e) {
    if (e.est<Corrompue>() || e.est<NonPrisEnCharge>() || e.est<Plafond>()) return e;
    std::string d = e.detail();
    return Corrompue{d.empty() ? std::string(e.code()) : std::move(d)};
}

ErreurEs erreur_annulation() {
    return ErreurEs::simple(GenreEs::Interrompu, std::string(marqueur_annulation));
}

ErreurEs erreur_archive_vers_es(ErreurArchive e) {
    if (e.est<Annule>()) return erreur_annulation();
    if (auto* es = e.si<Es>()) return es->erreur;
    ErreurEs sortie;
    sortie.genre = GenreEs::Autre;
    sortie.charge = std::make_shared<ErreurPortee>(std::move(e));
    return sortie;
}

ErreurArchive erreur_archive_depuis_es(ErreurEs e) {
    if (e.genre == GenreEs::Interrompu && e.texte() == marqueur_annulation) return Annule{};
    if (e.genre == GenreEs::FinInattendue) return Tronquee{};
    if (auto* portee = dynamic_cast<const ErreurPortee*>(e.charge.get())) {
        if (auto* es = portee->erreur.si<Es>())
            return Es{ErreurEs::simple(es->erreur.genre, es->erreur.texte())};
        return portee->erreur;
    }
    return Es{std::move(e)};
}

ErreurArchive classer_erreur_lecture(ErreurEs e) {
    std::string texte = e.texte();
    for (char& c : texte)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (e.genre == GenreEs::FinInattendue || texte.find("unexpected end") != std::string::npos ||
        texte.find("eof") != std::string::npos)
        return Tronquee{};
    return erreur_archive_depuis_es(std::move(e));
}

} // namespace zizuze::archives
