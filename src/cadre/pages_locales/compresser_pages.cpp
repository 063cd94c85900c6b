// Build tool: compresses one file with Brotli, at the highest quality for files up to 1 MiB
// and at quality 9 above (the 9 MB editor bundle takes minutes at 11 for a few % less).
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage : compresser_pages <source> <sortie.br>\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "lecture impossible : %s\n", argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> source((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::uint8_t> sortie(BrotliEncoderMaxCompressedSize(source.size()) + 64);
    std::size_t taille = sortie.size();
    int qualite = source.size() <= (1u << 20) ? BROTLI_MAX_QUALITY : 9;
    if (!BrotliEncoderCompress(qualite, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, source.size(),
                               source.data(), &taille, sortie.data())) {
        std::fprintf(stderr, "compression impossible : %s\n", argv[1]);
        return 1;
    }
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(sortie.data()), static_cast<std::streamsize>(taille));
    return o ? 0 : 1;
}
