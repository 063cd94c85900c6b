#include "mon_pc/recherche/recherche.hpp"

#include <sys/stat.h>

#include "coquille/texte.hpp"
#include "mon_pc/telephone/lecture.hpp"
#include "mon_pc/telephone/parcours.hpp"
#include "mon_pc/telephone/sessions.hpp"

namespace zizuze::mon_pc {

namespace {

using json = nlohmann::json;

constexpr std::size_t RESULTATS_MAX = 200;
constexpr std::uint64_t ENTREES_MAX = 40000;
constexpr std::chrono::seconds DUREE{4};

char32_t base(char32_t c)
{
    switch (c) {
    case U'ß': return U's';
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': return U'a';
    case U'ç': return U'c';
    case U'è': case U'é': case U'ê': case U'ë': return U'e';
    case U'ì': case U'í': case U'î': case U'ï': return U'i';
    case U'ñ': return U'n';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': return U'o';
    case U'ù': case U'ú': case U'û': case U'ü': return U'u';
    case U'ý': case U'ÿ': return U'y';
    default: return c;
    }
}

// The code points of a valid UTF-8 text.
template <class F>
void pour_chaque_caractere(std::string_view t, F&& f)
{
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        n = std::min(n, t.size() - i);
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
        f(cp);
        i += n;
    }
}

std::size_t nombre_caracteres(std::string_view t)
{
    std::size_t n = 0;
    pour_chaque_caractere(t, [&](char32_t) { ++n; });
    return n;
}

struct Trouve {
    fs::path rel;
    fs::path chemin;
};

ResultatDemande chercher(MonPc& m, const std::string& session, const std::string& requete)
{
    const Config c = instantane_config(m);
    const auto echeance = std::chrono::steady_clock::now() + DUREE;
    std::uint64_t compteur = 0;
    json entrees = json::array();
    for (const auto& d : c.dossiers) {
        if (entrees.size() >= RESULTATS_MAX)
            break;
        if (d.droit == DroitDossier::recevoir && !d.recus)
            continue;
        std::vector<Trouve> trouves;
        const std::size_t deja = entrees.size();
        parcourir_partage(m, d, {}, 0, compteur, ENTREES_MAX, echeance,
                          [&](const fs::path& rel, const fs::path& chemin, const struct stat&) {
                              const std::string nom = replier_pour_recherche(rel.filename().native());
                              if (nom.find(requete) != std::string::npos)
                                  trouves.push_back({rel, chemin});
                              return trouves.size() + deja < RESULTATS_MAX;
                          });
        for (const auto& t : trouves) {
            struct stat st {};
            if (::stat(t.chemin.c_str(), &st) != 0)
                continue;
            auto e = entree_json(m, session, d, t.rel, t.chemin, st);
            if (!e)
                return std::unexpected(e.error());
            entrees.push_back(std::move(*e));
        }
    }
    return json{{"complet", std::chrono::steady_clock::now() <= echeance}, {"entrees", entrees}};
}

} // namespace

std::string replier_pour_recherche(std::string_view texte)
{
    std::string r;
    pour_chaque_caractere(coquille::minuscules_unicode(texte), [&](char32_t c) { coquille::ajouter_utf8(r, base(c)); });
    return r;
}

namespace detail {

ResultatDemande demande_chercher(MonPc& m, const std::string& session, const json& d, const ServicesDemande& services)
{
    auto s = verifier_session_lecture(m, session);
    if (!s)
        return std::unexpected(s.error());
    const std::string requete = replier_pour_recherche(coquille::rogner(texte_demande(d, "q")));
    if (nombre_caracteres(requete) < 2)
        return json{{"entrees", json::array()}};
    auto reservation = ReservationLourde::prendre(m, session);
    if (!reservation)
        return std::unexpected(reservation.error());
    auto travail = [&m, session, requete] { return chercher(m, session, requete); };
    return services.lourd ? services.lourd(travail) : travail();
}

} // namespace detail

} // namespace zizuze::mon_pc
