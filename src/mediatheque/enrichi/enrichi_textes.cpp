#include "mediatheque/enrichi/enrichi_textes.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "caracteres/unicode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

namespace zizuze::mediatheque {

namespace {

using namespace std::string_view_literals;

constexpr std::array abreviations{
    "m"sv, "mm"sv, "mme"sv, "mmes"sv, "mlle"sv, "mlles"sv, "dr"sv, "pr"sv, "me"sv, "mgr"sv, "st"sv, "ste"sv,
    "mr"sv, "mrs"sv, "ms"sv, "jr"sv, "sr"sv, "lt"sv, "col"sv, "gen"sv, "gén"sv, "sgt"sv, "capt"sv, "prof"sv,
    "cf"sv, "vs"sv, "av"sv, "apr"sv, "j.-c"sv, "no"sv, "n°"sv, "vol"sv, "dir"sv, "env"sv, "etc"sv, "p"sv, "ex"sv,
};

constexpr std::size_t limite_resume = 460;

std::u32string decoder(std::string_view texte)
{
    std::u32string r;
    r.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size();)
        r.push_back(caracteres::lire(texte, i));
    return r;
}

std::string encoder(std::u32string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    for (char32_t c : texte)
        caracteres::ecrire(r, c);
    return r;
}

bool terminateur(char32_t c) { return c == '.' || c == '!' || c == '?' || c == 0x2026; }

bool fermant(char32_t c)
{
    return c == '!' || c == '"' || c == ')' || c == '.' || c == '?' || c == 0xBB || c == 0x2026;
}

bool ouvrant(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && caracteres::est_majuscule(c)) || (c >= '0' && c <= '9') ||
           c == 0x2013 || c == 0x2014 || c == 0xA1 || c == 0xAB || c == 0xBF || c == '"' || c == '(';
}

// The word before a full stop is an initial (J.) or a known abbreviation (Dr., M.).
bool abreviation(std::u32string_view mot)
{
    if (mot.empty())
        return false;
    if (mot.size() <= 2) {
        std::size_t lettres = 0;
        bool majuscule = false;
        for (char32_t c : mot)
            if (caracteres::est_alphabetique(c)) {
                ++lettres;
                majuscule = caracteres::est_majuscule(c);
            }
        if (lettres == 1 && majuscule)
            return true;
    }
    auto bas = caracteres::minuscules(encoder(mot));
    return std::find(abreviations.begin(), abreviations.end(), bas) != abreviations.end();
}

void pousser_phrase(std::vector<std::string>& phrases, std::u32string_view morceau)
{
    const auto brut = encoder(morceau);
    auto texte = coquille::rogner(brut);
    if (!texte.empty())
        phrases.emplace_back(texte);
}

// White space trimmed at the end only.
std::string rogner_fin(std::string_view t)
{
    std::size_t fin = 0;
    for (std::size_t i = 0; i < t.size();)
        if (!caracteres::est_blanc(caracteres::lire(t, i)))
            fin = i;
    return std::string(t.substr(0, fin));
}

std::optional<char32_t> reference(std::string_view nom)
{
    if (nom == "lt")
        return U'<';
    if (nom == "gt")
        return U'>';
    if (nom == "amp")
        return U'&';
    if (nom == "quot")
        return U'"';
    if (nom == "apos")
        return U'\'';
    if (nom == "nbsp")
        return U'\u00A0';
    if (!nom.starts_with('#'))
        return std::nullopt;
    nom.remove_prefix(1);
    int base = 10;
    if (nom.starts_with('x') || nom.starts_with('X')) {
        base = 16;
        nom.remove_prefix(1);
    }
    if (nom.starts_with('+'))
        nom.remove_prefix(1);
    if (nom.empty())
        return std::nullopt;
    std::uint32_t valeur = 0;
    auto [fin, erreur] = std::from_chars(nom.data(), nom.data() + nom.size(), valeur, base);
    if (erreur != std::errc() || fin != nom.data() + nom.size())
        return std::nullopt;
    if (valeur > 0x10FFFF || (valeur >= 0xD800 && valeur <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(valeur);
}

} // namespace

std::vector<std::string> texte_phrases(std::string_view texte)
{
    const auto t = decoder(caracteres::reduire_blancs(texte));
    const std::size_t n = t.size();
    std::vector<std::string> phrases;
    std::size_t s = 0, j = 0;
    while (j < n) {
        if (!terminateur(t[j])) {
            ++j;
            continue;
        }
        std::size_t k = j + 1;
        while (k < n && fermant(t[k]))
            ++k;
        bool fin = k == n || (t[k] == ' ' && (k + 1 == n || ouvrant(t[k + 1])));
        if (fin && t[j] == '.' && k == j + 1 && k < n) {
            std::size_t debut = j;
            while (debut > s && t[debut - 1] != ' ' && t[debut - 1] != '(' && t[debut - 1] != 0xAB)
                --debut;
            if (abreviation(std::u32string_view(t).substr(debut, j - debut)))
                fin = false;
        }
        if (!fin) {
            ++j;
            continue;
        }
        pousser_phrase(phrases, std::u32string_view(t).substr(s, k - s));
        s = k;
        j = k;
    }
    pousser_phrase(phrases, std::u32string_view(t).substr(s));
    return phrases;
}

std::string resume_court(std::string_view texte)
{
    const auto phrases = texte_phrases(texte);
    if (phrases.empty())
        return {};
    if (caracteres::nb_caracteres(phrases[0]) > limite_resume)
        return texte_couper_mots(phrases[0], limite_resume);
    std::string r = phrases[0];
    std::size_t longueur = caracteres::nb_caracteres(r);
    for (std::size_t i = 1; i < phrases.size() && i < 4; ++i) {
        if (i >= 2 && longueur >= 200)
            break;
        auto propre = caracteres::nb_caracteres(phrases[i]);
        if (longueur + propre >= limite_resume)
            break;
        r += ' ';
        r += phrases[i];
        longueur += 1 + propre;
    }
    return r;
}

std::string texte_couper_mots(std::string_view texte, std::size_t limite)
{
    if (caracteres::nb_caracteres(texte) <= limite)
        return std::string(texte);
    auto tete = texte.substr(0, caracteres::octet_du_caractere(texte, limite > 0 ? limite - 1 : 0));
    std::string_view coupe;
    if (auto espace = tete.rfind(' '); espace != std::string_view::npos)
        coupe = texte.substr(0, espace);
    else if (auto premier = texte.find(' '); premier != std::string_view::npos)
        coupe = texte.substr(0, premier);
    else
        coupe = texte;
    for (;;) {
        if (coupe.ends_with(',') || coupe.ends_with(';') || coupe.ends_with(':') || coupe.ends_with(' ') ||
            coupe.ends_with('-'))
            coupe.remove_suffix(1);
        else if (coupe.ends_with("\u2014") || coupe.ends_with("\u2013"))
            coupe.remove_suffix(3);
        else
            break;
    }
    return fmt::format("{}…", coupe);
}

std::string texte_tronquer_phrase(std::string_view texte, std::size_t limite)
{
    if (caracteres::nb_caracteres(texte) <= limite)
        return std::string(texte);
    std::string r;
    std::size_t longueur = 0;
    std::size_t debut = 0;
    for (;;) {
        auto fin_ligne = texte.find('\n', debut);
        auto ligne = texte.substr(debut, fin_ligne == std::string_view::npos ? std::string_view::npos : fin_ligne - debut);
        for (const auto& phrase : texte_phrases(ligne)) {
            auto propre = caracteres::nb_caracteres(phrase);
            if (longueur + propre + 1 > limite) {
                auto garde = rogner_fin(r);
                // A first sentence longer than the limit is cut at a word, not lost.
                if (garde.empty())
                    return texte_couper_mots(phrase, limite);
                return fmt::format("{} […]", garde);
            }
            if (!r.empty() && r.back() != '\n') {
                r += ' ';
                ++longueur;
            }
            r += phrase;
            longueur += propre;
        }
        r += '\n';
        ++longueur;
        if (fin_ligne == std::string_view::npos)
            break;
        debut = fin_ligne + 1;
    }
    return rogner_fin(r);
}

std::string references_decoder(std::string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    std::size_t i = 0;
    while (i < texte.size()) {
        if (texte[i] != '&') {
            r += texte[i++];
            continue;
        }
        auto point_virgule = texte.find(';', i + 1);
        if (point_virgule != std::string_view::npos && point_virgule - i <= 10) {
            if (auto c = reference(texte.substr(i + 1, point_virgule - i - 1))) {
                caracteres::ecrire(r, *c);
                i = point_virgule + 1;
                continue;
            }
        }
        r += '&';
        ++i;
    }
    return r;
}

std::vector<std::string> texte_filtrer(std::string_view texte)
{
    std::vector<std::string> lignes;
    std::size_t debut = 0;
    for (;;) {
        auto fin = texte.find('\n', debut);
        auto ligne = caracteres::reduire_blancs(texte.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
        if (!ligne.empty())
            lignes.push_back(std::move(ligne));
        if (fin == std::string_view::npos)
            return lignes;
        debut = fin + 1;
    }
}

std::string texte_nettoyer(std::string_view texte)
{
    std::string sans_balises;
    sans_balises.reserve(texte.size());
    bool balise = false;
    for (char c : texte) {
        if (balise) {
            if (c == '>') {
                balise = false;
                sans_balises += ' ';
            }
        } else if (c == '<') {
            balise = true;
        } else {
            sans_balises += c;
        }
    }
    std::string r;
    for (const auto& ligne : texte_filtrer(references_decoder(sans_balises))) {
        if (!r.empty())
            r += '\n';
        r += ligne;
    }
    return r;
}

std::vector<std::string> langues_libelles(std::string_view langue_systeme)
{
    if (langue_systeme == "fr" || langue_systeme == "es" || langue_systeme == "de" || langue_systeme == "it")
        return {std::string(langue_systeme), "en"};
    return {"en"};
}

std::vector<std::string> langues_libelles() { return langues_libelles(coquille::langue_systeme()); }

std::string tmdb_cle_recherche(bool film, const std::optional<std::string>& wikidata, std::string_view titre,
                               std::optional<std::uint32_t> annee)
{
    const std::string_view sorte = film ? "film" : "serie";
    if (wikidata && !wikidata->empty())
        return fmt::format("{}:{}", sorte, *wikidata);
    return fmt::format("{}:n:{}|{}", sorte, coquille::texte_sans_accents(coquille::rogner(titre)), annee.value_or(0));
}

std::string chemin_cle_texte(const std::filesystem::path& chemin)
{
    const auto& brut = chemin.native();
    std::string texte;
    texte.reserve(brut.size());
    for (std::size_t i = 0; i < brut.size();)
        caracteres::ecrire(texte, caracteres::lire(brut, i));
    std::replace(texte.begin(), texte.end(), '\\', '/');
    std::string_view v = texte;
    if (v.starts_with("//?/"))
        v.remove_prefix(4);
    while (v.ends_with('/'))
        v.remove_suffix(1);
    return caracteres::minuscules(v);
}

void Cadence::regler(std::chrono::nanoseconds ecart)
{
    std::lock_guard verrou(mutex_);
    ecart_ = ecart;
}

void Cadence::attendre()
{
    std::lock_guard verrou(mutex_);
    if (precedent_) {
        auto ecoule = std::chrono::steady_clock::now() - *precedent_;
        if (ecoule < ecart_)
            std::this_thread::sleep_for(ecart_ - ecoule);
    }
    precedent_ = std::chrono::steady_clock::now();
}

namespace {

Cadence& cadence_enrichissement()
{
    static Cadence cadence(std::chrono::milliseconds(500));
    return cadence;
}

} // namespace

void enrichi_attendre()
{
    cadence_enrichissement().attendre();
}

void enrichi_essai_intervalle(std::chrono::nanoseconds intervalle)
{
    cadence_enrichissement().regler(intervalle);
}

} // namespace zizuze::mediatheque
