#include "mediatheque/catalogue/chemins_bibliotheque.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/noms/noms.hpp"
#include "plateforme/ascii.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zizuze::mediatheque {

namespace {

constexpr std::uint64_t BLOC_EMPREINTE = 65536;

// Asked of every file of a folder for each of its videos: compared in place, nothing copied.
bool est_image(std::string_view nom)
{
    const auto finit_par_sans_casse = [nom](std::string_view fin) {
        return nom.size() >= fin.size() && plateforme::egal_sans_casse_ascii(nom.substr(nom.size() - fin.size()), fin);
    };
    return finit_par_sans_casse(".jpg") || finit_par_sans_casse(".jpeg") || finit_par_sans_casse(".png") ||
           finit_par_sans_casse(".webp");
}

// The name without its picture extension, lower-cased: what the pictures are compared on.
std::string souche_image(std::string_view nom) { return plateforme::minuscules_ascii(noms_sans_extension(nom)); }

std::string erreur_systeme(int e) { return std::strerror(e); }

// Reads exactly `taille` bytes (fewer only at the end of the file).
bool lire_exact(int fd, std::string& sortie, std::uint64_t taille, int& erreur)
{
    std::size_t depart = sortie.size();
    sortie.resize(depart + taille);
    std::size_t lu = 0;
    while (lu < taille) {
        auto n = ::read(fd, sortie.data() + depart + lu, taille - lu);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            erreur = errno;
            return false;
        }
        if (n == 0)
            break;
        lu += static_cast<std::size_t>(n);
    }
    sortie.resize(depart + lu);
    return true;
}

bool composant_valide(std::string_view c) { return !c.empty() && c != "." && c != ".."; }

} // namespace

std::string chemin_relatif_joindre(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string r(a);
    r += '/';
    r += b;
    return r;
}

std::string chemin_virtuel_former(const DossierListe& dossier, std::string_view texte)
{
    if (dossier.racine_implicite)
        return std::string(texte);
    return chemin_relatif_joindre(dossier.racine, texte);
}

std::optional<std::string> image_voisine_choisir(const DossierListe& dossier, const std::optional<std::string>& video,
                                                 std::span<const std::string_view> mots)
{
    std::vector<std::pair<const std::string*, std::string>> images; // name, lower-cased stem
    for (const auto& f : dossier.fichiers)
        if (est_image(f))
            images.emplace_back(&f, souche_image(f));
    if (images.empty())
        return std::nullopt;
    auto choisir = [&](const std::string& nom) { return chemin_relatif_joindre(dossier.chemin, nom); };
    if (video) {
        const auto v = plateforme::minuscules_ascii(*video);
        for (auto mot : mots)
            for (const auto& [nom, souche] : images)
                if (souche.size() == v.size() + 1 + mot.size() && souche.starts_with(v) && souche[v.size()] == '-' &&
                    souche.ends_with(mot))
                    return choisir(*nom);
        if (std::find(mots.begin(), mots.end(), std::string_view("poster")) != mots.end())
            for (const auto& [nom, souche] : images)
                if (souche == v)
                    return choisir(*nom);
    }
    for (auto mot : mots)
        for (const auto& [nom, souche] : images)
            if (souche == mot)
                return choisir(*nom);
    return std::nullopt;
}

std::expected<std::string, std::string> empreinte_fichier(std::span<const std::uint8_t> cle,
                                                          const std::filesystem::path& chemin)
{
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(erreur_systeme(errno));
    struct Fermer {
        int fd;
        ~Fermer() { ::close(fd); }
    } fermer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::unexpected(erreur_systeme(errno));
    const auto taille = static_cast<std::uint64_t>(st.st_size);
    std::string tete, queue;
    int erreur = 0;
    if (!lire_exact(fd, tete, std::min(taille, BLOC_EMPREINTE), erreur))
        return std::unexpected(erreur_systeme(erreur));
    if (taille > BLOC_EMPREINTE) {
        const auto depart = taille <= 2 * BLOC_EMPREINTE ? BLOC_EMPREINTE : taille - BLOC_EMPREINTE;
        if (::lseek(fd, static_cast<off_t>(depart), SEEK_SET) < 0)
            return std::unexpected(erreur_systeme(errno));
        if (!lire_exact(fd, queue, taille - depart, erreur))
            return std::unexpected(erreur_systeme(erreur));
    }
    std::array<std::uint8_t, 8> taille_le{};
    for (std::size_t i = 0; i < 8; ++i)
        taille_le[i] = static_cast<std::uint8_t>(taille >> (8 * i));
    auto hmac = coquille::empreinte_hmac(coquille::VueOctets(cle), {coquille::VueOctets(taille_le), tete, queue});
    return coquille::en_hexa(std::span<const std::uint8_t>(hmac.data(), 16));
}

std::string texte_decoder(std::string_view octets)
{
    if (octets.size() >= 3 && octets.substr(0, 3) == "\xEF\xBB\xBF")
        octets.remove_prefix(3);
    if (coquille::utf8_valide(octets))
        return std::string(octets);
    std::string r;
    r.reserve(octets.size() * 2);
    for (unsigned char c : octets) {
        char32_t cp = c;
        switch (c) {
        case 0x80: cp = 0x20AC; break;
        case 0x85: cp = 0x2026; break;
        case 0x8C: cp = 0x0152; break;
        case 0x92: cp = 0x2019; break;
        case 0x93: cp = 0x201C; break;
        case 0x94: cp = 0x201D; break;
        case 0x96: cp = 0x2013; break;
        case 0x97: cp = 0x2014; break;
        case 0x9C: cp = 0x0153; break;
        default: break;
        }
        coquille::ajouter_utf8(r, cp);
    }
    return r;
}

std::vector<std::string> dossiers_normaliser(std::span<const std::string> dossiers)
{
    std::vector<std::string> gardes;
    for (const auto& d : dossiers) {
        if (gardes.size() == 100)
            break;
        std::string e = d;
        std::replace(e.begin(), e.end(), '\\', '/');
        auto debut = e.find_first_not_of('/');
        if (debut == std::string::npos)
            continue;
        e = e.substr(debut, e.find_last_not_of('/') - debut + 1);
        if (e.empty() || e.size() > 500)
            continue;
        bool bon = true;
        std::string_view reste = e;
        for (;;) {
            auto barre = reste.find('/');
            if (!composant_valide(reste.substr(0, barre))) {
                bon = false;
                break;
            }
            if (barre == std::string_view::npos)
                break;
            reste.remove_prefix(barre + 1);
        }
        if (bon)
            gardes.push_back(std::move(e));
    }
    std::sort(gardes.begin(), gardes.end());
    gardes.erase(std::unique(gardes.begin(), gardes.end()), gardes.end());
    return gardes;
}

std::vector<std::string> dossiers_arborescence(std::span<const std::string> dossiers,
                                               std::span<const DossierListe> listes)
{
    std::vector<std::string> r;
    for (const auto& f : dossiers) {
        r.push_back(f);
        std::set<std::string> sous;
        for (const auto& l : listes) {
            if (l.racine != f)
                continue;
            auto premier = std::string_view(l.relatif).substr(0, l.relatif.find('/'));
            if (!premier.empty())
                sous.insert(chemin_relatif_joindre(f, premier));
        }
        r.insert(r.end(), sous.begin(), sous.end());
    }
    return r;
}

std::uint64_t taille_sous_dossier(std::span<const DossierListe> listes, std::string_view dossier)
{
    std::uint64_t n = 0;
    for (const auto& l : listes) {
        std::string_view c = l.chemin;
        if (c == dossier || (c.size() > dossier.size() && c.starts_with(dossier) && c[dossier.size()] == '/'))
            n += l.videos.size();
    }
    return n;
}

} // namespace zizuze::mediatheque
