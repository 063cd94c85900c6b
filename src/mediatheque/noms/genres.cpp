#include "mediatheque/noms/genres.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

namespace zizuze::mediatheque {

namespace {

struct Genre {
    std::string_view cle;
    std::array<std::string_view, 5> libelles; // fr, en, es, de, it
    std::initializer_list<std::string_view> mots;
};

const std::array<Genre, 15>& table()
{
    static const std::array<Genre, 15> t{{
        {"action", {"Action", "Action", "Acción", "Action", "Azione"}, {"action", "azione", "accion", "aktion"}},
        {"aventure", {"Aventure", "Adventure", "Aventura", "Abenteuer", "Avventura"},
         {"aventur", "adventure", "avventur", "abenteuer"}},
        {"animation", {"Animation", "Animation", "Animación", "Animation", "Animazione"},
         {"animation", "animated", "animac", "animad", "animaz", "zeichentrick", "trickfilm", "cartoon", "dessin"}},
        {"comedie", {"Comédie", "Comedy", "Comedia", "Komödie", "Commedia"},
         {"comed", "komodie", "komoedie", "commedia", "comique", "humor", "sitcom"}},
        {"drame", {"Drame", "Drama", "Drama", "Drama", "Drammatico"},
         {"dram", "melodram", "biograph", "biograf", "biopic", "histor", "histoir", "storia", "storico", "geschicht"}},
        {"fantastique", {"Fantastique", "Fantasy", "Fantasía", "Fantasy", "Fantasy"},
         {"fantas", "fantast", "surnatur", "supernatural", "sobrenatural", "soprannatural", "ubernatur"}},
        {"sf", {"Science-fiction", "Science fiction", "Ciencia ficción", "Science-Fiction", "Fantascienza"},
         {"science fiction", "sci fi", "scifi", "sf$", "ciencia ficcion", "fantascienza"}},
        {"horreur", {"Horreur", "Horror", "Terror", "Horror", "Horror"},
         {"horr", "terror", "grusel", "orrore", "epouvante", "slasher"}},
        {"thriller", {"Thriller", "Thriller", "Suspense", "Thriller", "Thriller"},
         {"thriller", "suspens", "mystere", "mystery", "misterio", "mistero", "spannung", "tensione"}},
        {"policier", {"Policier", "Crime", "Crimen", "Krimi", "Poliziesco"},
         {"polic", "crim", "krimi", "kriminal", "detective", "detektiv", "noir$", "giallo", "enquete", "poliziesc"}},
        {"romance", {"Romance", "Romance", "Romance", "Liebesfilm", "Romantico"},
         {"romanc", "romant", "romanz", "liebe", "love$"}},
        {"famille", {"Famille", "Family", "Familia", "Familie", "Famiglia"},
         {"famil", "famig", "kids", "kinder", "enfant", "children", "jeunesse", "infantil", "bambini", "ninos", "junior"}},
        {"documentaire", {"Documentaire", "Documentary", "Documental", "Dokumentarfilm", "Documentario"},
         {"docu", "dokument", "reportage"}},
        {"guerre", {"Guerre", "War", "Bélica", "Krieg", "Guerra"}, {"guerr", "war$", "krieg", "milit", "belic"}},
        {"western", {"Western", "Western", "Western", "Western", "Western"}, {"western"}},
    }};
    return t;
}

bool mot_present(const std::string& texte, std::string_view mot)
{
    const bool entier = mot.ends_with('$');
    if (entier)
        mot.remove_suffix(1);
    std::string aiguille = " ";
    aiguille += mot;
    for (std::size_t p = texte.find(aiguille); p != std::string::npos; p = texte.find(aiguille, p + 1)) {
        if (!entier)
            return true;
        auto apres = p + aiguille.size();
        if (apres < texte.size() && texte[apres] == ' ')
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string_view> genre_libelle(std::string_view cle, std::string_view langue)
{
    static constexpr std::array<std::string_view, 5> langues{"fr", "en", "es", "de", "it"};
    auto l = std::find(langues.begin(), langues.end(), langue);
    std::size_t colonne = l == langues.end() ? 1 : static_cast<std::size_t>(l - langues.begin());
    for (const auto& genre : table())
        if (genre.cle == cle)
            return genre.libelles[colonne];
    return std::nullopt;
}

std::vector<std::string_view> genres_reperer(std::string_view texte)
{
    std::string prepare = " ";
    prepare += texte;
    prepare += ' ';
    std::replace(prepare.begin(), prepare.end(), '-', ' ');
    std::vector<std::string_view> r;
    for (const auto& genre : table())
        if (std::any_of(genre.mots.begin(), genre.mots.end(), [&](std::string_view m) { return mot_present(prepare, m); }))
            r.push_back(genre.cle);
    return r;
}

std::vector<std::string> genres_libelles_retenus(std::span<const std::string_view> cles, std::string_view langue,
                                                 std::size_t maximum)
{
    std::vector<std::string> r;
    for (const auto& g : table()) {
        if (r.size() == maximum)
            break;
        if (std::find(cles.begin(), cles.end(), g.cle) != cles.end())
            if (auto l = genre_libelle(g.cle, langue))
                r.emplace_back(*l);
    }
    return r;
}

} // namespace zizuze::mediatheque
