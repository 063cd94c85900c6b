// The Matroska cue reader on arbitrary bytes, read from memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lecteur/mkv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t taille)
{
    const std::string octets(reinterpret_cast<const char*>(data), taille);
    (void)zizuze::lecteur::mkv_instants_cles_de(
        [&](std::uint64_t pos, std::size_t n) -> std::optional<std::string> {
            if (pos >= octets.size())
                return std::string();
            return octets.substr(static_cast<std::size_t>(pos), n);
        },
        octets.size());
    return 0;
}
