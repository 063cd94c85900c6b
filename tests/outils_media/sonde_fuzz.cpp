// ffprobe's JSON reader on any bytes.
#include "outils_media/sonde.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    auto s = zizuze::outils_media::sonde_depuis_json({reinterpret_cast<const char*>(donnees), taille});
    if (s && (s->audio.size() > 32 || s->integres.size() > 64 || s->chapitres.size() > 300))
        __builtin_trap();
    return 0;
}
