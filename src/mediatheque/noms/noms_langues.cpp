#include "mediatheque/noms/noms_langues.hpp"

#include "plateforme/ascii.hpp"
#include "caracteres/langues.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <initializer_list>

namespace zizuze::mediatheque {

namespace {

bool dans(std::initializer_list<std::string_view> liste, std::string_view mot)
{
    return std::find(liste.begin(), liste.end(), mot) != liste.end();
}

} // namespace

std::vector<SousTitreVoisin> noms_suffixe_sous_titre(const std::vector<std::string>& fichiers, std::string_view video)
{
    std::vector<SousTitreVoisin> r;
    for (const auto& fichier : fichiers) {
        std::string_view f = fichier;
        auto point = f.rfind('.');
        if (point == std::string_view::npos)
            continue;
        if (!dans({"srt", "ass", "ssa", "vtt"}, plateforme::minuscules_ascii(f.substr(point + 1))))
            continue;
        auto base = f.substr(0, point);
        std::string_view milieu;
        if (base.size() == video.size() && plateforme::egal_sans_casse_ascii(base, video)) {
            milieu = {};
        } else if (base.size() > video.size() && plateforme::egal_sans_casse_ascii(base.substr(0, video.size()), video) &&
                   base[video.size()] == '.') {
            milieu = base.substr(video.size() + 1);
        } else {
            continue;
        }

        SousTitreVoisin st;
        st.fichier = f;
        std::size_t debut = 0;
        while (debut <= milieu.size()) {
            auto p = milieu.find_first_of("._ -", debut);
            auto piece = milieu.substr(debut, p == std::string_view::npos ? std::string_view::npos : p - debut);
            if (!piece.empty()) {
                const auto bas = caracteres::minuscules(piece);
                if (dans({"hi", "cc", "sdh", "sme", "malentendants"}, bas))
                    st.malentendants = true;
                else if (dans({"force", "forced", "forcé", "forces", "forcés"}, bas))
                    st.force = true;
                else if (bas == "zizuze")
                    st.produit = true;
                else if (dans({"recale", "recalé"}, bas))
                    st.recale = true;
                else if (!st.langue)
                    st.langue = caracteres::langue_vers_code(bas);
            }
            if (p == std::string_view::npos)
                break;
            debut = p + 1;
        }
        r.push_back(std::move(st));
    }
    return r;
}

} // namespace zizuze::mediatheque
