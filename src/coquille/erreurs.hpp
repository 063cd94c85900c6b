// Errors turned into the texts that commands answer and diagnostics print.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <system_error>

namespace zizuze::coquille {

// The system's message followed by its number: "No such file or directory (os error 2)".
std::string texte_erreur_systeme(int numero);
std::string texte_erreur(const std::error_code& erreur);

// Text of an OpenSSL error code (ERR_get_error), as the secure connections report it.
std::string texte_erreur_tls(unsigned long code);

template <class T>
std::expected<T, std::string> erreur_en_texte(std::expected<T, std::error_code> r)
{
    if (r)
        return std::move(*r);
    return std::unexpected(texte_erreur(r.error()));
}

template <class T>
std::expected<T, std::string> erreur_tls_texte(std::expected<T, unsigned long> r)
{
    if (r)
        return std::move(*r);
    return std::unexpected(texte_erreur_tls(r.error()));
}

inline std::optional<std::string> erreur_option_texte(const std::optional<std::error_code>& e)
{
    if (!e)
        return std::nullopt;
    return texte_erreur(*e);
}

} // namespace zizuze::coquille
