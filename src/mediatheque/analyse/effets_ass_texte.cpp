#include "mediatheque/analyse/effets_ass.hpp"

#include "plateforme/ascii.hpp"

namespace zizuze::mediatheque::analyse {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view ETIQUETTES[] = {"\\move("sv, "\\t("sv,   "\\fad("sv, "\\fade("sv, "\\clip("sv, "\\iclip("sv,
                                           "\\org("sv,  "\\frx"sv,  "\\fry"sv,  "\\fax"sv,   "\\fay"sv};

bool chiffre(char c, char min)
{
    return c >= min && c <= '9';
}

// A dialogue line: the text after "Dialogue:" is nine fields and the spoken text.
bool ligne_a_effets(std::string_view ligne)
{
    std::size_t debut = 0;
    for (int champ = 0; champ < 9; ++champ) {
        const auto virgule = ligne.find(',', debut);
        if (virgule == std::string_view::npos)
            return false;
        debut = virgule + 1;
    }
    const std::string_view texte = ligne.substr(debut);
    std::size_t ici = 0;
    while (true) {
        const auto ouvre = texte.find('{', ici);
        if (ouvre == std::string_view::npos)
            return false;
        const auto ferme = texte.find('}', ouvre + 1);
        if (ferme == std::string_view::npos)
            return false;
        if (bloc_a_effets(plateforme::minuscules_ascii(texte.substr(ouvre + 1, ferme - ouvre - 1))))
            return true;
        ici = ferme + 1;
    }
}

} // namespace

bool bloc_a_effets(std::string_view bloc)
{
    for (const auto e : ETIQUETTES)
        if (bloc.find(e) != std::string_view::npos)
            return true;
    for (std::size_t i = 0; i + 2 < bloc.size(); ++i) {
        if (bloc[i] != '\\')
            continue;
        const char a = bloc[i + 1], b = bloc[i + 2];
        if ((a == 'p' && chiffre(b, '1')) || (a == 'k' && chiffre(b, '0')))
            return true;
        if (a == 'k' && (b == 'o' || b == 'f') && i + 3 < bloc.size() && chiffre(bloc[i + 3], '0'))
            return true;
    }
    return false;
}

bool script_ass_a_effets(std::string_view script)
{
    std::size_t debut = 0;
    while (debut <= script.size()) {
        auto fin = script.find('\n', debut);
        if (fin == std::string_view::npos)
            fin = script.size();
        auto ligne = script.substr(debut, fin - debut);
        const auto premier = ligne.find_first_not_of(" \t\r\f\v");
        ligne = premier == std::string_view::npos ? std::string_view{} : ligne.substr(premier);
        if (ligne.starts_with("Dialogue:") && ligne_a_effets(ligne.substr(9)))
            return true;
        debut = fin + 1;
    }
    return false;
}

} // namespace zizuze::mediatheque::analyse
