#include "mediatheque/enregistrements/reglage.hpp"

#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

namespace zizuze::mediatheque {

namespace {

void texte_ecrire(std::string& o, const std::string& t) { json::texte(o, t); }

void correction_ecrire(std::string& o, const Correction& c)
{
    o += "{\"genre\":";
    json::texte(o, c.genre);
    if (c.titre) {
        o += ",\"titre\":";
        json::texte(o, *c.titre);
    }
    if (c.annee) {
        o += ",\"annee\":";
        json::entier(o, *c.annee);
    }
    if (c.wikidata) {
        o += ",\"wikidata\":";
        json::texte(o, *c.wikidata);
    }
    if (c.artiste) {
        o += ",\"artiste\":";
        json::texte(o, *c.artiste);
    }
    o += '}';
}

bool correction_lire(json::Lecteur& l, Correction& c)
{
    static constexpr std::array<std::string_view, 5> cles{"genre", "titre", "annee", "wikidata", "artiste"};
    return json::lire_record(l, cles, 0b1, [&](std::size_t i) {
        switch (i) {
        case 0: return l.texte(c.genre);
        case 1: return json::lire_texte_opt(l, c.titre);
        case 2: return json::lire_entier_opt(l, c.annee);
        case 3: return json::lire_texte_opt(l, c.wikidata);
        default: return json::lire_texte_opt(l, c.artiste);
        }
    });
}

bool table_textes_lire(json::Lecteur& l, std::map<std::string, std::string>& m)
{
    return json::lire_table(l, m, json::lire_texte);
}

bool sagas_lire(json::Lecteur& l, ReglageSagas& s)
{
    static constexpr std::array<std::string_view, 6> cles{"noms", "separes", "rattaches", "fusions", "ordres", "non_groupees"};
    return json::lire_record(l, cles, 0, [&](std::size_t i) {
        switch (i) {
        case 0: return table_textes_lire(l, s.noms);
        case 1: return json::lire_ensemble_textes(l, s.separes);
        case 2: return table_textes_lire(l, s.rattaches);
        case 3: return table_textes_lire(l, s.fusions);
        case 4: return json::lire_table(l, s.ordres, json::lire_textes);
        default: return json::lire_ensemble_textes(l, s.non_groupees);
        }
    });
}

} // namespace

void reglage_ecrire_json(const Reglage& r, std::string& o)
{
    o += "{\"cle\":";
    json::texte(o, r.cle);
    o += ",\"famille\":";
    json::textes(o, r.famille);
    o += ",\"corrections\":";
    json::table(o, r.corrections, correction_ecrire);
    o += ",\"enfants\":";
    json::textes(o, r.enfants);
    o += ",\"pour_enfants\":";
    json::table(o, r.pour_enfants, [](std::string& s, bool b) { json::booleen(s, b); });
    o += ",\"auto_enfants\":";
    json::booleen(o, r.auto_enfants);
    o += ",\"version_chemins\":";
    json::entier(o, r.version_chemins);
    o += ",\"reperes\":";
    json::table(o, r.reperes, reperes_ecrire_json);
    o += ",\"sagas\":{\"noms\":";
    json::table(o, r.sagas.noms, texte_ecrire);
    o += ",\"separes\":";
    json::textes(o, r.sagas.separes);
    o += ",\"rattaches\":";
    json::table(o, r.sagas.rattaches, texte_ecrire);
    o += ",\"fusions\":";
    json::table(o, r.sagas.fusions, texte_ecrire);
    o += ",\"ordres\":";
    json::table(o, r.sagas.ordres, [](std::string& s, const std::vector<std::string>& v) { json::textes(s, v); });
    o += ",\"non_groupees\":";
    json::textes(o, r.sagas.non_groupees);
    o += "},\"resume_ia\":";
    json::booleen(o, r.resume_ia);
    o += ",\"natures\":";
    json::table(o, r.natures, texte_ecrire);
    o += '}';
}

std::expected<Reglage, std::string> reglage_lire_json(std::string_view texte)
{
    static constexpr std::array<std::string_view, 11> cles{"cle", "famille", "corrections", "enfants", "pour_enfants",
                                                           "auto_enfants", "version_chemins", "reperes", "sagas",
                                                           "resume_ia", "natures"};
    Reglage r;
    json::Lecteur l(texte);
    const bool ok = json::lire_document(l, [&](json::Lecteur& ll) {
        if (ll.sorte() != json::Lecteur::Sorte::objet)
            return ll.echec("objet attendu");
        return json::lire_record(ll, cles, 0, [&](std::size_t i) {
            switch (i) {
            case 0: return ll.texte(r.cle);
            case 1: return json::lire_textes(ll, r.famille);
            case 2: return json::lire_table(ll, r.corrections, correction_lire);
            case 3: return json::lire_textes(ll, r.enfants);
            case 4: return json::lire_table(ll, r.pour_enfants, json::lire_booleen);
            case 5: return ll.booleen(r.auto_enfants);
            case 6: return json::lire_entier(ll, r.version_chemins);
            case 7: return json::lire_table(ll, r.reperes, reperes_lire);
            case 8: return sagas_lire(ll, r.sagas);
            case 9: return ll.booleen(r.resume_ia);
            default: return table_textes_lire(ll, r.natures);
            }
        });
    });
    if (!ok)
        return std::unexpected(l.erreur());
    return r;
}

} // namespace zizuze::mediatheque
