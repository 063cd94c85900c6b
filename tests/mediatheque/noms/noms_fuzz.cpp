// Fuzz target: every name and text rule on any bytes, with the invariants callers rely on.
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/noms/genres.hpp"
#include "mediatheque/noms/noms.hpp"
#include "mediatheque/noms/noms_classification.hpp"
#include "mediatheque/noms/noms_langues.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/noms/spectacles.hpp"
#include "caracteres/langues.hpp"
#include "caracteres/unicode.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zizuze::mediatheque;

namespace {

std::size_t caracteres(std::string_view t)
{
    std::size_t n = 0;
    for (unsigned char c : t)
        n += (c & 0xC0) != 0x80;
    return n;
}

void verifier_a(bool condition, int ligne)
{
    if (!condition) {
        std::fprintf(stderr, "règle violée, ligne %d\n", ligne);
        std::abort();
    }
}
#define verifier(condition) verifier_a(condition, __LINE__)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string texte(reinterpret_cast<const char*>(donnees), taille);
    static const Horloge horloge = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1781481600)); };

    auto a = noms_analyser(texte, horloge);
    verifier(!a.annee || (*a.annee >= 1900 && *a.annee <= 2028));
    verifier(!a.resolution || a.resolution->ends_with('p'));
    auto variantes = noms_variantes_titre(a.titre, a.alternatifs, horloge);
    verifier(variantes.size() <= 10);
    auto s = titres_similarite(texte, a.titre);
    verifier(s >= 0.0f && s <= 1.0f);
    noms_nom_generique(texte, horloge);
    noms_dossier_saison(texte);
    noms_accents_retablir(texte);

    auto age = classification_lire(texte);
    verifier(!age || *age == 0 || *age == 10 || *age == 12 || *age == 16 || *age == 18);
    genres_reperer(spectacle_normaliser(texte));
    spectacle_dossier(texte);
    zizuze::caracteres::langue_vers_code(texte);
    noms_suffixe_sous_titre({texte, "a." + texte + ".srt"}, "a");

    // Lengths are counted on valid UTF-8, as the enrichment's texts are.
    std::string valide;
    for (std::size_t i = 0; i < texte.size();)
        zizuze::caracteres::ecrire(valide, zizuze::caracteres::lire(texte, i));
    texte_phrases(texte);
    texte_tronquer_phrase(texte, 40);
    for (const auto& phrase : texte_phrases(valide))
        verifier(!phrase.empty());
    auto court = resume_court(valide);
    verifier(caracteres(court) <= 460 || court.find(' ') == std::string::npos || court.ends_with("…"));
    auto tronque = texte_tronquer_phrase(valide, 40);
    verifier(caracteres(valide) > 40 || tronque == valide);
    auto coupe = texte_couper_mots(valide, 20);
    verifier(caracteres(valide) <= 20 || coupe.ends_with("…"));
    texte_nettoyer(texte);
    chemin_cle_texte(texte);
    return 0;
}
