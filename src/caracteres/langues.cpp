#include "caracteres/langues.hpp"

#include "caracteres/unicode.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace zizuze::caracteres {

namespace {

struct LigneLangue {
    std::string_view code;
    std::initializer_list<std::string_view> mots;
};

const std::array<LigneLangue, 14>& table_langues()
{
    static const std::array<LigneLangue, 14> table{{
        {"fr", {"fr", "vf", "fre", "fra", "vff", "vfq", "french", "francais", "français", "truefrench"}},
        {"en", {"en", "eng", "english", "anglais"}},
        {"es", {"es", "spa", "esp", "spanish", "espanol", "espagnol", "español"}},
        {"de", {"de", "ger", "deu", "german", "deutsch", "allemand"}},
        {"it", {"it", "ita", "italian", "italien", "italiano"}},
        {"ar", {"ar", "ara", "arabe", "arabic"}},
        {"pt", {"pt", "por", "portugais", "portuguese"}},
        {"nl", {"nl", "dut", "nld", "dutch"}},
        {"tr", {"tr", "tur", "turc", "turkish"}},
        {"ru", {"ru", "rus", "russian"}},
        {"ja", {"ja", "jpn", "japanese", "japonais"}},
        {"zh", {"zh", "chi", "zho", "chinese"}},
        {"ko", {"ko", "kor", "korean"}},
        {"pl", {"pl", "pol", "polish"}},
    }};
    return table;
}

bool dans(std::initializer_list<std::string_view> liste, std::string_view mot)
{
    return std::find(liste.begin(), liste.end(), mot) != liste.end();
}

} // namespace

std::optional<std::string> langue_vers_code(std::string_view mot)
{
    const auto bas = caracteres::minuscules(mot);
    if (bas.size() < 2 || bas.size() > 10)
        return std::nullopt;
    for (const auto& ligne : table_langues())
        if (dans(ligne.mots, bas))
            return std::string(ligne.code);
    return std::nullopt;
}

} // namespace zizuze::caracteres
