#include "mediatheque/enregistrements/cache/cache_enrichi.hpp"

#include "mediatheque/enregistrements/cache/durees.hpp"
#include "mediatheque/enregistrements/cache/identification.hpp"
#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

namespace zizuze::mediatheque {

namespace {

void intrigue_ecrire(std::string& o, const Intrigue& i)
{
    o += "{\"court\":";
    json::texte_ou_nul(o, i.court);
    o += ",\"complet\":";
    json::texte_ou_nul(o, i.complet);
    o += ",\"langue\":";
    json::texte_ou_nul(o, i.langue);
    o += ",\"lien\":";
    json::texte_ou_nul(o, i.lien);
    o += ",\"le\":";
    json::entier(o, i.le);
    o += ",\"version\":";
    json::entier(o, i.version);
    o += '}';
}

void affiche_ecrire(std::string& o, const AfficheLibre& a)
{
    o += "{\"fichier\":";
    json::texte_ou_nul(o, a.fichier);
    o += ",\"licence\":";
    json::texte_ou_nul(o, a.licence);
    o += ",\"auteur\":";
    json::texte_ou_nul(o, a.auteur);
    o += ",\"page\":";
    json::texte_ou_nul(o, a.page);
    o += ",\"le\":";
    json::entier(o, a.le);
    o += '}';
}

void importe_ecrire(std::string& o, const Importe& i)
{
    o += "{\"titre\":";
    json::texte_ou_nul(o, i.titre);
    o += ",\"titre_original\":";
    json::texte_ou_nul(o, i.titre_original);
    annee_ecrire(o, i.annee);
    o += ",\"resume\":";
    json::texte_ou_nul(o, i.resume);
    o += ",\"imdb\":";
    json::texte_ou_nul(o, i.imdb);
    o += ",\"tmdb\":";
    json::texte_ou_nul(o, i.tmdb);
    o += ",\"affiche\":";
    json::texte_ou_nul(o, i.affiche);
    o += ",\"fond\":";
    json::texte_ou_nul(o, i.fond);
    o += ",\"le\":";
    json::entier(o, i.le);
    o += '}';
}

void resume_ia_ecrire(std::string& o, const ResumeIa& r)
{
    o += "{\"texte\":";
    json::texte_ou_nul(o, r.texte);
    o += ",\"le\":";
    json::entier(o, r.le);
    o += '}';
}

bool intrigue_lire(json::Lecteur& l, Intrigue& r)
{
    static constexpr std::array<std::string_view, 6> cles{"court", "complet", "langue", "lien", "le", "version"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_texte_opt(l, r.court);
        case 1: return json::lire_texte_opt(l, r.complet);
        case 2: return json::lire_texte_opt(l, r.langue);
        case 3: return json::lire_texte_opt(l, r.lien);
        case 4: return json::lire_entier(l, r.le);
        default: return json::lire_entier(l, r.version);
        }
    });
}

bool affiche_lire(json::Lecteur& l, AfficheLibre& r)
{
    static constexpr std::array<std::string_view, 5> cles{"fichier", "licence", "auteur", "page", "le"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_texte_opt(l, r.fichier);
        case 1: return json::lire_texte_opt(l, r.licence);
        case 2: return json::lire_texte_opt(l, r.auteur);
        case 3: return json::lire_texte_opt(l, r.page);
        default: return json::lire_entier(l, r.le);
        }
    });
}

bool importe_lire(json::Lecteur& l, Importe& r)
{
    static constexpr std::array<std::string_view, 9> cles{"titre", "titre_original", "annee", "resume", "imdb",
                                                          "tmdb", "affiche", "fond", "le"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_texte_opt(l, r.titre);
        case 1: return json::lire_texte_opt(l, r.titre_original);
        case 2: return json::lire_entier_opt(l, r.annee);
        case 3: return json::lire_texte_opt(l, r.resume);
        case 4: return json::lire_texte_opt(l, r.imdb);
        case 5: return json::lire_texte_opt(l, r.tmdb);
        case 6: return json::lire_texte_opt(l, r.affiche);
        case 7: return json::lire_texte_opt(l, r.fond);
        default: return json::lire_entier(l, r.le);
        }
    });
}

bool resume_ia_lire(json::Lecteur& l, ResumeIa& r)
{
    static constexpr std::array<std::string_view, 2> cles{"texte", "le"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        if (i == 0)
            return json::lire_texte_opt(l, r.texte);
        return json::lire_entier(l, r.le);
    });
}

} // namespace

bool intrigue_a_chercher(std::uint64_t maintenant, const Intrigue* i)
{
    if (!i || i->version == 0)
        return true;
    return !i->court && age(maintenant, i->le) > TRENTE_JOURS_MS;
}

bool affiche_libre_a_chercher(std::uint64_t maintenant, const AfficheLibre* a)
{
    if (!a)
        return true;
    return !a->fichier && age(maintenant, a->le) > TRENTE_JOURS_MS;
}

bool resume_ia_a_proposer(std::uint64_t maintenant, const ResumeIa* r)
{
    if (!r)
        return true;
    return !r->texte && age(maintenant, r->le) >= TRENTE_JOURS_MS;
}

void cache_enrichi_ecrire_json(std::string& o, const CacheEnrichi& c)
{
    o += "{\"intrigues\":";
    json::table(o, c.intrigues, intrigue_ecrire);
    o += ",\"affiches\":";
    json::table(o, c.affiches, affiche_ecrire);
    o += ",\"tmdb\":";
    json::table(o, c.tmdb, fiche_tmdb_ecrire_json);
    o += ",\"tmdb_erreur\":";
    json::texte_ou_nul(o, c.tmdb_erreur);
    o += ",\"importes\":";
    json::table(o, c.importes, importe_ecrire);
    o += ",\"ia\":";
    json::table(o, c.ia, resume_ia_ecrire);
    o += ",\"ordres\":";
    json::table(o, c.ordres, ordre_tmdb_ecrire_json);
    o += '}';
}

bool intrigues_lire(json::Lecteur& l, std::map<std::string, Intrigue>& m) { return json::lire_table(l, m, intrigue_lire); }
bool affiches_lire(json::Lecteur& l, std::map<std::string, AfficheLibre>& m) { return json::lire_table(l, m, affiche_lire); }
bool importes_lire(json::Lecteur& l, std::map<std::string, Importe>& m) { return json::lire_table(l, m, importe_lire); }
bool resumes_ia_lire(json::Lecteur& l, std::map<std::string, ResumeIa>& m) { return json::lire_table(l, m, resume_ia_lire); }

bool cache_enrichi_lire(json::Lecteur& l, CacheEnrichi& c)
{
    static constexpr std::array<std::string_view, 7> cles{"intrigues", "affiches", "tmdb", "tmdb_erreur",
                                                          "importes", "ia", "ordres"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        switch (i) {
        case 0: return intrigues_lire(l, c.intrigues);
        case 1: return affiches_lire(l, c.affiches);
        case 2: return fiches_tmdb_lire(l, c.tmdb);
        case 3: return json::lire_texte_opt(l, c.tmdb_erreur);
        case 4: return importes_lire(l, c.importes);
        case 5: return resumes_ia_lire(l, c.ia);
        default: return ordres_tmdb_lire(l, c.ordres);
        }
    });
}

} // namespace zizuze::mediatheque
