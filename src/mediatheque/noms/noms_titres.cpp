#include "mediatheque/noms/noms_titres.hpp"

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace zizuze::mediatheque {

namespace {

using namespace std::string_view_literals;

constexpr std::array noms_generiques{
    "film"sv, "films"sv, "movie"sv, "movies"sv, "video"sv, "videos"sv, "vidéo"sv, "vidéos"sv, "bonus"sv,
    "bonus disc"sv, "extra"sv, "extras"sv, "documentaire"sv, "documentaires"sv, "documentary"sv,
    "documentaries"sv, "featurette"sv, "featurettes"sv, "making of"sv, "makingof"sv, "interview"sv,
    "interviews"sv, "bande annonce"sv, "bandes annonces"sv, "trailer"sv, "trailers"sv, "teaser"sv,
    "scenes coupees"sv, "scènes coupées"sv, "deleted scenes"sv, "behind the scenes"sv, "coulisses"sv,
    "sample"sv, "disc"sv, "disque"sv, "dvd"sv, "bluray"sv, "bd"sv, "cd"sv, "partie"sv, "part"sv,
    "sans titre"sv, "untitled"sv,
};
static_assert(noms_generiques.size() == 43);

constexpr std::array noms_bonus{
    "bonus"sv, "extra"sv, "extras"sv, "documentaire"sv, "documentaires"sv, "documentary"sv,
    "documentaries"sv, "featurette"sv, "featurettes"sv, "making of"sv, "makingof"sv, "interview"sv,
    "interviews"sv, "bande annonce"sv, "bandes annonces"sv, "trailer"sv, "trailers"sv, "teaser"sv,
    "scenes coupees"sv, "deleted scenes"sv, "behind the scenes"sv, "coulisses"sv,
};
static_assert(noms_bonus.size() == 22);

constexpr std::array prefixes_saison{
    "saison"sv, "season"sv, "staffel"sv, "temporada"sv, "stagione"sv, "series"sv, "série"sv, "serie"sv, "s"sv,
};

constexpr std::array suffixes_titre{
    " le film"sv, " la serie"sv, " la série"sv, " the movie"sv, " the film"sv, " le téléfilm"sv, " the series"sv,
};

constexpr std::array petits_mots{
    "le"sv, "la"sv, "les"sv, "l"sv, "de"sv, "du"sv, "des"sv, "d"sv, "et"sv, "en"sv, "a"sv, "au"sv,
    "aux"sv, "un"sv, "une"sv, "the"sv, "of"sv, "and"sv, "in"sv, "to"sv, "for"sv, "on"sv, "at"sv, "vs"sv,
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 55> accents{{
    {"ca", "Ça"}, {"ete", "Été"}, {"etre", "être"}, {"ecole", "école"}, {"eleve", "élève"},
    {"eleves", "élèves"}, {"ile", "île"}, {"foret", "forêt"}, {"meme", "même"}, {"tres", "très"},
    {"apres", "après"}, {"deja", "déjà"}, {"voila", "voilà"}, {"tete", "tête"}, {"mere", "mère"},
    {"pere", "père"}, {"frere", "frère"}, {"freres", "frères"}, {"soeur", "sœur"}, {"coeur", "cœur"},
    {"oeuvre", "œuvre"}, {"heros", "héros"}, {"heroine", "héroïne"}, {"epee", "épée"},
    {"ecrans", "écrans"}, {"etoile", "étoile"}, {"etoiles", "étoiles"}, {"fete", "fête"},
    {"reve", "rêve"}, {"reves", "rêves"}, {"regle", "règle"}, {"genie", "génie"},
    {"evasion", "évasion"}, {"epoque", "époque"}, {"elephant", "éléphant"}, {"memoire", "mémoire"},
    {"mystere", "mystère"}, {"noel", "Noël"}, {"hotel", "hôtel"}, {"opera", "opéra"},
    {"theatre", "théâtre"}, {"ame", "âme"}, {"ames", "âmes"}, {"grace", "grâce"},
    {"chateau", "château"}, {"tempete", "tempête"}, {"bete", "bête"}, {"betes", "bêtes"},
    {"legende", "légende"}, {"legendes", "légendes"}, {"evenement", "événement"},
    {"planete", "planète"}, {"republique", "république"}, {"francais", "français"},
    {"americain", "américain"},
}};

constexpr std::array articles{
    "le"sv, "la"sv, "les"sv, "l"sv, "the"sv, "a"sv, "an"sv, "el"sv, "los"sv, "las"sv, "der"sv, "die"sv,
    "das"sv, "il"sv, "lo"sv, "gli"sv,
};

template <std::size_t N>
std::unordered_set<std::string> normalises(const std::array<std::string_view, N>& noms)
{
    std::unordered_set<std::string> e;
    for (auto nom : noms)
        e.insert(noms_normaliser(nom));
    return e;
}

const std::unordered_set<std::string>& generiques_normalises()
{
    static const auto e = normalises(noms_generiques);
    return e;
}

const std::unordered_set<std::string>& bonus_normalises()
{
    static const auto e = normalises(noms_bonus);
    return e;
}

using plateforme::est_chiffre;

bool est_alnum_ascii(char c) { return est_chiffre(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Pieces between single spaces, empty ones kept.
std::vector<std::string_view> pieces_espaces(std::string_view texte)
{
    std::vector<std::string_view> r;
    std::size_t debut = 0;
    for (;;) {
        auto p = texte.find(' ', debut);
        if (p == std::string_view::npos) {
            r.push_back(texte.substr(debut));
            return r;
        }
        r.push_back(texte.substr(debut, p - debut));
        debut = p + 1;
    }
}

template <class Liste>
std::string joindre(const Liste& mots, std::string_view separateur = " ")
{
    std::string r;
    bool premier = true;
    for (const auto& mot : mots) {
        if (!premier)
            r += separateur;
        premier = false;
        r += mot;
    }
    return r;
}

// Without its trailing digits and spaces.
std::string_view sans_chiffres_finaux(std::string_view s)
{
    while (!s.empty() && (est_chiffre(s.back()) || s.back() == ' '))
        s.remove_suffix(1);
    return s;
}

// The lower case of each character taken alone, kept only when it is one character of the
// same byte length, so that byte positions found in the result hold in the original.
std::string minuscules_en_place(std::string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size();) {
        std::size_t debut = i;
        char32_t c = caracteres::lire(texte, i);
        auto original = texte.substr(debut, i - debut);
        if (c < 0x80) {
            r.push_back(plateforme::minuscule_ascii(static_cast<char>(c)));
            continue;
        }
        auto bas = caracteres::minuscules(original);
        if (bas.size() == original.size() && caracteres::nb_caracteres(bas) == 1)
            r += bas;
        else
            r += original;
    }
    return r;
}

} // namespace

std::string noms_normaliser(std::string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    bool espace = false;
    auto ajouter = [&](std::string_view s) {
        if (espace && !r.empty())
            r.push_back(' ');
        espace = false;
        r += s;
    };
    if (caracteres::est_ascii(texte)) {
        for (char c : texte) {
            if (est_alnum_ascii(c)) {
                char bas = plateforme::minuscule_ascii(c);
                ajouter(std::string_view(&bas, 1));
            } else {
                espace = true;
            }
        }
        return r;
    }
    const auto bas = caracteres::minuscules(texte);
    for (std::size_t i = 0; i < bas.size();) {
        std::size_t debut = i;
        char32_t c = caracteres::lire(bas, i);
        if (c < 0x80) {
            if (est_alnum_ascii(static_cast<char>(c)))
                ajouter(std::string_view(bas).substr(debut, 1));
            else
                espace = true;
        } else if (c >= 0xE0 && c <= 0xE5) {
            ajouter("a");
        } else if (c == 0xE6) {
            ajouter("ae");
        } else if (c == 0xE7) {
            ajouter("c");
        } else if (c >= 0xE8 && c <= 0xEB) {
            ajouter("e");
        } else if (c >= 0xEC && c <= 0xEF) {
            ajouter("i");
        } else if (c == 0xF1) {
            ajouter("n");
        } else if (c >= 0xF2 && c <= 0xF6) {
            ajouter("o");
        } else if (c >= 0xF9 && c <= 0xFC) {
            ajouter("u");
        } else if (c == 0x153) {
            ajouter("oe");
        } else if ((c >= 0xAA && caracteres::est_alphabetique(c)) || (c >= 0xB2 && caracteres::est_numerique(c))) {
            ajouter(std::string_view(bas).substr(debut, i - debut));
        } else {
            espace = true;
        }
    }
    return r;
}

std::string article_retirer(std::string_view texte)
{
    auto pieces = pieces_espaces(texte);
    if (pieces.size() >= 2 && std::find(articles.begin(), articles.end(), pieces[0]) != articles.end())
        return joindre(std::vector(pieces.begin() + 1, pieces.end()));
    return std::string(texte);
}

std::vector<std::string> titre_mots(std::string_view texte)
{
    static const std::unordered_map<std::string_view, std::string_view> remplacements{
        {"ii", "2"}, {"iii", "3"}, {"iv", "4"}, {"vi", "6"}, {"vii", "7"}, {"viii", "8"}, {"ix", "9"},
        {"deux", "2"}, {"part", "partie"}, {"volume", "vol"}, {"chapter", "chapitre"},
    };
    std::vector<std::string> r;
    const auto reste = article_retirer(texte);
    for (auto piece : pieces_espaces(reste)) {
        if (piece == "s" && !r.empty()) {
            r.back() += 's';
            continue;
        }
        auto it = remplacements.find(piece);
        r.emplace_back(it != remplacements.end() ? it->second : piece);
    }
    return r;
}

float titres_similarite(std::string_view a, std::string_view b)
{
    const auto na = noms_normaliser(a);
    const auto nb = noms_normaliser(b);
    if (na.empty() || nb.empty())
        return 0.0f;
    if (na == nb)
        return 1.0f;
    if (article_retirer(na) == article_retirer(nb))
        return 0.95f;
    const auto mots_a = titre_mots(na);
    const auto mots_b = titre_mots(nb);
    if (mots_a == mots_b)
        return 0.95f;
    std::size_t communs = 0;
    for (const auto& mot : mots_a)
        if (std::find(mots_b.begin(), mots_b.end(), mot) != mots_b.end())
            ++communs;
    return static_cast<float>(communs) / static_cast<float>(std::max(mots_a.size(), mots_b.size()));
}

void variante_ajouter(std::vector<VarianteTitre>& variantes, std::string_view candidat, float poids,
                      const Horloge& horloge)
{
    auto texte = caracteres::reduire_blancs(candidat);
    const auto forme = noms_normaliser(texte);
    if (forme.empty())
        return;
    if (poids < 1.0f && caracteres::nb_caracteres(forme) < 3)
        return;
    if (noms_nom_generique(texte, horloge))
        return;
    const auto bas = caracteres::minuscules(texte);
    for (const auto& v : variantes)
        if (caracteres::minuscules(v.texte) == bas)
            return;
    variantes.push_back({std::move(texte), poids});
}

std::optional<std::string_view> regle_volume(std::string_view mot)
{
    if (mot == "vol")
        return "Volume";
    return std::nullopt;
}

std::optional<std::string_view> regle_partie_chapitre(std::string_view mot)
{
    if (mot == "part")
        return "Partie";
    if (mot == "chapitre")
        return "Chapter";
    if (mot == "chapter")
        return "Chapitre";
    return std::nullopt;
}

std::optional<std::string_view> regle_chiffres_romains(std::string_view mot)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> table{{
        {"2", "II"}, {"3", "III"}, {"4", "IV"}, {"ii", "2"}, {"iii", "3"}, {"iv", "4"},
    }};
    for (auto [de, vers] : table)
        if (mot == de)
            return vers;
    return std::nullopt;
}

std::optional<std::string> mots_remplacer(const std::vector<std::string_view>& mots, RegleMot regle)
{
    std::vector<std::string_view> sortie;
    sortie.reserve(mots.size());
    bool remplace = false;
    for (auto mot : mots) {
        if (auto nouveau = regle(caracteres::minuscules(mot))) {
            sortie.push_back(*nouveau);
            remplace = true;
        } else {
            sortie.push_back(mot);
        }
    }
    if (!remplace)
        return std::nullopt;
    return joindre(sortie);
}

std::string noms_accents_retablir(std::string_view texte)
{
    std::vector<std::string> sortie;
    for (auto mot : pieces_espaces(texte)) {
        const auto bas = caracteres::minuscules(mot);
        auto it = std::find_if(accents.begin(), accents.end(), [&](const auto& p) { return p.first == bas; });
        if (it == accents.end()) {
            sortie.emplace_back(mot);
            continue;
        }
        std::size_t i = 0;
        char32_t premier = caracteres::lire(mot, i);
        bool capitale = (premier >= 'A' && premier <= 'Z') || (premier >= 0xC0 && caracteres::est_majuscule(premier));
        if (capitale) {
            std::size_t j = 0;
            caracteres::lire(it->second, j);
            sortie.push_back(caracteres::majuscules(it->second.substr(0, j)) + std::string(it->second.substr(j)));
        } else {
            sortie.push_back(caracteres::minuscules(it->second));
        }
    }
    return joindre(sortie);
}

std::vector<VarianteTitre> noms_variantes_titre(std::string_view titre, const std::vector<std::string>& autres,
                                                const Horloge& horloge)
{
    std::vector<VarianteTitre> v;
    auto ajouter = [&](std::string_view texte, float poids) { variante_ajouter(v, texte, poids, horloge); };

    std::string t1;
    for (std::size_t debut = 0;;) {
        auto p = titre.find(" : ", debut);
        t1 += titre.substr(debut, p == std::string_view::npos ? std::string_view::npos : p - debut);
        if (p == std::string_view::npos)
            break;
        t1 += ' ';
        debut = p + 3;
    }
    const auto t2 = noms_accents_retablir(t1);
    const bool deux_points = titre.find(" : ") != std::string_view::npos;

    ajouter(t1, 1.0f);
    if (deux_points)
        ajouter(titre, 1.0f);
    ajouter(t2, 1.0f);
    for (const auto& autre : autres)
        ajouter(autre, 1.0f);

    const auto mots = caracteres::mots(t2);
    for (RegleMot regle : {&regle_volume, &regle_partie_chapitre, &regle_chiffres_romains})
        if (auto texte = mots_remplacer(mots, regle))
            ajouter(*texte, 1.0f);

    // "Ça : il est revenu" is known as the second chapter.
    const auto forme = noms_normaliser(t2);
    constexpr std::string_view revenu = "il est revenu";
    if (forme.ends_with(revenu)) {
        auto avant = coquille::rogner(std::string_view(forme).substr(0, forme.size() - revenu.size()));
        if (!avant.empty()) {
            auto k = caracteres::mots(avant).size();
            std::string x = joindre(std::vector(mots.begin(), mots.begin() + static_cast<std::ptrdiff_t>(std::min(k, mots.size()))));
            ajouter(x + " Chapitre 2", 1.0f);
            ajouter(x + " : Chapitre 2", 1.0f);
        }
    }

    const auto bas = minuscules_en_place(t2);
    std::optional<std::size_t> coupe;
    for (auto suffixe : suffixes_titre) {
        auto p = bas.find(suffixe);
        if (p != std::string::npos && p > 0 && (!coupe || p < *coupe))
            coupe = p;
    }
    if (coupe)
        ajouter(coquille::rogner(std::string_view(t2).substr(0, *coupe)), 0.9f);

    if (deux_points)
        ajouter(noms_accents_retablir(coquille::rogner(titre.substr(0, titre.find(" : ")))), 0.8f);

    std::size_t n = mots.size();
    for (int fois = 0; fois < 3 && n > 2; ++fois, --n) {
        std::vector<std::string_view> gardes(mots.begin(), mots.begin() + static_cast<std::ptrdiff_t>(n - 1));
        while (!gardes.empty() &&
               std::find(petits_mots.begin(), petits_mots.end(), noms_normaliser(gardes.back())) != petits_mots.end())
            gardes.pop_back();
        if (gardes.size() >= 2)
            ajouter(joindre(gardes), 0.75f);
    }

    if (v.size() > 10)
        v.resize(10);
    return v;
}

bool noms_nom_generique(std::string_view nom, const Horloge& horloge)
{
    std::string texte(nom);
    std::replace_if(texte.begin(), texte.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
    const auto s = noms_normaliser(texte);
    if (s.empty())
        return true;
    if (std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || est_chiffre(c); }) &&
        !noms_est_annee(s, horloge))
        return true;
    if (s.starts_with("vts ") || s.starts_with("title t") || (s.size() > 7 && s.starts_with("video ts")))
        return true;
    const auto& generiques = generiques_normalises();
    return generiques.contains(s) || generiques.contains(std::string(sans_chiffres_finaux(s)));
}

std::optional<std::uint16_t> noms_dossier_saison(std::string_view nom)
{
    const auto bas = caracteres::minuscules(coquille::rogner(nom));
    for (auto prefixe : prefixes_saison) {
        if (!bas.starts_with(prefixe))
            continue;
        std::string_view reste = std::string_view(bas).substr(prefixe.size());
        while (!reste.empty() && std::string_view(" ._-").find(reste.front()) != std::string_view::npos)
            reste.remove_prefix(1);
        if (!reste.empty() && reste.size() <= 3 && std::all_of(reste.begin(), reste.end(), est_chiffre)) {
            std::uint16_t n = 0;
            for (char c : reste)
                n = static_cast<std::uint16_t>(n * 10 + (c - '0'));
            return n;
        }
    }
    return std::nullopt;
}

bool noms_dossier_bonus(std::string_view nom)
{
    std::string texte(nom);
    std::replace_if(texte.begin(), texte.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
    const auto s = noms_normaliser(texte);
    const auto& bonus = bonus_normalises();
    return bonus.contains(s) || bonus.contains(std::string(sans_chiffres_finaux(s)));
}

TitresSepares titres_separer(std::string_view texte)
{
    TitresSepares r;
    std::size_t debut = 0;
    bool premier = true;
    for (;;) {
        auto p = texte.find('|', debut);
        auto piece = coquille::rogner(texte.substr(debut, p == std::string_view::npos ? std::string_view::npos : p - debut));
        if (premier)
            r.premier = piece;
        else if (!piece.empty())
            r.autres.emplace_back(piece);
        premier = false;
        if (p == std::string_view::npos)
            return r;
        debut = p + 1;
    }
}

} // namespace zizuze::mediatheque
