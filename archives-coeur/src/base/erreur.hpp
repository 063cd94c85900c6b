// The archive engine's single error type, the I/O error of its stream interfaces,
// and the conversions between both (cancellation and truncation travel as I/O errors).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace zizuze::archives {

// What kind of I/O failure a stream reports.
enum class GenreEs : std::uint8_t {
    Interrompu,        // interrupted (a signal, or the engine's cancel marker)
    FinInattendue,     // unexpected end of file
    EntreeInvalide,    // invalid input (a negative seek...)
    DonneesInvalides,  // invalid data
    Autre,             // other
};

// Something an I/O error may carry besides its text (see ErreurPortee).
struct ChargeEs {
    virtual ~ChargeEs() = default;
    virtual std::string texte() const = 0;
};

// An I/O error: a kind and a message, or a system error number, and optionally a payload.
struct ErreurEs {
    GenreEs genre = GenreEs::Autre;
    std::string message;
    int numero_systeme = 0;                  // errno of an operating-system error, else 0
    std::shared_ptr<const ChargeEs> charge;  // optional payload

    static ErreurEs systeme(int numero);     // from errno; EINTR gives the kind Interrompu
    static ErreurEs simple(GenreEs genre, std::string message);

    // The message text: the payload's text, the system's message, or the message.
    std::string texte() const;
};

// The marker text of a cancelled task, carried by an interrupted I/O error.
inline constexpr std::string_view marqueur_annulation = "zizuze:annule";

// The twelve variants, in declaration order.
struct MotDePasseRequis {};
struct MotDePasseFaux {};
struct VolumeManquant { std::string texte; };
struct Tronquee {};
struct Corrompue { std::string texte; };
struct FormatInconnu {};
struct NonPrisEnCharge { std::string texte; };
struct Annule {};
struct TailleMentie {};
struct Plafond { std::string texte; };
// `reserve`: what is kept free on top of what is needed (0 when none is counted).
struct EspaceInsuffisant { std::uint64_t necessaire = 0; std::uint64_t libre = 0; std::uint64_t reserve = 0; };
struct Es { ErreurEs erreur; };

class ErreurArchive {
public:
    using Valeur = std::variant<MotDePasseRequis, MotDePasseFaux, VolumeManquant, Tronquee,
                                Corrompue, FormatInconnu, NonPrisEnCharge, Annule, TailleMentie,
                                Plafond, EspaceInsuffisant, Es>;

    template <typename V>
        requires std::is_constructible_v<Valeur, V&&>
    ErreurArchive(V&& v) : valeur_(std::forward<V>(v)) {}

    // Short code, an external interface ("tronquee", "es"...).
    std::string_view code() const;
    // Detail text (empty for the variants without payload).
    std::string detail() const;
    // Display text: code, then " : " and the detail when the detail is not empty.
    std::string texte() const;

    template <typename V> bool est() const { return std::holds_alternative<V>(valeur_); }
    template <typename V> const V* si() const { return std::get_if<V>(&valeur_); }
    std::size_t rang() const { return valeur_.index(); }
    const Valeur& valeur() const { return valeur_; }

private:
    Valeur valeur_;
};

// What an I/O error carries when an ErreurArchive must cross an I/O interface.
struct ErreurPortee final : ChargeEs {
    explicit ErreurPortee(ErreurArchive e) : erreur(std::move(e)) {}
    ErreurArchive erreur;
    std::string texte() const override { return erreur.texte(); }
    std::string debug() const;  // "ErreurPortee(<variant>)"
};

using Resultat = std::expected<void, ErreurArchive>;
template <typename T> using ResultatEs = std::expected<T, ErreurEs>;

// Annule → interrupted with the marker; Es → its own I/O error; others → payload ErreurPortee.
ErreurEs erreur_archive_vers_es(ErreurArchive e);
ErreurArchive erreur_archive_depuis_es(ErreurEs e);
// After a failed read of archive data: unexpected ends (by kind or text) become Tronquee.
ErreurArchive classer_erreur_lecture(ErreurEs e);
// The same rule for the tar reader and decompressed streams.
inline ErreurArchive erreur_lecture_tar(ErreurEs e) { return classer_erreur_lecture(std::move(e)); }

// An entry's data made unusable by `e`, as the report gives it: a verdict that already says
// why (damaged, not supported, a ceiling) is kept; anything else is damaged with its text,
// never a code stacked on another ("corrompue : corrompue").
ErreurArchive en_corrompue(const ErreurArchive& e);

// The I/O error that stands for a cancellation.
ErreurEs erreur_annulation();

} // namespace zizuze::archives
