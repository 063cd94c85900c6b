#include "mediatheque/nfo/nfo.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "caracteres/unicode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

namespace zizuze::mediatheque {

namespace {

constexpr std::uintmax_t TAILLE_MAX = 512 * 1024;

std::string sans_commentaires(std::string_view t)
{
    std::string r;
    r.reserve(t.size());
    std::size_t i = 0;
    for (;;) {
        auto debut = t.find("<!--", i);
        if (debut == std::string_view::npos) {
            r.append(t.substr(i));
            return r;
        }
        r.append(t.substr(i, debut - i));
        auto fin = t.find("-->", debut);
        if (fin == std::string_view::npos)
            return r;
        i = fin + 3;
    }
}

bool racine_presente(std::string_view t, std::string_view nom)
{
    const std::string motif = "<" + std::string(nom);
    for (auto p = t.find(motif); p != std::string_view::npos; p = t.find(motif, p + 1)) {
        auto apres = p + motif.size();
        if (apres < t.size() && std::string_view(">  \n\r\t").find(t[apres]) != std::string_view::npos)
            return true;
    }
    return false;
}

// Unsigned decimal of the given width, with an optional leading "+" and nothing else.
template <class T>
std::optional<T> nombre_strict(std::string_view t)
{
    if (t.starts_with('+'))
        t.remove_prefix(1);
    if (t.empty() || t.front() == '+' || t.front() == '-')
        return std::nullopt;
    T v{};
    auto [fin, err] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (err != std::errc() || fin != t.data() + t.size())
        return std::nullopt;
    return v;
}

// The year of a "year", "premiered" or "aired" text: its first four bytes, whole characters.
std::optional<std::uint16_t> annee_de(std::string_view t)
{
    if (t.size() < 4)
        return std::nullopt;
    auto tete = t.substr(0, 4);
    if (!coquille::utf8_valide(tete))
        return std::nullopt;
    return nombre_strict<std::uint16_t>(tete);
}

std::vector<std::string> liste(std::string_view t, std::string_view balise, std::size_t maximum)
{
    std::vector<std::string> r;
    for (auto [attributs, contenu] : nfo_elements(t, balise)) {
        if (r.size() == maximum)
            break;
        auto v = nfo_texte(contenu);
        if (!v.empty())
            r.push_back(std::move(v));
    }
    return r;
}

std::optional<std::string> type_attribut(std::string_view attributs)
{
    auto p = attributs.find("type=");
    if (p == std::string_view::npos || p + 5 >= attributs.size())
        return std::nullopt;
    char guillemet = attributs[p + 5];
    if (guillemet != '"' && guillemet != '\'')
        return std::nullopt;
    auto fin = attributs.find(guillemet, p + 6);
    if (fin == std::string_view::npos)
        return std::nullopt;
    return plateforme::minuscules_ascii(nfo_desechapper(attributs.substr(p + 6, fin - p - 6)));
}

bool wikidata_valide(std::string_view q)
{
    if (q.size() < 2 || q.front() != 'Q')
        return false;
    for (char c : q.substr(1))
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Control characters never reach a shown name: line breaks and tabs become spaces, the
// others and the direction controls go.
std::string une_ligne(std::string_view t)
{
    return std::string(coquille::rogner(coquille::texte_montrable(t, std::string::npos)));
}

void une_ligne(std::optional<std::string>& t)
{
    if (!t)
        return;
    *t = une_ligne(*t);
    if (t->empty())
        t.reset();
}

void une_ligne(std::vector<std::string>& liste)
{
    for (auto& t : liste)
        t = une_ligne(t);
    std::erase(liste, std::string());
}

} // namespace

std::vector<std::pair<std::string_view, std::string_view>> nfo_elements(std::string_view texte, std::string_view balise)
{
    std::vector<std::pair<std::string_view, std::string_view>> r;
    const std::string ouvre = "<" + std::string(balise);
    const std::string ferme = "</" + std::string(balise) + ">";
    std::size_t i = 0;
    for (;;) {
        auto p = texte.find(ouvre, i);
        if (p == std::string_view::npos)
            return r;
        auto apres = p + ouvre.size();
        if (apres >= texte.size() || std::string_view("\t\n\r /> ").find(texte[apres]) == std::string_view::npos) {
            i = apres;
            continue;
        }
        auto chevron = texte.find('>', apres);
        if (chevron == std::string_view::npos)
            return r;
        auto attributs = texte.substr(apres, chevron - apres);
        auto net = attributs;
        while (!net.empty() && (net.back() == ' ' || net.back() == '\t' || net.back() == '\n' || net.back() == '\r'))
            net.remove_suffix(1);
        if (net.ends_with('/')) {
            // An empty content still points into the text: callers locate contents by address.
            r.emplace_back(attributs, texte.substr(chevron + 1, 0));
            i = chevron + 1;
            continue;
        }
        auto fin = texte.find(ferme, chevron + 1);
        if (fin == std::string_view::npos)
            return r;
        r.emplace_back(attributs, texte.substr(chevron + 1, fin - chevron - 1));
        i = fin + ferme.size();
    }
}

std::string nfo_texte(std::string_view contenu)
{
    // Line breaks stay (a plot has paragraphs); other control characters and direction
    // controls, escaped or not, go.
    auto t = coquille::rogner(contenu);
    if (t.size() >= 12 && t.starts_with("<![CDATA[") && t.ends_with("]]>"))
        return std::string(coquille::rogner(coquille::texte_montrable(t.substr(9, t.size() - 12), std::string::npos, true)));
    return std::string(coquille::rogner(coquille::texte_montrable(nfo_desechapper(t), std::string::npos, true)));
}

std::optional<std::string> nfo_champ(std::string_view texte, std::string_view balise)
{
    for (auto [attributs, contenu] : nfo_elements(texte, balise)) {
        auto v = nfo_texte(contenu);
        if (!v.empty())
            return v;
    }
    return std::nullopt;
}

std::string nfo_desechapper(std::string_view texte) { return references_decoder(texte); }

std::string nfo_echapper(std::string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    for (char c : texte) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += c;
        }
    }
    return r;
}

std::optional<std::string> nfo_imdb(std::string_view texte)
{
    for (auto p = texte.find("tt"); p != std::string_view::npos; p = texte.find("tt", p + 2)) {
        std::size_t n = 0;
        while (n < 10 && p + 2 + n < texte.size() && texte[p + 2 + n] >= '0' && texte[p + 2 + n] <= '9')
            ++n;
        if (n >= 7)
            return "tt" + std::string(texte.substr(p + 2, n));
    }
    return std::nullopt;
}

NfoLu nfo_analyser(std::string_view brut)
{
    NfoLu r;
    const std::string texte = sans_commentaires(brut);
    for (auto nom : {"movie", "tvshow", "episodedetails"})
        if (racine_presente(texte, nom)) {
            r.balise_racine = nom;
            break;
        }
    if (r.balise_racine.empty()) {
        r.imdb = nfo_imdb(texte);
        return r;
    }

    // Actors first; their contents are then cut out, so that a "title" inside an actor is
    // never taken for the video's.
    std::string reduit;
    std::size_t copie = 0;
    for (auto [attributs, contenu] : nfo_elements(texte, "actor")) {
        if (auto nom = nfo_champ(contenu, "name"); nom && r.acteurs.size() < 30)
            r.acteurs.push_back({*nom, nfo_champ(contenu, "role").value_or("")});
        auto debut = static_cast<std::size_t>(contenu.data() - texte.data());
        reduit.append(texte, copie, debut - copie);
        copie = debut + contenu.size();
    }
    reduit.append(texte, copie);
    const std::string_view t = reduit;

    r.titre = nfo_champ(t, "title");
    r.titre_original = nfo_champ(t, "originaltitle");
    for (auto balise : {"year", "premiered", "aired"}) {
        auto v = nfo_champ(t, balise);
        if (!v)
            continue;
        if (auto a = annee_de(*v)) {
            if (*a >= 1880 && *a <= 2100)
                r.annee = *a;
            break;
        }
    }
    r.synopsis = nfo_champ(t, "plot");
    if (!r.synopsis)
        r.synopsis = nfo_champ(t, "outline");
    r.classification = nfo_champ(t, "mpaa");
    if (!r.classification)
        r.classification = nfo_champ(t, "certification");
    if (auto v = nfo_champ(t, "runtime")) {
        auto mots = caracteres::mots(*v);
        if (!mots.empty())
            if (auto m = nombre_strict<std::uint32_t>(mots.front()); m && *m != 0)
                r.duree_min = *m;
    }
    r.genres = liste(t, "genre", 6);
    r.realisateurs = liste(t, "director", 4);
    if (auto v = nfo_champ(t, "season"))
        r.saison = nombre_strict<std::uint16_t>(*v);
    if (auto v = nfo_champ(t, "episode"))
        r.episode = nombre_strict<std::uint16_t>(*v);
    for (auto [attributs, contenu] : nfo_elements(t, "uniqueid")) {
        auto type = type_attribut(attributs);
        if (!type)
            continue;
        if (*type == "imdb")
            r.imdb = nfo_texte(contenu);
        else if (*type == "tmdb")
            r.tmdb = nfo_texte(contenu);
        else if (*type == "wikidata")
            r.wikidata = nfo_texte(contenu);
    }
    if (!r.imdb || r.imdb->empty()) {
        if (auto v = nfo_champ(t, "imdbid"))
            r.imdb = v;
        else if (auto id = nfo_champ(t, "id"))
            r.imdb = nfo_imdb(*id);
    }
    if (r.wikidata && !wikidata_valide(*r.wikidata))
        r.wikidata.reset();
    une_ligne(r.titre);
    une_ligne(r.titre_original);
    une_ligne(r.classification);
    une_ligne(r.genres);
    une_ligne(r.realisateurs);
    for (auto& a : r.acteurs) {
        a.nom = une_ligne(a.nom);
        a.role = une_ligne(a.role);
    }
    std::erase_if(r.acteurs, [](const ActeurNfo& a) { return a.nom.empty(); });
    if (auto v = nfo_champ(t, "zizuze_famille"))
        r.famille = plateforme::minuscules_ascii(*v) == "true";
    return r;
}

std::optional<NfoLu> nfo_lire(std::span<const coquille::DossierVirtuel> dossiers, const DossierListe& dossier,
                              std::string_view base, std::string_view secours)
{
    const std::string voulu = caracteres::minuscules(base) + ".nfo";
    const std::string* trouve = nullptr;
    for (const auto& f : dossier.fichiers)
        if (caracteres::minuscules(f) == voulu) {
            trouve = &f;
            break;
        }
    if (!trouve)
        for (const auto& f : dossier.fichiers)
            if (caracteres::minuscules(f) == secours) {
                trouve = &f;
                break;
            }
    if (!trouve)
        return std::nullopt;
    auto chemin = coquille::chemin_virtuel_resoudre(dossiers, chemin_relatif_joindre(dossier.chemin, *trouve));
    if (!chemin)
        return std::nullopt;
    // A pipe or device named like a .nfo would block the catalogue build: regular files only.
    std::error_code ec;
    const auto etat = std::filesystem::status(*chemin, ec);
    if (!ec && !std::filesystem::is_regular_file(etat))
        return std::nullopt;
    auto taille = std::filesystem::file_size(*chemin, ec);
    if (!ec && taille > TAILLE_MAX)
        return std::nullopt;
    errno = 0;
    std::ifstream f(*chemin, std::ios::binary);
    std::string octets;
    if (f)
        octets.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (!f.is_open() || f.bad()) {
        journaliser(fmt::format("médiathèque : .nfo illisible : {}", std::strerror(errno ? errno : EIO)));
        return std::nullopt;
    }
    if (octets.size() > TAILLE_MAX)
        return std::nullopt;
    auto texte = coquille::texte_depuis_octets(octets);
    std::string_view vue = texte;
    while (vue.starts_with("\xEF\xBB\xBF"))
        vue.remove_prefix(3);
    return nfo_analyser(vue);
}

std::string nfo_ecrire(std::string_view titre, std::optional<std::uint16_t> annee,
                       const std::optional<std::string>& wikidata)
{
    std::string r = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<!-- Écrit par ZIZUZE (Corriger l'identification). Format .nfo de Kodi. -->\n"
                    "<movie>\n";
    r += fmt::format("  <title>{}</title>\n", nfo_echapper(titre));
    if (annee)
        r += fmt::format("  <year>{}</year>\n", *annee);
    if (wikidata)
        r += fmt::format("  <uniqueid type=\"wikidata\">{}</uniqueid>\n", nfo_echapper(*wikidata));
    r += "</movie>\n";
    return r;
}

bool nfo_porte_marque(const std::filesystem::path& chemin)
{
    // A link, a folder or a file we cannot read might be the user's.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(chemin, ec)))
        return false;
    std::ifstream f(chemin, std::ios::binary);
    if (!f)
        return false;
    std::string present(TAILLE_MAX + 1, '\0');
    f.read(present.data(), static_cast<std::streamsize>(present.size()));
    if (f.bad())
        return false;
    present.resize(static_cast<std::size_t>(f.gcount()));
    return present.find(NFO_MARQUE) != std::string::npos;
}

std::expected<bool, std::string> nfo_remplacer(const std::filesystem::path& chemin, std::string_view contenu)
{
    std::error_code ec;
    auto etat = std::filesystem::symlink_status(chemin, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return std::unexpected(fmt::format("état du .nfo impossible à lire : {}", ec.message()));
    // Only our own regular file is replaced.
    if (std::filesystem::exists(etat) && !nfo_porte_marque(chemin))
        return false;
    if (auto e = plateforme::remplacer_fichier(chemin, contenu); !e)
        return std::unexpected(std::strerror(e.error()));
    return true;
}

} // namespace zizuze::mediatheque
