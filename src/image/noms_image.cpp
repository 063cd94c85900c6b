#include "image/noms_image.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/texte.hpp"
#include "caracteres/unicode.hpp"

namespace zizuze::image {

namespace fs = std::filesystem;
namespace uni = caracteres;

namespace {

constexpr unsigned ESSAIS_COPIE = 999;

bool existe(const fs::path& chemin)
{
    struct stat st{};
    // A dangling link still takes the name.
    return ::lstat(chemin.c_str(), &st) == 0;
}

std::u32string caracteres(const fs::path& p)
{
    std::string nom = p.has_filename() ? coquille::texte_depuis_octets(p.filename().string()) : std::string();
    std::string bas = caracteres::minuscules(nom);
    std::u32string r;
    for (std::size_t i = 0; i < bas.size();)
        r.push_back(caracteres::lire(bas, i));
    return r;
}

bool chiffre(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

} // namespace

std::string suffixe_de_copie(std::string_view brut)
{
    std::string garde;
    std::size_t n = 0;
    for (std::size_t i = 0; i < brut.size() && n < 24;) {
        char32_t c = uni::lire(brut, i);
        if (uni::est_alphabetique(c) || uni::est_numerique(c) || c == U' ' || c == U'-' || c == U'\u00D7') {
            uni::ecrire(garde, c);
            ++n;
        }
    }
    std::string r(coquille::rogner(garde));
    return r.empty() ? std::string("modifiée") : r;
}

std::expected<fs::path, std::string> nom_de_copie(const fs::path& fichier, std::string_view suffixe,
                                                  std::string_view extension)
{
    fs::path dossier = fichier.parent_path();
    if (dossier.empty() || !fichier.has_stem())
        return std::unexpected("aucun nom libre");
    // The name's own bytes: the copy sits beside a file named like it.
    std::string tige = fichier.stem().native();
    std::string base = tige;
    const std::string marque = " (" + std::string(suffixe);
    if (tige.ends_with(')'))
        if (auto p = tige.find(marque); p != std::string::npos)
            base = tige.substr(0, p);
    for (unsigned n = 1; n <= ESSAIS_COPIE; ++n) {
        std::string nom = n == 1 ? fmt::format("{} ({}).{}", base, suffixe, extension)
                                 : fmt::format("{} ({} {}).{}", base, suffixe, n, extension);
        fs::path candidat = dossier / nom;
        if (!existe(candidat))
            return candidat;
    }
    return std::unexpected("aucun nom libre");
}

bool ordre_naturel(const fs::path& a, const fs::path& b)
{
    const std::u32string x = caracteres(a), y = caracteres(b);
    std::size_t i = 0, j = 0;
    for (;;) {
        if (j >= y.size())
            return false;
        if (i >= x.size())
            return true;
        if (!chiffre(x[i]) || !chiffre(y[j])) {
            if (x[i] != y[j])
                return x[i] < y[j];
            ++i;
            ++j;
            continue;
        }
        std::size_t fi = i, fj = j;
        while (fi < x.size() && chiffre(x[fi]))
            ++fi;
        while (fj < y.size() && chiffre(y[fj]))
            ++fj;
        std::size_t zi = i, zj = j;
        while (zi < fi && x[zi] == U'0')
            ++zi;
        while (zj < fj && y[zj] == U'0')
            ++zj;
        const std::u32string_view rx(x.data() + zi, fi - zi), ry(y.data() + zj, fj - zj);
        if (rx.size() != ry.size())
            return rx.size() < ry.size();
        if (rx != ry)
            return rx < ry;
        if (fi - i != fj - j)
            return fi - i < fj - j;
        i = fi;
        j = fj;
    }
}

} // namespace zizuze::image
