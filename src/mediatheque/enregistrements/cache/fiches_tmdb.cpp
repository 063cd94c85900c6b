#include "mediatheque/enregistrements/cache/fiches_tmdb.hpp"

#include "mediatheque/enregistrements/cache/durees.hpp"
#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

#include <charconv>

namespace zizuze::mediatheque {

namespace {

constexpr std::uint64_t SOIXANTE_JOURS_MS = 5'184'000'000;

void paires_ecrire(std::string& o, const std::vector<PaireNumeros>& v)
{
    o += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i)
            o += ',';
        o += '[';
        json::entier(o, v[i].first);
        o += ',';
        json::entier(o, v[i].second);
        o += ']';
    }
    o += ']';
}

bool acteur_lire(json::Lecteur& l, ActeurTmdb& a)
{
    static constexpr std::array<std::string_view, 3> cles{"nom", "role", "photo"};
    return json::lire_record(l, cles, 0b1, [&](std::size_t i) {
        switch (i) {
        case 0: return l.texte(a.nom);
        case 1: return json::lire_texte_opt(l, a.role);
        default: return json::lire_texte_opt(l, a.photo);
        }
    });
}

bool fiche_lire(json::Lecteur& l, FicheTmdb& f)
{
    static constexpr std::array<std::string_view, 12> cles{"tmdb", "origine", "titre", "resume", "langue", "affiche",
                                                           "fond", "acteurs", "genres", "tous_publics", "le", "version"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_entier_opt(l, f.tmdb);
        case 1: return json::lire_texte_opt(l, f.origine);
        case 2: return json::lire_texte_opt(l, f.titre);
        case 3: return json::lire_texte_opt(l, f.resume);
        case 4: return json::lire_texte_opt(l, f.langue);
        case 5: return json::lire_texte_opt(l, f.affiche);
        case 6: return json::lire_texte_opt(l, f.fond);
        case 7: return acteurs_tmdb_lire(l, f.acteurs);
        case 8: return genres_tmdb_lire(l, f.genres);
        case 9: return l.booleen(f.tous_publics);
        case 10: return json::lire_entier(l, f.le);
        default: return json::lire_entier(l, f.version);
        }
    });
}

bool saison_lire(json::Lecteur& l, SaisonGroupe& s)
{
    static constexpr std::array<std::string_view, 3> cles{"numero", "nom", "episodes"};
    return json::lire_record(l, cles, 0b1, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_entier(l, s.numero);
        case 1: return json::lire_texte_opt(l, s.nom);
        default: return paires_lire(l, s.episodes);
        }
    });
}

bool ordre_lire(json::Lecteur& l, OrdreTmdb& o)
{
    static constexpr std::array<std::string_view, 3> cles{"comptes", "groupe", "le"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        switch (i) {
        case 0: return paires_lire(l, o.comptes);
        case 1: return groupe_tmdb_lire(l, o.groupe);
        default: return json::lire_entier(l, o.le);
        }
    });
}

} // namespace

bool fiche_tmdb_a_chercher(std::uint64_t maintenant, const FicheTmdb* f)
{
    if (!f || f->version < 2)
        return true;
    if (f->version == 2 && f->tmdb)
        return true;
    return age(maintenant, f->le) >= (f->tmdb ? SOIXANTE_JOURS_MS : TRENTE_JOURS_MS);
}

bool ordre_tmdb_a_relire(std::uint64_t maintenant, const OrdreTmdb* o, bool incomplet)
{
    if (!o)
        return true;
    const std::uint64_t a = age(maintenant, o->le);
    return a >= SOIXANTE_JOURS_MS || (incomplet && a >= UN_JOUR_MS);
}

void fiche_tmdb_ecrire_json(std::string& o, const FicheTmdb& f)
{
    o += "{\"tmdb\":";
    json::entier_ou_nul(o, f.tmdb);
    o += ",\"origine\":";
    json::texte_ou_nul(o, f.origine);
    o += ",\"titre\":";
    json::texte_ou_nul(o, f.titre);
    o += ",\"resume\":";
    json::texte_ou_nul(o, f.resume);
    o += ",\"langue\":";
    json::texte_ou_nul(o, f.langue);
    o += ",\"affiche\":";
    json::texte_ou_nul(o, f.affiche);
    o += ",\"fond\":";
    json::texte_ou_nul(o, f.fond);
    o += ",\"acteurs\":[";
    for (std::size_t i = 0; i < f.acteurs.size(); ++i) {
        const ActeurTmdb& a = f.acteurs[i];
        if (i)
            o += ',';
        o += "{\"nom\":";
        json::texte(o, a.nom);
        o += ",\"role\":";
        json::texte_ou_nul(o, a.role);
        o += ",\"photo\":";
        json::texte_ou_nul(o, a.photo);
        o += '}';
    }
    o += ']';
    if (!f.genres.empty()) {
        o += ",\"genres\":[";
        for (std::size_t i = 0; i < f.genres.size(); ++i) {
            if (i)
                o += ',';
            json::entier(o, f.genres[i]);
        }
        o += ']';
    }
    if (f.tous_publics)
        o += ",\"tous_publics\":true";
    o += ",\"le\":";
    json::entier(o, f.le);
    o += ",\"version\":";
    json::entier(o, f.version);
    o += '}';
}

void ordre_tmdb_ecrire_json(std::string& o, const OrdreTmdb& r)
{
    o += "{\"comptes\":";
    paires_ecrire(o, r.comptes);
    o += ",\"groupe\":";
    if (r.groupe) {
        o += "{\"id\":";
        json::texte(o, r.groupe->id);
        o += ",\"nom\":";
        json::texte(o, r.groupe->nom);
        o += ",\"saisons\":[";
        for (std::size_t i = 0; i < r.groupe->saisons.size(); ++i) {
            const SaisonGroupe& s = r.groupe->saisons[i];
            if (i)
                o += ',';
            o += "{\"numero\":";
            json::entier(o, s.numero);
            o += ",\"nom\":";
            json::texte_ou_nul(o, s.nom);
            o += ",\"episodes\":";
            paires_ecrire(o, s.episodes);
            o += '}';
        }
        o += "]}";
    } else {
        json::nul(o);
    }
    o += ",\"le\":";
    json::entier(o, r.le);
    o += '}';
}

bool fiches_tmdb_lire(json::Lecteur& l, std::map<std::string, FicheTmdb>& fiches)
{
    return json::lire_table(l, fiches, fiche_lire);
}

bool ordres_tmdb_lire(json::Lecteur& l, std::map<std::uint64_t, OrdreTmdb>& ordres)
{
    ordres.clear();
    return l.objet([&](const std::string& cle) {
        // Decimal digits only, no sign, no leading zero, within 64 bits.
        std::uint64_t n = 0;
        const bool chiffres = !cle.empty() && cle.find_first_not_of("0123456789") == std::string::npos &&
                              (cle.size() == 1 || cle.front() != '0');
        auto r = std::from_chars(cle.data(), cle.data() + cle.size(), n);
        if (!chiffres || r.ec != std::errc{} || r.ptr != cle.data() + cle.size())
            return l.echec("identifiant de série TMDB invalide : « " + cle + " »");
        OrdreTmdb o;
        if (!ordre_lire(l, o))
            return false;
        ordres.insert_or_assign(n, std::move(o));
        return true;
    });
}

bool acteurs_tmdb_lire(json::Lecteur& l, std::vector<ActeurTmdb>& acteurs)
{
    return json::lire_liste(l, acteurs, acteur_lire);
}

bool genres_tmdb_lire(json::Lecteur& l, std::vector<std::uint64_t>& genres)
{
    return json::lire_liste(l, genres, json::lire_entier<std::uint64_t>);
}

bool groupe_tmdb_lire(json::Lecteur& l, std::optional<GroupeTmdb>& groupe)
{
    static constexpr std::array<std::string_view, 3> cles{"id", "nom", "saisons"};
    return json::lire_option(l, groupe, [](json::Lecteur& ll, GroupeTmdb& g) {
        return json::lire_record(ll, cles, 0b1, [&](std::size_t i) {
            switch (i) {
            case 0: return ll.texte(g.id);
            case 1: return ll.texte(g.nom);
            default: return saisons_groupe_lire(ll, g.saisons);
            }
        });
    });
}

bool saisons_groupe_lire(json::Lecteur& l, std::vector<SaisonGroupe>& saisons)
{
    return json::lire_liste(l, saisons, saison_lire);
}

bool paires_lire(json::Lecteur& l, std::vector<PaireNumeros>& paires)
{
    return json::lire_liste(l, paires, [](json::Lecteur& ll, PaireNumeros& p) {
        return json::lire_paire(ll, p, json::lire_entier<std::uint16_t>, json::lire_entier<std::uint16_t>);
    });
}

} // namespace zizuze::mediatheque
