#include "fichiers/gardes.hpp"

#include <cstdlib>
#include <sys/stat.h>

#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"

namespace zizuze::fichiers {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> canonique(const fs::path& p)
{
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    if (ec)
        return std::nullopt;
    return c;
}

std::optional<std::string> variable(const char* nom)
{
    const char* v = std::getenv(nom);
    if (!v || !*v)
        return std::nullopt;
    return std::string(v);
}

std::vector<std::string> composants(std::string_view texte)
{
    std::vector<std::string> r;
    fs::path p{std::string(texte)};
    for (const auto& c : p)
        r.push_back(c.string());
    return r;
}

bool egal_sans_casse(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// R lies in or under G, component by component. Case differences still count as inside:
// they only ever widen a refusal.
bool sous(std::string_view r, std::string_view g)
{
    auto cr = composants(r), cg = composants(g);
    if (cr.size() < cg.size())
        return false;
    for (std::size_t i = 0; i < cg.size(); ++i)
        if (cr[i] != cg[i] && !egal_sans_casse(cr[i], cg[i]))
            return false;
    return true;
}

bool meme_chemin(std::string_view a, std::string_view b)
{
    return a == b || composants(a) == composants(b);
}

} // namespace

std::string texte_de_chemin(const fs::path& chemin)
{
    return coquille::texte_de_nom(chemin.native());
}

std::string chemin_resolu(const fs::path& chemin)
{
    if (auto c = canonique(chemin))
        return texte_de_chemin(*c);
    std::vector<fs::path> noms;
    fs::path courant = chemin;
    while (true) {
        fs::path parent = courant.parent_path();
        if (parent.empty() || parent == courant)
            return texte_de_chemin(chemin);
        fs::path nom = courant.filename();
        if (!nom.empty() && nom != "." && nom != "..")
            noms.push_back(nom);
        if (auto c = canonique(parent)) {
            for (auto it = noms.rbegin(); it != noms.rend(); ++it)
                *c /= *it;
            return texte_de_chemin(*c);
        }
        courant = parent;
    }
}

std::vector<fs::path> dossiers_gardes()
{
    std::vector<fs::path> r;
    r.push_back(plateforme::dossier_temporaire_systeme());
    for (const char* nom : {"TEMP", "TMP"})
        if (auto v = variable(nom))
            r.emplace_back(*v);
    if (auto home = variable("HOME")) {
        r.push_back(fs::path(*home) / "Library/Containers/com.apple.mail/Data/Library/Mail Downloads");
        r.push_back(fs::path(*home) / "Library/Mail Downloads");
    }
    return r;
}

std::optional<std::string> dossier_garde_utilisable(const fs::path& dossier)
{
    auto c = canonique(dossier);
    if (!c)
        return std::nullopt;
    std::string t = texte_de_chemin(*c);
    if (!c->has_parent_path() || *c == c->root_path())
        return std::nullopt;
    if (composants(t).size() < 3)
        return std::nullopt;
    if (auto home = variable("HOME"))
        if (auto h = canonique(*home); h && meme_chemin(texte_de_chemin(*h), t))
            return std::nullopt;
    return t;
}

bool dans_dossier_garde(const fs::path& chemin)
{
    std::string r = chemin_resolu(chemin);
    for (const auto& g : dossiers_gardes())
        if (auto t = dossier_garde_utilisable(g); t && sous(r, *t))
            return true;
    return false;
}

EtatEcriture etat_ecriture(const fs::path& chemin)
{
    std::string r = chemin_resolu(chemin);
    for (const auto& g : dossiers_gardes())
        if (auto t = dossier_garde_utilisable(g); t && sous(r, *t) && !meme_chemin(r, *t))
            return EtatEcriture::garde;
    struct stat s {};
    if (::stat(chemin.c_str(), &s) != 0)
        return EtatEcriture::libre;
    if ((s.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EtatEcriture::lecture_seule;
    return EtatEcriture::libre;
}

} // namespace zizuze::fichiers
