#include "support/selection.hpp"

#include <vector>

namespace zizuze::test {

namespace {

std::vector<std::string_view> decouper(std::string_view texte, char separateur)
{
    std::vector<std::string_view> morceaux;
    while (true) {
        const auto fin = texte.find(separateur);
        if (!texte.substr(0, fin).empty())
            morceaux.push_back(texte.substr(0, fin));
        if (fin == std::string_view::npos)
            return morceaux;
        texte.remove_prefix(fin + 1);
    }
}

bool motif_accepte(std::string_view motif, std::string_view nom)
{
    // Iterative glob match: the last '*' seen is where a mismatch goes back to.
    size_t m = 0, n = 0, etoile = std::string_view::npos, reprise = 0;
    while (n < nom.size()) {
        if (m < motif.size() && (motif[m] == '?' || motif[m] == nom[n])) {
            ++m;
            ++n;
        } else if (m < motif.size() && motif[m] == '*') {
            etoile = m++;
            reprise = n;
        } else if (etoile != std::string_view::npos) {
            m = etoile + 1;
            n = ++reprise;
        } else {
            return false;
        }
    }
    while (m < motif.size() && motif[m] == '*')
        ++m;
    return m == motif.size();
}

bool un_motif_accepte(std::string_view motifs, std::string_view nom)
{
    for (auto motif : decouper(motifs, ':'))
        if (motif_accepte(motif, nom))
            return true;
    return false;
}

bool fichier_choisi(const std::vector<std::string_view>& choisis, std::string_view fichier)
{
    for (auto choisi : choisis) {
        if (fichier == choisi)
            return true;
        if (fichier.size() > choisi.size() && fichier.ends_with(choisi)
            && fichier[fichier.size() - choisi.size() - 1] == '/')
            return true;
    }
    return false;
}

} // namespace

bool filtre_accepte(std::string_view filtre, std::string_view nom)
{
    const auto tiret = filtre.find('-');
    const auto positifs = filtre.substr(0, tiret);
    const bool accepte = positifs.empty() ? true : un_motif_accepte(positifs, nom);
    if (!accepte || tiret == std::string_view::npos)
        return accepte;
    return !un_motif_accepte(filtre.substr(tiret + 1), nom);
}

Selection selection_par_fichiers(const ::testing::UnitTest& programme, std::string_view fichiers,
                                 std::string_view filtre)
{
    const auto choisis = decouper(fichiers, ',');
    Selection selection;
    selection.aucun_test = true;
    for (int s = 0; s < programme.total_test_suite_count(); ++s) {
        const auto& suite = *programme.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const auto& cas = *suite.GetTestInfo(t);
            if (!fichier_choisi(choisis, cas.file()))
                continue;
            selection.aucun_test = false;
            const std::string nom = std::string(suite.name()) + "." + cas.name();
            if (!filtre_accepte(filtre, nom))
                continue;
            if (!selection.filtre.empty())
                selection.filtre += ':';
            selection.filtre += nom;
        }
    }
    // A filter that no case passes (nothing of these files is wanted).
    if (selection.filtre.empty())
        selection.filtre = "-*";
    return selection;
}

} // namespace zizuze::test
