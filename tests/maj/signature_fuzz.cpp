// Fuzzes the minisign reader: the input is a signature file (it is base64-encoded here, as
// the update service sends it), checked against a fixed key over a fixed archive.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sodium.h>

#include "maj/signature.hpp"
#include "maj/version.hpp"

namespace {

// The public half of the key that signed the seeds.
const char* const CLE = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTE2OUNCQkZBMzE3RkYyRgpSV1F2L3hlanY4dHA0VkgraXhBMUQvaDlmZnhabjNRbEFZRmhQWmQrMWloRkUrWXY0N2hEODIrMQo=";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string fichier(reinterpret_cast<const char*>(donnees), taille);
    std::string b64(sodium_base64_ENCODED_LEN(taille, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), donnees, taille, sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.find('\0'));
    (void)zizuze::maj::maj_verifier_signature("archive", b64, CLE, "1.2.0");
    (void)zizuze::maj::maj_verifier_signature("archive", fichier, CLE, fichier);
    (void)zizuze::maj::maj_lire_version(fichier);
    return 0;
}
