// The tools package reader on any bytes, unpacking into a scratch folder.
#include "outils_media/paquet.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

struct Brouillon {
    std::filesystem::path chemin;
    Brouillon()
    {
        char modele[] = "/tmp/zizuze-fuzz-paquet-XXXXXX";
        if (!::mkdtemp(modele))
            std::abort();
        chemin = modele;
    }
    ~Brouillon()
    {
        std::error_code ec;
        std::filesystem::remove_all(chemin, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    static Brouillon brouillon;
    (void)zizuze::outils_media::paquet_deballer({donnees, taille}, brouillon.chemin);
    return 0;
}
