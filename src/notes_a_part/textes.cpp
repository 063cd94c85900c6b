#include "notes_a_part/textes.hpp"

#include <array>
#include <vector>

#include "coquille/systeme.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::notes_a_part {

namespace {

constexpr std::array<std::pair<const char*, TextesNotes>, 5> TEXTES_NOTES{{
    {"fr", {"Notes", "Ouvrir la note à part", "Nouvelle note à part", "Montrer toutes les notes à part",
            "Ranger toutes les notes à part", "Sans titre", "Note"}},
    {"en", {"Notes", "Open the note separately", "New separate note", "Show all separate notes",
            "Put away all separate notes", "Untitled", "Note"}},
    {"es", {"Notas", "Abrir la nota aparte", "Nueva nota aparte", "Mostrar todas las notas aparte",
            "Guardar todas las notas aparte", "Sin título", "Nota"}},
    {"de", {"Notizen", "Notiz separat öffnen", "Neue separate Notiz", "Alle separaten Notizen zeigen",
            "Alle separaten Notizen wegräumen", "Ohne Titel", "Notiz"}},
    {"it", {"Note", "Apri la nota a parte", "Nuova nota a parte", "Mostra tutte le note a parte",
            "Riponi tutte le note a parte", "Senza titolo", "Nota"}},
}};

// One scalar value from UTF-8; a bad byte reads as U+FFFD and moves one byte on.
char32_t lire_scalaire(std::string_view s, std::size_t& i)
{
    auto c = static_cast<unsigned char>(s[i]);
    int n = 0;
    char32_t v = 0;
    if (c < 0x80) {
        ++i;
        return c;
    }
    if ((c >> 5) == 6) {
        n = 1;
        v = c & 0x1F;
    } else if ((c >> 4) == 14) {
        n = 2;
        v = c & 0x0F;
    } else if ((c >> 3) == 30) {
        n = 3;
        v = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= n; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (d & 0x3F);
    }
    i += n + 1;
    return v > 0x10FFFF ? 0xFFFD : v;
}

void ecrire_scalaire(std::string& s, char32_t c)
{
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Unicode's White_Space property.
bool espace_unicode(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

} // namespace

const TextesNotes& textes_pour_langue(std::string_view langue)
{
    if (langue.size() >= 2) {
        char a = static_cast<char>(langue[0] | 0x20), b = static_cast<char>(langue[1] | 0x20);
        for (const auto& [code, t] : TEXTES_NOTES)
            if (code[0] == a && code[1] == b)
                return t;
    }
    return TEXTES_NOTES[0].second;
}

const TextesNotes& notes_a_part_textes()
{
    return textes_pour_langue(coquille::langue_systeme());
}

std::string titre_note_propre(std::string_view titre, std::string_view repli)
{
    std::vector<std::vector<char32_t>> mots(1);
    for (std::size_t i = 0; i < titre.size();) {
        char32_t c = lire_scalaire(titre, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            c = ' ';
        if (espace_unicode(c)) {
            if (!mots.back().empty())
                mots.emplace_back();
        } else {
            mots.back().push_back(c);
        }
    }
    std::vector<char32_t> tout;
    for (const auto& m : mots) {
        if (m.empty())
            continue;
        if (!tout.empty())
            tout.push_back(' ');
        tout.insert(tout.end(), m.begin(), m.end());
    }
    if (tout.empty())
        return std::string(repli);
    if (tout.size() > 60) {
        tout.resize(59);
        tout.push_back(U'…');
    }
    std::string r;
    for (char32_t c : tout)
        ecrire_scalaire(r, c);
    return r;
}

std::string titre_fenetre_note(std::string_view titre_page, const TextesNotes& textes)
{
    std::string defaut = std::string("ZIZUZE — ") + textes.note;
    std::string_view t = plateforme::rogner_ascii(titre_page);
    std::string_view reste = t;
    if (t.size() >= 10 && t.starts_with("ZIZUZE —"))
        reste = t.substr(10);
    else if (t.size() >= 8 && t.starts_with("ZIZUZE -"))
        reste = t.substr(8);
    reste = plateforme::rogner_ascii(reste);
    if (reste.empty() || reste.find("://") != std::string_view::npos || t.size() < 6 || !t.starts_with("ZIZUZE"))
        return defaut;
    return titre_note_propre(reste, textes.note);
}

} // namespace zizuze::notes_a_part
