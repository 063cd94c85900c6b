#include "coquille/texte.hpp"
#include "notes_a_part/etat.hpp"

namespace zizuze::notes_a_part {

namespace {

int chiffre_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool blanc_ascii(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

bool note_id_valide(std::string_view texte)
{
    // Account identifiers follow the same 36-character rule.
    return coquille::forme_uuid(texte);
}

std::optional<std::string> note_id_du_libelle(std::string_view libelle)
{
    if (!libelle.starts_with(PREFIXE_LABEL))
        return std::nullopt;
    auto reste = libelle.substr(PREFIXE_LABEL.size());
    if (!note_id_valide(reste))
        return std::nullopt;
    return std::string(reste);
}

std::string libelle_note(std::string_view id)
{
    return std::string(PREFIXE_LABEL) + std::string(id);
}

std::optional<Couleur> couleur_hex(std::string_view texte)
{
    while (!texte.empty() && blanc_ascii(texte.front()))
        texte.remove_prefix(1);
    while (!texte.empty() && blanc_ascii(texte.back()))
        texte.remove_suffix(1);
    if (texte.empty() || texte.front() != '#')
        return std::nullopt;
    texte.remove_prefix(1);
    if (texte.size() != 3 && texte.size() != 6)
        return std::nullopt;
    int v[6] = {};
    for (std::size_t i = 0; i < texte.size(); ++i)
        if ((v[i] = chiffre_hex(texte[i])) < 0)
            return std::nullopt;
    if (texte.size() == 3)
        return Couleur{std::uint8_t(v[0] * 17), std::uint8_t(v[1] * 17), std::uint8_t(v[2] * 17)};
    return Couleur{std::uint8_t(v[0] * 16 + v[1]), std::uint8_t(v[2] * 16 + v[3]), std::uint8_t(v[4] * 16 + v[5])};
}

} // namespace zizuze::notes_a_part
