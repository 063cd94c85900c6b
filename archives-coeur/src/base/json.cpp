#include "archives_coeur/base/json.hpp"
#include "archives_coeur/base/texte.hpp"

#include <algorithm>

namespace zizuze::archives {
namespace {

constexpr std::uint64_t seuil_grand = 52428800;

nlohmann::json texte_ou_null(const std::string& s) {
    if (!utf8_valide(s)) return nullptr;
    return s;
}

} // namespace

AnalyseBombe analyser_bombe(const ListeArchive& liste) {
    AnalyseBombe b;
    for (const auto& e : liste.entrees) {
        if (e.dossier) continue;
        ++b.fichiers;
        b.total = b.total + e.taille < b.total ? UINT64_MAX : b.total + e.taille;
        if (e.taille >= seuil_grand && e.taille_compressee != 0)
            b.taux_max = std::max(b.taux_max, e.taille / e.taille_compressee);
    }
    if (liste.taille != 0 && b.total >= seuil_grand) b.taux_max = std::max(b.taux_max, b.total / liste.taille);
    b.taux_anormal = b.taux_max >= 1000;
    b.total_anormal = b.total >= 21474836480ULL;
    b.fichiers_anormal = b.fichiers >= 200000;
    b.alerte = b.taux_anormal || b.total_anormal || b.fichiers_anormal;
    return b;
}

nlohmann::json rapport_liste_json(const ListeArchive& liste) {
    nlohmann::json r = nlohmann::json::object();
    std::string nom = liste.chemin.filename().string();
    r["nom"] = utf8_valide(nom) ? nom : std::string();
    r["format"] = std::string(libelle_format(liste.format));
    r["taille"] = liste.taille;
    r["volumes"] = static_cast<std::uint64_t>(liste.volumes.size());
    r["nomsChiffres"] = liste.noms_chiffres;
    r["chiffree"] = liste.noms_chiffres ||
                    std::any_of(liste.entrees.begin(), liste.entrees.end(), [](const auto& e) { return e.chiffree; });
    r["solide"] = liste.solide;
    r["commentaire"] = liste.commentaire ? texte_ou_null(*liste.commentaire) : nlohmann::json(nullptr);
    r["doublons"] = liste.doublons;
    r["recuperation"] = liste.recuperation;
    r["reparable"] = liste.format == FormatArchive::Zip;
    AnalyseBombe b = analyser_bombe(liste);
    r["bombe"] = {{"alerte", b.alerte},       {"tauxMax", b.taux_max},         {"total", b.total},
                  {"fichiers", b.fichiers},   {"tauxAnormal", b.taux_anormal}, {"totalAnormal", b.total_anormal},
                  {"fichiersAnormal", b.fichiers_anormal}};
    nlohmann::json entrees = nlohmann::json::array();
    for (const auto& e : liste.entrees) {
        nlohmann::json o = nlohmann::json::object();
        o["i"] = e.index;
        o["chemin"] = utf8_valide(e.chemin) ? e.chemin : utf8_remplacer(e.chemin);
        o["dossier"] = e.dossier;
        o["taille"] = e.taille;
        o["tailleC"] = e.taille_compressee;
        o["date"] = e.date ? nlohmann::json(*e.date) : nlohmann::json(nullptr);
        o["chiffre"] = e.chiffree;
        o["lien"] = e.lien;
        o["piege"] = e.piege ? nlohmann::json(std::string(texte_piege(*e.piege))) : nlohmann::json(nullptr);
        o["executable"] =
            e.executable ? nlohmann::json(std::string(texte_executable(*e.executable))) : nlohmann::json(nullptr);
        entrees.push_back(std::move(o));
    }
    r["entrees"] = std::move(entrees);
    return r;
}

nlohmann::json rapport_extraction_json(const RapportExtraction& rapport) {
    auto paires = [](const auto& liste) {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& [chemin, raison] : liste) a.push_back({utf8_remplacer(chemin), raison});
        return a;
    };
    nlohmann::json executables = nlohmann::json::array();
    for (const auto& c : rapport.executables) executables.push_back(utf8_remplacer(c));
    nlohmann::json premier = nullptr;
    if (rapport.premier) premier = texte_ou_null(rapport.premier->string());
    return {{"extraits", rapport.extraits}, {"dossiers", rapport.dossiers}, {"sautes", rapport.sautes},
            {"octets", rapport.octets},     {"bloques", paires(rapport.bloques)},
            {"erreurs", paires(rapport.erreurs)}, {"executables", std::move(executables)},
            {"premier", std::move(premier)}};
}

} // namespace zizuze::archives
