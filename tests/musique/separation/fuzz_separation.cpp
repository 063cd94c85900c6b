// Outside input of the separation: the PCM the page sends, through the spectral chain and
// the WAV encoder with identity models; the stems must add up to the input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include <opencv2/core/utility.hpp>

#include "musique/separation/spectre.hpp"
#include "musique/separation/wav.hpp"

using namespace zizuze::musique::separation;

namespace {

std::expected<std::vector<float>, std::string> copie(std::span<const float> e)
{
    return std::vector<float>(e.begin(), e.end());
}

} // namespace

// One thread: with OpenCV's pool every parallel loop waits for its slowest worker, which on a
// loaded machine pushes a run past the time limit; one thread also keeps runs reproducible.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cv::setNumThreads(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Long enough for two blocks would only slow the search down.
    std::span<const std::uint8_t> reste(data, std::min<std::size_t>(size, 64 * 1024));
    auto r = separer_pistes_avec(reste, copie, copie, nullptr, nullptr);
    if (!r)
        std::abort();
    const std::size_t n = reste.size() / 4;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < 2; ++c) {
            std::int16_t s;
            std::memcpy(&s, reste.data() + 4 * i + 2 * c, 2);
            const float x = static_cast<float>(s) / 32768.0f;
            if (!(std::abs(r->canaux[c][i] + r->canaux[c + 2][i] - x) < 1e-4f))
                std::abort();
        }
    auto wav = wav_quatre_canaux(*r);
    if (!wav || wav->size() != 68 + 8 * n)
        std::abort();
    return 0;
}
