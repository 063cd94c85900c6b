#include "capture_native/son.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace zizuze::capture_native {

std::string texte_asbd(const Asbd& a)
{
    char tampon[64];
    auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, a.frequence);
    std::string f(tampon, ec == std::errc() ? fin : tampon);
    if (std::isfinite(a.frequence) && f.find_first_of(".e") == std::string::npos)
        f += ".0";
    return fmt::format("Asbd {{ frequence: {}, format: {}, drapeaux: {}, octets_par_paquet: {}, images_par_paquet: {}, "
                       "octets_par_image: {}, canaux: {}, bits: {}, reserve: {} }}",
                       f, a.format, a.drapeaux, a.octets_par_paquet, a.images_par_paquet, a.octets_par_image,
                       a.canaux, a.bits, a.reserve);
}

namespace {

std::vector<float> en_stereo(const Asbd& a, std::span<const Plan> plans)
{
    std::vector<float> s;
    if (a.drapeaux & DRAPEAU_PLANS) {
        if (plans.size() == 1) {
            s.reserve(plans[0].nombre * 2);
            for (std::size_t i = 0; i < plans[0].nombre; ++i)
                s.insert(s.end(), {plans[0].echantillons[i], plans[0].echantillons[i]});
        } else {
            std::size_t n = std::min(plans[0].nombre, plans[1].nombre);
            s.reserve(n * 2);
            for (std::size_t i = 0; i < n; ++i)
                s.insert(s.end(), {plans[0].echantillons[i], plans[1].echantillons[i]});
        }
        return s;
    }
    const Plan& p = plans[0];
    if (a.canaux == 1) {
        s.reserve(p.nombre * 2);
        for (std::size_t i = 0; i < p.nombre; ++i)
            s.insert(s.end(), {p.echantillons[i], p.echantillons[i]});
    } else if (a.canaux == 2) {
        s.assign(p.echantillons, p.echantillons + p.nombre);
    } else {
        std::size_t n = p.nombre / a.canaux;
        s.reserve(n * 2);
        for (std::size_t i = 0; i < n; ++i)
            s.insert(s.end(), {p.echantillons[i * a.canaux], p.echantillons[i * a.canaux + 1]});
    }
    return s;
}

} // namespace

ResultatSon convertir_bloc_son(const Asbd& a, std::span<const Plan> tous, std::mutex& verrou, ConversionSon& c)
{
    ResultatSon r;
    std::vector<Plan> plans;
    for (const auto& p : tous.first(std::min<std::size_t>(tous.size(), 8)))
        if (p.echantillons && p.nombre >= 1)
            plans.push_back(p);
    double arrondi = std::round(a.frequence);
    std::uint32_t f = !(arrondi > 0) ? 0 : arrondi >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(arrondi);
    if (a.format != FORMAT_LPCM || !(a.drapeaux & DRAPEAU_FLOTTANT) || a.bits != 32 || plans.empty() ||
        a.canaux == 0 || f < FREQUENCE_SON_MIN) {
        r.issue = ResultatSon::Issue::refuse;
        return r;
    }
    auto entree = en_stereo(a, plans);
    if (entree.empty())
        return r;
    r.issue = ResultatSon::Issue::echantillons;
    if (f == FREQUENCE_SON) {
        r.echantillons = std::move(entree);
        return r;
    }
    std::lock_guard l(verrou);
    if (!c.etabli || c.frequence_source != f) {
        c.etabli = true;
        c.frequence_source = f;
        c.rapport = double(f) / FREQUENCE_SON;
        c.position = 0;
        c.precedente[0] = c.precedente[1] = 0;
    }
    auto n = static_cast<std::int64_t>(entree.size() / 2);
    auto& sortie = r.echantillons;
    sortie.reserve(static_cast<std::size_t>(double(n) / c.rapport + 4) * 2);
    while (c.position < double(n - 1) + 0.000000001) {
        auto i = static_cast<std::int64_t>(std::floor(c.position));
        auto t = static_cast<float>(c.position - double(i));
        std::int64_t j = std::min(std::max<std::int64_t>(i + 1, 0), n - 1);
        for (int k = 0; k < 2; ++k) {
            float va = i < 0 ? c.precedente[k] : entree[std::size_t(2 * i + k)];
            float vb = entree[std::size_t(2 * j + k)];
            sortie.push_back((vb - va) * t + va);
        }
        c.position += c.rapport;
    }
    if (n > 0) {
        c.precedente[0] = entree[std::size_t(2 * n - 2)];
        c.precedente[1] = entree[std::size_t(2 * n - 1)];
        c.position -= double(n);
    }
    if (sortie.empty())
        r.issue = ResultatSon::Issue::rien;
    return r;
}

Octets paquet_son(std::span<const float> echantillons, std::uint64_t us)
{
    Octets c;
    c.reserve(13 + echantillons.size() * 4);
    ajouter_u32(c, FREQUENCE_SON);
    c.push_back(2);
    ajouter_u64(c, us);
    for (float f : echantillons) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, 4);
        ajouter_u32(c, b);
    }
    return encadrer_paquet(PAQUET_SON, c);
}

} // namespace zizuze::capture_native
