#include "mediatheque/enregistrements/cache/identification.hpp"

#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

namespace zizuze::mediatheque {

namespace {

void infos_ecrire_json(std::string& o, const InfosEnregistrees& f)
{
    o += "{\"wikidata\":";
    json::texte(o, f.wikidata);
    o += ",\"titre\":";
    json::texte(o, f.titre);
    o += ",\"titre_original\":";
    json::texte_ou_nul(o, f.titre_original);
    annee_ecrire(o, f.annee);
    o += ",\"duree_min\":";
    json::entier_ou_nul(o, f.duree_min);
    o += ",\"genres\":";
    json::textes(o, f.genres);
    o += ",\"realisateurs\":";
    json::textes(o, f.realisateurs);
    o += ",\"acteurs\":";
    json::textes(o, f.acteurs);
    o += ",\"classification\":";
    json::entier_ou_nul(o, f.classification);
    o += ",\"synopsis\":";
    json::texte_ou_nul(o, f.synopsis);
    o += ",\"lien_resume\":";
    json::texte_ou_nul(o, f.lien_resume);
    o += ",\"imdb\":";
    json::texte_ou_nul(o, f.imdb);
    o += '}';
}

} // namespace

void annee_ecrire(std::string& o, const std::optional<std::uint16_t>& annee, bool premier)
{
    o += premier ? "\"annee\":" : ",\"annee\":";
    json::entier_ou_nul(o, annee);
}

void identification_ecrire_json(std::string& o, const Identification& id)
{
    o += "{\"verdict\":";
    json::texte(o, id.verdict);
    o += ",\"raison\":";
    json::texte_ou_nul(o, id.raison);
    o += ",\"infos\":";
    if (id.infos)
        infos_ecrire_json(o, *id.infos);
    else
        json::nul(o);
    o += ",\"question\":";
    json::texte(o, id.question);
    o += ",\"essaye_le\":";
    json::entier(o, id.essaye_le);
    o += ",\"methode\":";
    json::entier(o, id.methode);
    o += '}';
}

bool infos_lire(json::Lecteur& l, std::optional<InfosEnregistrees>& infos)
{
    static constexpr std::array<std::string_view, 12> cles{
        "wikidata", "titre", "titre_original", "annee", "duree_min", "genres", "realisateurs",
        "acteurs", "classification", "synopsis", "lien_resume", "imdb"};
    return json::lire_option(l, infos, [](json::Lecteur& ll, InfosEnregistrees& f) {
        return json::lire_record(ll, cles, 0b11, [&](std::size_t i) {
            switch (i) {
            case 0: return ll.texte(f.wikidata);
            case 1: return ll.texte(f.titre);
            case 2: return json::lire_texte_opt(ll, f.titre_original);
            case 3: return json::lire_entier_opt(ll, f.annee);
            case 4: return json::lire_entier_opt(ll, f.duree_min);
            case 5: return json::lire_textes(ll, f.genres);
            case 6: return json::lire_textes(ll, f.realisateurs);
            case 7: return json::lire_textes(ll, f.acteurs);
            case 8: return json::lire_entier_opt(ll, f.classification);
            case 9: return json::lire_texte_opt(ll, f.synopsis);
            case 10: return json::lire_texte_opt(ll, f.lien_resume);
            default: return json::lire_texte_opt(ll, f.imdb);
            }
        });
    });
}

bool identification_lire(json::Lecteur& l, Identification& id)
{
    static constexpr std::array<std::string_view, 6> cles{"verdict", "raison", "infos", "question", "essaye_le", "methode"};
    return json::lire_record(l, cles, 0b010001, [&](std::size_t i) {
        switch (i) {
        case 0: return l.texte(id.verdict);
        case 1: return json::lire_texte_opt(l, id.raison);
        case 2: return infos_lire(l, id.infos);
        case 3: return l.texte(id.question);
        case 4: return json::lire_entier(l, id.essaye_le);
        default: return json::lire_entier(l, id.methode);
        }
    });
}

bool identification_a_refaire(std::uint64_t maintenant, const Identification* id, std::string_view question)
{
    if (!id)
        return true;
    if (id->question != question)
        return true;
    const std::uint64_t ecoule = maintenant > id->essaye_le ? maintenant - id->essaye_le : 0;
    if (id->verdict == "panne")
        return ecoule > 3'600'000;
    if (id->verdict == "doute")
        return id->methode < 3;
    if (id->verdict == "inconnu")
        return id->methode < 3 || ecoule > 2'592'000'000;
    return false;
}

} // namespace zizuze::mediatheque
