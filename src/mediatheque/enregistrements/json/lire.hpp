// Strict pull reader of the library files: kinds are checked against what each record
// expects, a repeated record member or a missing required one refuses the whole file,
// and nesting stops at 128 levels. The first fault is kept, with its line and column.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::mediatheque::json {

class Lecteur {
public:
    enum class Sorte { objet, tableau, texte, nombre, vrai, faux, nul, fin, invalide };

    explicit Lecteur(std::string_view texte, int profondeur_max = 128);

    // Kind of the next value (white space skipped), without consuming it.
    Sorte sorte();
    // Consumes a null when one comes next.
    bool nul_si_present();

    bool texte(std::string& valeur);
    bool entier(std::uint64_t& valeur, std::uint64_t maximum);
    bool reel(double& valeur);
    bool booleen(bool& valeur);
    bool sauter();

    // Calls membre(cle) for each member of an object; membre reads the member's value.
    template <class F>
    bool objet(F&& membre);
    // Calls element() for each element of an array; element reads the value.
    template <class F>
    bool tableau(F&& element);

    // Only white space may follow the document.
    bool fin();

    // Records the first fault (with its place) and answers false.
    bool echec(std::string_view message);
    const std::string& erreur() const { return erreur_; }

private:
    void blancs();
    bool entrer();
    bool attendre(char c, std::string_view quoi);
    bool texte_brut(std::string& valeur);
    bool nombre_brut(std::string_view& chiffres, bool& entier_pur);
    bool mot(std::string_view m);

    const char* debut_;
    const char* p_;
    const char* fin_;
    int profondeur_ = 0;
    int profondeur_max_;
    std::string erreur_;
};

template <class F>
bool Lecteur::objet(F&& membre)
{
    blancs();
    if (p_ == fin_ || *p_ != '{')
        return echec("objet attendu");
    ++p_;
    if (!entrer())
        return false;
    std::string cle;
    blancs();
    if (p_ != fin_ && *p_ == '}') {
        ++p_;
        --profondeur_;
        return true;
    }
    for (;;) {
        blancs();
        if (p_ == fin_ || *p_ != '"')
            return echec("nom de membre attendu");
        if (!texte_brut(cle) || !attendre(':', "« : » attendu") || !membre(cle))
            return false;
        blancs();
        if (p_ == fin_)
            return echec("fin de texte dans un objet");
        if (*p_ == ',') {
            ++p_;
            continue;
        }
        if (*p_ == '}') {
            ++p_;
            --profondeur_;
            return true;
        }
        return echec("« , » ou « } » attendu");
    }
}

template <class F>
bool Lecteur::tableau(F&& element)
{
    blancs();
    if (p_ == fin_ || *p_ != '[')
        return echec("tableau attendu");
    ++p_;
    if (!entrer())
        return false;
    blancs();
    if (p_ != fin_ && *p_ == ']') {
        ++p_;
        --profondeur_;
        return true;
    }
    for (;;) {
        if (!element())
            return false;
        blancs();
        if (p_ == fin_)
            return echec("fin de texte dans un tableau");
        if (*p_ == ',') {
            ++p_;
            continue;
        }
        if (*p_ == ']') {
            ++p_;
            --profondeur_;
            return true;
        }
        return echec("« , » ou « ] » attendu");
    }
}

// ---- typed readers shared by the records ----

template <class N>
bool lire_entier(Lecteur& l, N& valeur)
{
    std::uint64_t v = 0;
    if (!l.entier(v, static_cast<std::uint64_t>(static_cast<N>(~N{0}))))
        return false;
    valeur = static_cast<N>(v);
    return true;
}

inline bool lire_texte(Lecteur& l, std::string& v) { return l.texte(v); }
inline bool lire_reel(Lecteur& l, double& v) { return l.reel(v); }
inline bool lire_booleen(Lecteur& l, bool& v) { return l.booleen(v); }

// null gives absent; otherwise the value read by lire(l, value).
template <class T, class F>
bool lire_option(Lecteur& l, std::optional<T>& o, F&& lire)
{
    if (l.nul_si_present()) {
        o.reset();
        return true;
    }
    o.emplace();
    return lire(l, *o);
}

inline bool lire_texte_opt(Lecteur& l, std::optional<std::string>& o) { return lire_option(l, o, lire_texte); }
template <class N>
bool lire_entier_opt(Lecteur& l, std::optional<N>& o)
{
    return lire_option(l, o, [](Lecteur& ll, N& v) { return lire_entier(ll, v); });
}
inline bool lire_reel_opt(Lecteur& l, std::optional<double>& o) { return lire_option(l, o, lire_reel); }
inline bool lire_booleen_opt(Lecteur& l, std::optional<bool>& o) { return lire_option(l, o, lire_booleen); }

template <class T, class F>
bool lire_liste(Lecteur& l, std::vector<T>& v, F&& lire)
{
    v.clear();
    return l.tableau([&] {
        v.emplace_back();
        return lire(l, v.back());
    });
}

inline bool lire_textes(Lecteur& l, std::vector<std::string>& v) { return lire_liste(l, v, lire_texte); }

// Ordered set of texts: duplicates collapse.
bool lire_ensemble_textes(Lecteur& l, std::set<std::string>& s);

// Map keyed by text: a key read again replaces the earlier entry.
template <class T, class F>
bool lire_table(Lecteur& l, std::map<std::string, T>& m, F&& lire)
{
    m.clear();
    return l.objet([&](std::string& cle) {
        T valeur{};
        if (!lire(l, valeur))
            return false;
        m.insert_or_assign(std::move(cle), std::move(valeur));
        return true;
    });
}

// Pair written as an array of exactly two values.
template <class A, class B, class FA, class FB>
bool lire_paire(Lecteur& l, std::pair<A, B>& p, FA&& lire_a, FB&& lire_b)
{
    int n = 0;
    if (l.sorte() != Lecteur::Sorte::tableau)
        return l.echec("paire attendue (tableau de deux valeurs)");
    if (!l.tableau([&] {
            ++n;
            if (n == 1)
                return lire_a(l, p.first);
            if (n == 2)
                return lire_b(l, p.second);
            return l.echec("paire de plus de deux valeurs");
        }))
        return false;
    if (n != 2)
        return l.echec("paire de moins de deux valeurs");
    return true;
}

// A record: an object whose members come in any order (unknown ones skipped, none twice),
// or an array of its members' values in declared order. `requis` has bit i set when
// member i must be there. membre(i) reads the value of member i.
template <std::size_t N, class F>
bool lire_record(Lecteur& l, const std::array<std::string_view, N>& cles, std::uint32_t requis, F&& membre)
{
    static_assert(N <= 32);
    std::uint32_t vus = 0;
    const Lecteur::Sorte s = l.sorte();
    bool ok;
    if (s == Lecteur::Sorte::objet) {
        ok = l.objet([&](const std::string& cle) {
            for (std::size_t i = 0; i < N; ++i) {
                if (cle == cles[i]) {
                    if (vus & (1u << i))
                        return l.echec("champ « " + cle + " » en double");
                    vus |= 1u << i;
                    return membre(i);
                }
            }
            return l.sauter();
        });
    } else if (s == Lecteur::Sorte::tableau) {
        std::size_t i = 0;
        ok = l.tableau([&] {
            if (i >= N)
                return l.echec("enregistrement de plus de " + std::to_string(N) + " valeurs");
            vus |= 1u << i;
            return membre(i++);
        });
    } else {
        return l.echec("enregistrement attendu (objet)");
    }
    if (!ok)
        return false;
    const std::uint32_t manquants = requis & ~vus;
    if (manquants) {
        for (std::size_t i = 0; i < N; ++i)
            if (manquants & (1u << i))
                return l.echec("champ « " + std::string(cles[i]) + " » manquant");
    }
    return true;
}

// Reads a whole document: one value read by lire, then nothing but white space.
template <class F>
bool lire_document(Lecteur& l, F&& lire)
{
    return lire(l) && l.fin();
}

// True when the text is valid UTF-8 (files that are not are refused before parsing).
bool utf8_valide(std::string_view texte);

} // namespace zizuze::mediatheque::json
