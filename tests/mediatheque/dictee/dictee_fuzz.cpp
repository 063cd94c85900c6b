// The phone's recording header walk on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "mediatheque/dictee/wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    (void)zizuze::mediatheque::dictee::dictee_verifier_wav({donnees, taille});
    return 0;
}
