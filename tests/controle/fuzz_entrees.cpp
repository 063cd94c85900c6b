// The page's gesture objects and screen descriptions, whatever their shape.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "controle/ecrans.hpp"
#include "controle/entree.hpp"
#include "controle/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    using namespace zizuze::controle;
    auto j = nlohmann::json::parse(donnees, donnees + taille, nullptr, false);
    if (j.is_discarded())
        return 0;
    if (auto e = lire_entree(j)) {
        GardeEntree g;
        QuestionsGarde q{[] { return false; }, [] { return true; }, [] { return false; }, Monotone::now()};
        (void)garde_entree(g, *e, q);
        (void)sorte_geste(*e);
    }
    if (j.is_object())
        if (auto t = j.find("texte"); t != j.end() && t->is_string())
            (void)decouper_texte_entree(t->get<std::string>());
    (void)lire_cible(j);
    (void)texte_de_cadre(j, "texte", 120);
    std::vector<Ecran> ecrans{Ecran{Rect{-1920, 0, 1920, 1080}, 1}, Ecran{Rect{0, 0, 2560, 1440}, 2}};
    (void)choisir_ecran_capture(j, ecrans);
    return 0;
}
