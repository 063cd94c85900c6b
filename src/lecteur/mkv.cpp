#include "lecteur/mkv.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizuze::lecteur {

namespace detail {

std::optional<std::pair<std::uint64_t, std::size_t>> mkv_vint(std::string_view octets, bool garder_marque)
{
    if (octets.empty())
        return std::nullopt;
    auto premier = static_cast<unsigned char>(octets[0]);
    if (premier == 0)
        return std::nullopt;
    std::size_t longueur = 1;
    for (unsigned char masque = 0x80; !(premier & masque); masque >>= 1)
        ++longueur;
    if (longueur > octets.size())
        return std::nullopt;
    std::uint64_t v = garder_marque ? premier : (premier & (0xFFu >> longueur));
    for (std::size_t i = 1; i < longueur; ++i)
        v = (v << 8) | static_cast<unsigned char>(octets[i]);
    return std::pair{v, longueur};
}

std::optional<EnteteMkv> mkv_entete(std::string_view octets)
{
    auto id = mkv_vint(octets, true);
    if (!id || id->second > 4)
        return std::nullopt;
    auto taille = mkv_vint(octets.substr(id->second), false);
    if (!taille)
        return std::nullopt;
    EnteteMkv e;
    e.id = static_cast<std::uint32_t>(id->first);
    const std::uint64_t inconnue = (std::uint64_t{1} << (7 * taille->second)) - 1;
    if (taille->first != inconnue)
        e.taille = taille->first;
    e.longueur = id->second + taille->second;
    return e;
}

std::vector<ElementMkv> mkv_lire_element(std::string_view tampon)
{
    std::vector<ElementMkv> enfants;
    std::size_t pos = 0;
    while (pos < tampon.size()) {
        auto e = mkv_entete(tampon.substr(pos, 16));
        if (!e || !e->taille)
            break;
        const std::size_t debut = pos + e->longueur;
        if (debut > tampon.size() || *e->taille > tampon.size() - debut)
            break;
        enfants.push_back({e->id, tampon.substr(debut, static_cast<std::size_t>(*e->taille))});
        pos = debut + static_cast<std::size_t>(*e->taille);
        if (enfants.size() >= MKV_ENFANTS_MAX)
            break;
    }
    return enfants;
}

std::uint64_t mkv_valeur(std::string_view corps)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < corps.size() && i < 8; ++i)
        v = (v << 8) | static_cast<unsigned char>(corps[i]);
    return v;
}

} // namespace detail

namespace {

using detail::mkv_entete;
using detail::mkv_lire_element;
using detail::mkv_valeur;

std::optional<EnteteMkv> mkv_entete_a(const LectureMkv& lire, std::uint64_t position)
{
    auto octets = lire(position, 16);
    if (!octets)
        return std::nullopt;
    return mkv_entete(*octets);
}

std::optional<std::string> mkv_element_a(const LectureMkv& lire, std::uint64_t position, std::uint32_t id,
                                         std::uint64_t plafond)
{
    auto e = mkv_entete_a(lire, position);
    if (!e || !e->taille || *e->taille > plafond || e->id != id)
        return std::nullopt;
    auto corps = lire(position + e->longueur, static_cast<std::size_t>(*e->taille));
    if (!corps || corps->size() != *e->taille)
        return std::nullopt;
    return corps;
}

// TimecodeScale of an Info body.
std::optional<std::uint64_t> mkv_echelle_temps(std::string_view info)
{
    for (const auto& e : mkv_lire_element(info))
        if (e.id == MKV_TIMECODESCALE)
            return mkv_valeur(e.corps);
    return std::nullopt;
}

// Duration of an Info body, in TimecodeScale units: a 4- or 8-byte big-endian float.
std::optional<double> mkv_duree_brute(std::string_view info)
{
    for (const auto& e : mkv_lire_element(info)) {
        if (e.id != MKV_DURATION)
            continue;
        const std::uint64_t bits = mkv_valeur(e.corps);
        double d = 0;
        if (e.corps.size() == 4) {
            d = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        } else if (e.corps.size() == 8) {
            d = std::bit_cast<double>(bits);
        } else {
            return std::nullopt;
        }
        if (!std::isfinite(d) || d < 0)
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

// The tracks of a Tracks body, and the number of its first video track.
std::vector<PisteMkv> mkv_pistes(std::string_view corps, std::optional<std::uint64_t>& video)
{
    std::vector<PisteMkv> pistes;
    for (const auto& entree : mkv_lire_element(corps)) {
        if (entree.id != MKV_TRACKENTRY)
            continue;
        std::optional<std::uint64_t> type, numero;
        PisteMkv p;
        for (const auto& e : mkv_lire_element(entree.corps)) {
            if (e.id == MKV_TRACKTYPE && !type)
                type = mkv_valeur(e.corps);
            else if (e.id == MKV_TRACKNUMBER && !numero)
                numero = mkv_valeur(e.corps);
            else if (e.id == MKV_CODECID && p.codec.empty())
                p.codec.assign(e.corps.substr(0, std::min<std::size_t>(e.corps.size(), 64)));
            else if (e.id == MKV_CODECPRIVATE && e.corps.size() >= 2 && e.corps[0] == 1 && !p.profil_avc)
                p.profil_avc = static_cast<std::uint8_t>(e.corps[1]);
            else if (e.id == MKV_AUDIO)
                for (const auto& a : mkv_lire_element(e.corps))
                    if (a.id == MKV_CHANNELS && !p.canaux)
                        p.canaux = mkv_valeur(a.corps);
        }
        // A string element may be padded with zeros.
        if (auto z = p.codec.find('\0'); z != std::string::npos)
            p.codec.resize(z);
        // Other codecs' records begin alike (HEVC's too) but say something else there.
        if (p.codec != "V_MPEG4/ISO/AVC")
            p.profil_avc.reset();
        p.type = type.value_or(0);
        if (type == 1u && numero && !video)
            video = numero;
        pistes.push_back(std::move(p));
    }
    return pistes;
}

bool mkv_point_de_piste(const std::vector<ElementMkv>& point, std::uint64_t piste)
{
    for (const auto& e : point) {
        if (e.id != MKV_CUETRACKPOSITIONS)
            continue;
        for (const auto& p : mkv_lire_element(e.corps))
            if (p.id == MKV_CUETRACK && mkv_valeur(p.corps) == piste)
                return true;
    }
    return false;
}

bool additionner(std::uint64_t a, std::uint64_t b, std::uint64_t& r) { return !__builtin_add_overflow(a, b, &r); }

} // namespace

std::optional<ResumeMkv> mkv_resume_de(const LectureMkv& lire, std::uint64_t taille)
{
    auto ebml = mkv_entete_a(lire, 0);
    if (!ebml || ebml->id != MKV_EBML || !ebml->taille)
        return std::nullopt;
    std::uint64_t pos_segment = 0;
    if (!additionner(ebml->longueur, *ebml->taille, pos_segment))
        return std::nullopt;
    auto segment = mkv_entete_a(lire, pos_segment);
    if (!segment || segment->id != MKV_SEGMENT)
        return std::nullopt;
    std::uint64_t s = 0;
    if (!additionner(pos_segment, segment->longueur, s))
        return std::nullopt;

    std::vector<std::uint64_t> tetes;
    std::optional<std::uint64_t> info, pistes, cues;
    std::uint64_t pos = s;
    for (int n = 0; n < 64 && pos < taille; ++n) {
        auto e = mkv_entete_a(lire, pos);
        if (!e || e->id == MKV_CLUSTER || !e->taille)
            break;
        if (e->id == MKV_SEEKHEAD)
            tetes.push_back(pos);
        else if (e->id == MKV_INFO)
            info = pos;
        else if (e->id == MKV_TRACKS)
            pistes = pos;
        else if (e->id == MKV_CUES)
            cues = pos;
        std::uint64_t suivant = 0;
        if (!additionner(pos, e->longueur, suivant) || !additionner(suivant, *e->taille, suivant))
            break;
        pos = suivant;
    }

    // SeekHeads, last noted first; at most 4 read (failures count).
    for (int lus = 0; lus < 4 && !tetes.empty(); ++lus) {
        const std::uint64_t ici = tetes.back();
        tetes.pop_back();
        auto corps = mkv_element_a(lire, ici, MKV_SEEKHEAD, MKV_PLAFOND_PETIT);
        if (!corps)
            continue;
        for (const auto& seek : mkv_lire_element(*corps)) {
            if (seek.id != MKV_SEEK)
                continue;
            std::optional<std::uint64_t> id, position;
            for (const auto& e : mkv_lire_element(seek.corps)) {
                if (e.id == MKV_SEEKID)
                    id = mkv_valeur(e.corps);
                else if (e.id == MKV_SEEKPOSITION)
                    position = mkv_valeur(e.corps);
            }
            if (!id || !position)
                continue;
            std::uint64_t cible = 0;
            if (!additionner(s, *position, cible))
                return std::nullopt;
            if (*id == MKV_SEEKHEAD) {
                if (cible != ici)
                    tetes.push_back(cible);
            } else if (*id == MKV_INFO) {
                if (!info)
                    info = cible;
            } else if (*id == MKV_TRACKS) {
                if (!pistes)
                    pistes = cible;
            } else if (*id == MKV_CUES) {
                if (!cues)
                    cues = cible;
            }
        }
    }

    ResumeMkv r;
    double echelle = 1000000.0;
    std::optional<double> duree;
    if (info)
        if (auto corps = mkv_element_a(lire, *info, MKV_INFO, MKV_PLAFOND_PETIT)) {
            if (auto v = mkv_echelle_temps(*corps); v && *v != 0)
                echelle = static_cast<double>(*v);
            duree = mkv_duree_brute(*corps);
        }
    if (duree)
        r.duree = *duree * echelle / 1000000000.0;

    std::optional<std::uint64_t> piste;
    if (pistes)
        if (auto corps = mkv_element_a(lire, *pistes, MKV_TRACKS, MKV_PLAFOND_PETIT))
            r.pistes = mkv_pistes(*corps, piste);

    if (!cues)
        return r;
    auto corps = mkv_element_a(lire, *cues, MKV_CUES, MKV_PLAFOND_CUES);
    if (!corps)
        return r;
    std::vector<double> instants;
    for (const auto& point : mkv_lire_element(*corps)) {
        if (point.id != MKV_CUEPOINT)
            continue;
        auto enfants = mkv_lire_element(point.corps);
        std::optional<std::uint64_t> temps;
        for (const auto& e : enfants)
            if (e.id == MKV_CUETIME) {
                temps = mkv_valeur(e.corps);
                break;
            }
        if (!temps)
            continue;
        if (piste && !mkv_point_de_piste(enfants, *piste))
            continue;
        instants.push_back(static_cast<double>(*temps) * echelle / 1000000000.0);
    }
    if (!instants.empty())
        r.cues = std::move(instants);
    return r;
}

std::optional<std::vector<double>> mkv_instants_cles_de(const LectureMkv& lire, std::uint64_t taille)
{
    auto r = mkv_resume_de(lire, taille);
    if (!r)
        return std::nullopt;
    return std::move(r->cues);
}

std::optional<std::vector<double>> mkv_instants_cles(const std::filesystem::path& chemin)
{
    auto r = mkv_resume(chemin);
    if (!r)
        return std::nullopt;
    return std::move(r->cues);
}

std::optional<ResumeMkv> mkv_resume(const std::filesystem::path& chemin)
{
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const auto taille = static_cast<std::uint64_t>(st.st_size);
    auto lire = [fd, taille](std::uint64_t position, std::size_t n) -> std::optional<std::string> {
        // Never more than the file holds: a size field cannot make us allocate for nothing.
        if (position >= taille)
            return std::string();
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, taille - position));
        std::string octets(n, '\0');
        std::size_t lus = 0;
        while (lus < n) {
            ssize_t r = ::pread(fd, octets.data() + lus, n - lus, static_cast<off_t>(position + lus));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return std::nullopt;
            if (r == 0)
                break;
            lus += static_cast<std::size_t>(r);
        }
        octets.resize(lus);
        return octets;
    };
    auto r = mkv_resume_de(lire, taille);
    ::close(fd);
    return r;
}

} // namespace zizuze::lecteur
