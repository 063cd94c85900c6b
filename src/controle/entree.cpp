#include "controle/entree.hpp"

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

namespace zizuze::controle {

using json = nlohmann::json;

namespace {

const std::string REFUS = "entrée refusée";

// One code point of valid UTF-8 (nlohmann only hands out valid text); 0 bytes at the end.
char32_t lire_utf8(std::string_view t, std::size_t& i)
{
    auto c = static_cast<unsigned char>(t[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    n = std::min(n, t.size() - i);
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    i += n;
    return cp;
}

bool controle_c0_c1(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

const std::string* texte(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_string())
        return nullptr;
    return &it->get_ref<const std::string&>();
}

std::optional<bool> etat_bas(const json& o)
{
    const std::string* e = texte(o, "etat");
    if (!e)
        return std::nullopt;
    if (*e == "bas")
        return true;
    if (*e == "haut")
        return false;
    return std::nullopt;
}

std::optional<double> nombre_fini(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_number())
        return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::int32_t pas_molette(const json& o, const char* cle)
{
    double v = nombre_fini(o, cle).value_or(0);
    return static_cast<std::int32_t>(std::trunc(std::clamp(v, -30.0, 30.0)));
}

std::optional<ToucheNommee> touche_nommee(const std::string& code)
{
    static const std::map<std::string, Touche, std::less<>> noms{
        {"entree", Touche::entree}, {"tab", Touche::tab},           {"echap", Touche::echap},
        {"retour", Touche::retour}, {"suppr", Touche::suppr},       {"espace", Touche::espace},
        {"haut", Touche::haut},     {"bas", Touche::bas},           {"gauche", Touche::gauche},
        {"droite", Touche::droite}, {"debut", Touche::debut},       {"fin", Touche::fin},
        {"page_prec", Touche::page_prec}, {"page_suiv", Touche::page_suiv}, {"ctrl", Touche::ctrl},
        {"alt", Touche::alt},       {"maj", Touche::maj},           {"windows", Touche::windows}};
    if (auto it = noms.find(code); it != noms.end())
        return ToucheNommee{it->second, 0};
    for (int n = 1; n <= 12; ++n) {
        // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for an
        // overflow of the string (false -Wstringop-overflow / -Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
        if (code == "f" + std::to_string(n))
            return ToucheNommee{Touche::fonction, static_cast<std::uint8_t>(n)};
#pragma GCC diagnostic pop
    }
    return std::nullopt;
}

std::uint8_t bit_modificateur(Touche t)
{
    switch (t) {
    case Touche::ctrl: return 1;
    case Touche::alt: return 2;
    case Touche::windows: return 4;
    default: return 0;
    }
}

bool raccourci_protege(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        c = c - 'A' + 'a';
    return c == 'h' || c == 'm' || c == 'w' || c == 'q' || c == '`';
}

} // namespace

bool est_modificateur(Touche t)
{
    return t == Touche::ctrl || t == Touche::alt || t == Touche::maj || t == Touche::windows;
}

std::u32string decouper_texte_entree(std::string_view t)
{
    std::u32string r;
    for (std::size_t i = 0; i < t.size() && r.size() < 2000;) {
        char32_t c = lire_utf8(t, i);
        if (c == U'\t' || c == U'\n') {
            r.push_back(c);
            continue;
        }
        if (controle_c0_c1(c) || c == 0x2028 || c == 0x2029)
            continue;
        r.push_back(c);
    }
    return r;
}

std::expected<EntreePilote, std::string> lire_entree(const json& e)
{
    auto refus = std::unexpected(REFUS);
    if (!e.is_object())
        return refus;
    const std::string* type = texte(e, "type");
    if (!type)
        return refus;
    if (*type == "souris") {
        auto x = nombre_fini(e, "x"), y = nombre_fini(e, "y");
        if (!x || !y)
            return refus;
        return geste::Souris{std::clamp(*x, 0.0, 1.0), std::clamp(*y, 0.0, 1.0)};
    }
    if (*type == "bouton") {
        const std::string* b = texte(e, "bouton");
        auto bas = etat_bas(e);
        if (!b || !bas)
            return refus;
        std::uint8_t n = *b == "gauche" ? 0 : *b == "droit" ? 1 : *b == "milieu" ? 2 : 3;
        if (n == 3)
            return refus;
        return geste::Bouton{n, *bas};
    }
    if (*type == "molette") {
        geste::Molette m{pas_molette(e, "v"), pas_molette(e, "h")};
        if (m.v == 0 && m.h == 0)
            return refus;
        return m;
    }
    if (*type == "touche") {
        const std::string* code = texte(e, "code");
        auto bas = etat_bas(e);
        if (!code || !bas)
            return refus;
        auto t = touche_nommee(*code);
        if (!t)
            return refus;
        return geste::Touche{*t, *bas};
    }
    if (*type == "touche_car") {
        const std::string* car = texte(e, "car");
        auto bas = etat_bas(e);
        if (!car || !bas || car->empty())
            return refus;
        std::size_t i = 0;
        char32_t c = lire_utf8(*car, i);
        if (controle_c0_c1(c))
            return refus;
        return geste::ToucheCar{c, *bas};
    }
    if (*type == "texte") {
        const std::string* t = texte(e, "texte");
        if (!t)
            return refus;
        auto garde = decouper_texte_entree(*t);
        if (garde.empty())
            return refus;
        return geste::Texte{std::move(garde)};
    }
    if (*type == "sas")
        return geste::Sas{};
    return refus;
}

const char* nom_garde(Garde g) { return g == Garde::Bandeau ? "Bandeau" : "Complete"; }

GardeGlobale& garde_globale()
{
    static GardeGlobale g;
    return g;
}

const char* sorte_geste(const EntreePilote& e)
{
    return std::holds_alternative<geste::Bouton>(e) || std::holds_alternative<geste::Molette>(e) ? "souris"
                                                                                                 : "clavier";
}

bool garde_entree(GardeEntree& g, const EntreePilote& e, const QuestionsGarde& q)
{
    using namespace std::chrono_literals;
    bool recent = g.dernier_relache && (q.maintenant < *g.dernier_relache || q.maintenant - *g.dernier_relache < 350ms);
    auto pointeur = [&] {
        return g.garde == Garde::Bandeau ? q.pointeur_sur_zone_protegee() : q.pointeur_sur_fenetre_propre();
    };
    bool ctrl = g.modificateurs & 1, windows = g.modificateurs & 4;
    return std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, geste::Souris> || std::is_same_v<T, geste::Sas>) {
                return true;
            } else if constexpr (std::is_same_v<T, geste::Bouton>) {
                std::uint8_t bit = static_cast<std::uint8_t>(1u << x.bouton);
                if (x.bas) {
                    if (pointeur()) {
                        g.boutons_jetes |= bit;
                        return false;
                    }
                    g.boutons_jetes &= static_cast<std::uint8_t>(~bit);
                    return true;
                }
                // The release of a dropped press never reaches the desktop either.
                if (g.boutons_jetes & bit) {
                    g.boutons_jetes &= static_cast<std::uint8_t>(~bit);
                    return false;
                }
                return true;
            } else if constexpr (std::is_same_v<T, geste::Molette>) {
                return !pointeur();
            } else if constexpr (std::is_same_v<T, geste::Touche>) {
                Touche t = x.touche.touche;
                std::uint8_t bit = bit_modificateur(t);
                if (!x.bas) {
                    g.modificateurs &= static_cast<std::uint8_t>(~bit);
                    if (bit)
                        g.dernier_relache = q.maintenant;
                    return true;
                }
                g.modificateurs |= bit;
                ctrl = g.modificateurs & 1;
                windows = g.modificateurs & 4;
                if (g.garde == Garde::Complete) {
                    if (est_modificateur(t))
                        return !q.application_active();
                    if (recent)
                        return false;
                    return !q.application_active();
                }
                if (est_modificateur(t))
                    return true;
                if (t == Touche::tab && ctrl)
                    return !q.application_active();
                if (t == Touche::fonction && x.touche.numero == 2 && windows)
                    return !q.application_active();
                return true;
            } else {
                // ToucheCar and Texte
                if constexpr (std::is_same_v<T, geste::ToucheCar>)
                    if (!x.bas)
                        return true;
                if (g.garde == Garde::Complete) {
                    if (recent)
                        return false;
                    return !q.application_active();
                }
                bool protege = false;
                if (ctrl) {
                    if constexpr (std::is_same_v<T, geste::ToucheCar>)
                        protege = raccourci_protege(x.car);
                    else
                        for (char32_t c : x.texte)
                            protege = protege || raccourci_protege(c);
                }
                return protege ? !q.application_active() : true;
            }
        },
        e);
}

} // namespace zizuze::controle
