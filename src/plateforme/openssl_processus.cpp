#include "plateforme/openssl_processus.hpp"

#include <openssl/crypto.h>

namespace zizuze::plateforme {

void openssl_sans_nettoyage_a_la_sortie()
{
    // Only the first initialisation decides whether OpenSSL registers its clean-up at exit.
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace zizuze::plateforme
