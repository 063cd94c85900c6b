#include "coquille/erreurs.hpp"

#include <openssl/err.h>

#include <cstring>

namespace zizuze::coquille {

std::string texte_erreur_systeme(int numero)
{
    char tampon[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* texte = strerror_r(numero, tampon, sizeof tampon);
    return std::string(texte) + " (os error " + std::to_string(numero) + ")";
}

std::string texte_erreur(const std::error_code& erreur)
{
    if (erreur.category() == std::system_category() || erreur.category() == std::generic_category())
        return texte_erreur_systeme(erreur.value());
    return erreur.message();
}

std::string texte_erreur_tls(unsigned long code)
{
    char tampon[256];
    ERR_error_string_n(code, tampon, sizeof tampon);
    return tampon;
}

} // namespace zizuze::coquille
