#include <nlohmann/json.hpp>

#include "notes_a_part/liste_menu.hpp"

namespace zizuze::notes_a_part {

namespace {

constexpr Couleur COULEUR_DEFAUT{0x8E, 0x87, 0xAB};

} // namespace

std::expected<std::vector<NoteMenu>, std::string> notes_du_menu(const nlohmann::json& notes,
                                                                const TextesNotes& textes)
{
    if (!notes.is_array())
        return std::unexpected("tableau attendu");
    std::vector<NoteMenu> r;
    for (const auto& n : notes) {
        const nlohmann::json *id = nullptr, *titre = nullptr, *couleur = nullptr;
        if (n.is_object()) {
            auto i = n.find("id"), t = n.find("titre"), c = n.find("couleur");
            id = i == n.end() ? nullptr : &*i;
            titre = t == n.end() ? nullptr : &*t;
            couleur = c == n.end() ? nullptr : &*c;
        } else if (n.is_array() && n.size() == 3) {
            id = &n[0];
            titre = &n[1];
            couleur = &n[2];
        } else {
            return std::unexpected("note attendue (objet ou tableau de trois valeurs)");
        }
        if (!id || !id->is_string())
            return std::unexpected("champ « id » texte attendu");
        if (!titre || !titre->is_string())
            return std::unexpected("champ « titre » texte attendu");
        if (couleur && !couleur->is_null() && !couleur->is_string())
            return std::unexpected("champ « couleur » texte ou null attendu");
        if (r.size() >= NOTES_MENU_MAX)
            continue; // the rest is still checked: a malformed entry fails the whole list
        const auto& texte_id = id->get_ref<const std::string&>();
        if (!note_id_valide(texte_id))
            continue;
        std::optional<Couleur> teinte;
        if (couleur && couleur->is_string())
            teinte = couleur_hex(couleur->get_ref<const std::string&>());
        r.push_back(NoteMenu{texte_id, titre_note_propre(titre->get_ref<const std::string&>(), textes.sans_titre),
                             teinte});
    }
    return r;
}

std::array<std::uint8_t, 1024> pastille(std::optional<Couleur> couleur)
{
    Couleur c = couleur.value_or(COULEUR_DEFAUT);
    std::array<std::uint8_t, 1024> r{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            auto* p = &r[(y * 16 + x) * 4];
            bool dedans_x = x >= 3 && x <= 12, dedans_y = y >= 3 && y <= 12;
            bool bord = x <= 1 || x >= 14 || y <= 1 || y >= 14;
            auto canal = [bord](std::uint8_t v) { return bord ? std::uint8_t(v * 3 / 4) : v; };
            p[0] = canal(c.r);
            p[1] = canal(c.g);
            p[2] = canal(c.b);
            p[3] = (!dedans_x && !dedans_y) ? 0 : 255;
        }
    return r;
}

} // namespace zizuze::notes_a_part
