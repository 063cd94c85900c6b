// OpenSSL's state kept for the whole process: its own clean-up at exit would free, under the
// threads that still run then (a detached request, a probe past its answer), their TLS and
// error state; a thread that ends after it loses what it held (leaked), one still in a call
// uses freed memory. The system takes the memory back with the process.
#pragma once

namespace zizuze::plateforme {

// The first OpenSSL call of the process: at the top of main, before any library uses OpenSSL.
void openssl_sans_nettoyage_a_la_sortie();

} // namespace zizuze::plateforme
