#include "mediatheque/enregistrements/json/lire.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "plateforme/ascii.hpp"

namespace zizuze::mediatheque::json {

Lecteur::Lecteur(std::string_view texte, int profondeur_max)
    : debut_(texte.data()), p_(texte.data()), fin_(texte.data() + texte.size()), profondeur_max_(profondeur_max)
{
}

bool Lecteur::echec(std::string_view message)
{
    if (!erreur_.empty())
        return false;
    std::size_t ligne = 1;
    std::size_t colonne = 1;
    for (const char* q = debut_; q < p_ && q < fin_; ++q) {
        if (*q == '\n') {
            ++ligne;
            colonne = 1;
        } else if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) {
            ++colonne;
        }
    }
    erreur_ = fmt::format("{} (ligne {}, colonne {})", message, ligne, colonne);
    return false;
}

void Lecteur::blancs()
{
    while (p_ != fin_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
        ++p_;
}

bool Lecteur::entrer()
{
    if (++profondeur_ > profondeur_max_)
        return echec("trop de niveaux d'imbrication");
    return true;
}

bool Lecteur::attendre(char c, std::string_view quoi)
{
    blancs();
    if (p_ == fin_ || *p_ != c)
        return echec(quoi);
    ++p_;
    return true;
}

Lecteur::Sorte Lecteur::sorte()
{
    blancs();
    if (p_ == fin_)
        return Sorte::fin;
    switch (*p_) {
    case '{': return Sorte::objet;
    case '[': return Sorte::tableau;
    case '"': return Sorte::texte;
    case 't': return Sorte::vrai;
    case 'f': return Sorte::faux;
    case 'n': return Sorte::nul;
    default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
            return Sorte::nombre;
        return Sorte::invalide;
    }
}

bool Lecteur::mot(std::string_view m)
{
    if (static_cast<std::size_t>(fin_ - p_) < m.size() || std::memcmp(p_, m.data(), m.size()) != 0)
        return echec("valeur invalide");
    p_ += m.size();
    return true;
}

bool Lecteur::nul_si_present()
{
    if (sorte() != Sorte::nul)
        return false;
    return mot("null");
}

namespace {

void ajouter_utf8(std::string& s, std::uint32_t cp)
{
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// p_ on the opening quotation mark.
bool Lecteur::texte_brut(std::string& valeur)
{
    ++p_;
    valeur.clear();
    const char* morceau = p_;
    for (;;) {
        // Plain bytes run until a quotation mark, a backslash or a control character.
        while (p_ != fin_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++p_;
        }
        valeur.append(morceau, p_);
        if (p_ == fin_)
            return echec("texte non terminé");
        const char c = *p_;
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c != '\\')
            return echec("caractère de contrôle dans un texte");
        ++p_;
        if (p_ == fin_)
            return echec("texte non terminé");
        const char e = *p_++;
        switch (e) {
        case '"': valeur += '"'; break;
        case '\\': valeur += '\\'; break;
        case '/': valeur += '/'; break;
        case 'b': valeur += '\b'; break;
        case 'f': valeur += '\f'; break;
        case 'n': valeur += '\n'; break;
        case 'r': valeur += '\r'; break;
        case 't': valeur += '\t'; break;
        case 'u': {
            auto quatre = [&](std::uint32_t& v) {
                if (fin_ - p_ < 4)
                    return echec("échappement \\u incomplet");
                v = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = plateforme::valeur_hexa(p_[k]);
                    if (h < 0)
                        return echec("échappement \\u invalide");
                    v = v * 16 + static_cast<std::uint32_t>(h);
                }
                p_ += 4;
                return true;
            };
            std::uint32_t cp = 0;
            if (!quatre(cp))
                return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF)
                return echec("demi-caractère (surrogate) isolé");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (fin_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                    return echec("demi-caractère (surrogate) isolé");
                p_ += 2;
                std::uint32_t bas = 0;
                if (!quatre(bas))
                    return false;
                if (bas < 0xDC00 || bas > 0xDFFF)
                    return echec("demi-caractère (surrogate) isolé");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (bas - 0xDC00);
            }
            ajouter_utf8(valeur, cp);
            break;
        }
        default:
            --p_;
            return echec("échappement invalide");
        }
        morceau = p_;
    }
}

bool Lecteur::texte(std::string& valeur)
{
    if (sorte() != Sorte::texte)
        return echec("texte attendu");
    return texte_brut(valeur);
}

// Checks the JSON number grammar; `chiffres` spans the whole number.
bool Lecteur::nombre_brut(std::string_view& chiffres, bool& entier_pur)
{
    const char* debut = p_;
    entier_pur = true;
    auto chiffre = [&] { return p_ != fin_ && *p_ >= '0' && *p_ <= '9'; };
    if (p_ != fin_ && *p_ == '-')
        ++p_;
    if (!chiffre())
        return echec("nombre invalide");
    if (*p_ == '0') {
        ++p_;
        if (chiffre())
            return echec("nombre invalide (zéro en tête)");
    } else {
        while (chiffre())
            ++p_;
    }
    if (p_ != fin_ && *p_ == '.') {
        entier_pur = false;
        ++p_;
        if (!chiffre())
            return echec("nombre invalide");
        while (chiffre())
            ++p_;
    }
    if (p_ != fin_ && (*p_ == 'e' || *p_ == 'E')) {
        entier_pur = false;
        ++p_;
        if (p_ != fin_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        if (!chiffre())
            return echec("nombre invalide");
        while (chiffre())
            ++p_;
    }
    chiffres = std::string_view(debut, static_cast<std::size_t>(p_ - debut));
    return true;
}

bool Lecteur::entier(std::uint64_t& valeur, std::uint64_t maximum)
{
    if (sorte() != Sorte::nombre)
        return echec("entier attendu");
    const char* debut = p_;
    std::string_view chiffres;
    bool entier_pur = false;
    if (!nombre_brut(chiffres, entier_pur))
        return false;
    if (!entier_pur || chiffres.front() == '-') {
        p_ = debut;
        return echec("entier positif attendu");
    }
    std::uint64_t v = 0;
    auto r = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), v);
    if (r.ec != std::errc{} || v > maximum) {
        p_ = debut;
        return echec(fmt::format("nombre hors limites (0 à {})", maximum));
    }
    valeur = v;
    return true;
}

bool Lecteur::reel(double& valeur)
{
    if (sorte() != Sorte::nombre)
        return echec("nombre attendu");
    const char* debut = p_;
    std::string_view chiffres;
    bool entier_pur = false;
    if (!nombre_brut(chiffres, entier_pur))
        return false;
    double v = 0;
    auto r = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large has no double.
        const auto e = chiffres.find_first_of("eE");
        if (e == std::string_view::npos || chiffres.substr(e + 1).front() != '-') {
            p_ = debut;
            return echec("nombre hors limites");
        }
        v = chiffres.front() == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc{}) {
        p_ = debut;
        return echec("nombre invalide");
    }
    valeur = v;
    return true;
}

bool Lecteur::booleen(bool& valeur)
{
    const Sorte s = sorte();
    if (s == Sorte::vrai) {
        valeur = true;
        return mot("true");
    }
    if (s == Sorte::faux) {
        valeur = false;
        return mot("false");
    }
    return echec("booléen attendu");
}

bool Lecteur::sauter()
{
    switch (sorte()) {
    case Sorte::objet: return objet([&](const std::string&) { return sauter(); });
    case Sorte::tableau: return tableau([&] { return sauter(); });
    case Sorte::texte: {
        std::string ignore;
        return texte_brut(ignore);
    }
    case Sorte::nombre: {
        std::string_view c;
        bool e;
        return nombre_brut(c, e);
    }
    case Sorte::vrai: return mot("true");
    case Sorte::faux: return mot("false");
    case Sorte::nul: return mot("null");
    case Sorte::fin: return echec("valeur attendue, fin de texte");
    case Sorte::invalide: break;
    }
    return echec("valeur invalide");
}

bool Lecteur::fin()
{
    blancs();
    if (p_ != fin_)
        return echec("caractères après la valeur");
    return true;
}

bool lire_ensemble_textes(Lecteur& l, std::set<std::string>& s)
{
    s.clear();
    std::string t;
    return l.tableau([&] {
        if (!l.texte(t))
            return false;
        s.insert(t);
        return true;
    });
}

bool utf8_valide(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* f = p + s.size();
    while (p < f) {
        // Fast path over ASCII, eight bytes at a time.
        while (f - p >= 8) {
            std::uint64_t m;
            std::memcpy(&m, p, 8);
            if (m & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= f)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        unsigned char bas = 0x80, haut = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0)
                bas = 0xA0;
            if (c == 0xED)
                haut = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0)
                bas = 0x90;
            if (c == 0xF4)
                haut = 0x8F;
        } else
            return false;
        if (static_cast<std::size_t>(f - p) <= n)
            return false;
        if (p[1] < bas || p[1] > haut)
            return false;
        for (std::size_t k = 2; k <= n; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += n + 1;
    }
    return true;
}

} // namespace zizuze::mediatheque::json
