#include "hors_ligne/recents.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "coquille/dossiers_appli.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::hors_ligne {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<RecentDisque> element(const json& e)
{
    if (e.is_array()) {
        if (e.size() != 2 || !e[0].is_string() || !e[1].is_number_unsigned())
            return std::nullopt;
        return RecentDisque{e[0].get<std::string>(), e[1].get<std::uint64_t>()};
    }
    if (!e.is_object())
        return std::nullopt;
    auto c = e.find("chemin");
    auto d = e.find("date");
    if (c == e.end() || d == e.end() || !c->is_string() || !d->is_number_unsigned())
        return std::nullopt;
    return RecentDisque{c->get<std::string>(), d->get<std::uint64_t>()};
}

// Relative form of `dossier` under `maison`, component by component; none outside it.
std::optional<fs::path> sous_maison(const fs::path& dossier, const fs::path& maison)
{
    auto d = dossier.lexically_normal();
    auto m = maison.lexically_normal();
    auto id = d.begin();
    for (auto im = m.begin(); im != m.end(); ++im, ++id) {
        if (im->empty())
            continue;
        if (id == d.end() || *id != *im)
            return std::nullopt;
    }
    fs::path reste;
    for (; id != d.end(); ++id)
        if (!id->empty())
            reste /= *id;
    return reste;
}

std::string dossier_montre(const fs::path& chemin, const std::optional<fs::path>& maison)
{
    fs::path parent = chemin.parent_path();
    if (parent.empty())
        return "";
    if (maison && !maison->empty()) {
        if (auto reste = sous_maison(parent, *maison)) {
            if (reste->empty())
                return "~";
            return "~/" + coquille::texte_de_nom(reste->native());
        }
    }
    return coquille::texte_de_nom(parent.native());
}

} // namespace

std::optional<fs::path> chemin_recents_documents()
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::nullopt;
    return *d / "recents-documents.json";
}

std::vector<RecentDisque> lire_recents_texte(std::string_view texte)
{
    // A repeated key makes the whole file unreadable, as any other fault does.
    std::vector<std::set<std::string>> cles;
    bool doublon = false;
    auto controle = [&](int, json::parse_event_t ev, json& valeur) {
        if (ev == json::parse_event_t::object_start)
            cles.emplace_back();
        else if (ev == json::parse_event_t::object_end && !cles.empty())
            cles.pop_back();
        else if (ev == json::parse_event_t::key && !cles.empty() && !cles.back().insert(valeur.get<std::string>()).second)
            doublon = true;
        return true;
    };
    json racine;
    try {
        racine = json::parse(texte.begin(), texte.end(), controle);
    } catch (const json::exception&) {
        return {};
    }
    if (doublon || !racine.is_array())
        return {};
    std::vector<RecentDisque> r;
    for (const auto& e : racine) {
        auto x = element(e);
        if (!x)
            return {};
        r.push_back(std::move(*x));
    }
    return r;
}

std::vector<RecentDisque> hors_ligne_lire_recents()
{
    auto chemin = chemin_recents_documents();
    if (!chemin)
        return {};
    std::ifstream f(*chemin, std::ios::binary);
    if (!f)
        return {};
    std::string texte{std::istreambuf_iterator<char>(f), {}};
    if (f.bad())
        return {};
    return lire_recents_texte(texte);
}

std::string ecrire_recents_texte(const std::vector<RecentDisque>& liste)
{
    std::string s = "[";
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (i)
            s += ',';
        s += "{\"chemin\":";
        s += json(liste[i].chemin).dump(-1, ' ', false, json::error_handler_t::replace);
        s += fmt::format(",\"date\":{}}}", liste[i].date);
    }
    s += ']';
    return s;
}

void retenir_recent(HorsLigne& etat, const fs::path& chemin)
{
    if (!coquille::extension_bureautique(chemin))
        return;
    auto fichier = chemin_recents_documents();
    if (!fichier)
        return;
    auto garde = etat.verrou_recents.verrouiller();
    if (garde.empoisonne())
        return;
    auto liste = hors_ligne_lire_recents();
    const std::uint64_t date = coquille::maintenant_ms();
    std::erase_if(liste, [&](const RecentDisque& r) { return coquille::meme_fichier(coquille::nom_de_texte(r.chemin), chemin); });
    liste.insert(liste.begin(), RecentDisque{coquille::texte_de_nom(chemin.native()), date});
    if (liste.size() > RECENTS_MAX)
        liste.resize(RECENTS_MAX);
    // The write reports a folder that could not be made.
    (void)plateforme::creer_dossiers_prives(fichier->parent_path());
    // Replaced whole by a rename; a reader sees the old list or the new one.
    if (auto r = plateforme::remplacer_fichier(*fichier, ecrire_recents_texte(liste)); !r)
        fmt::print(stderr, "hors ligne : récents non retenus : {}\n", std::strerror(r.error()));
}

void hors_ligne_retenir_recent(const cadre::Application& appli, const fs::path& chemin)
{
    if (auto etat = appli.etat<HorsLigne>())
        retenir_recent(*etat, chemin);
}

std::string empreinte_sha256_courte(std::string_view texte)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(texte.data(), texte.size(), d, &n, EVP_sha256(), nullptr) != 1 || n < 12)
        return std::string(24, '0');
    std::string r;
    for (int i = 0; i < 12; ++i)
        r += fmt::format("{:02x}", d[i]);
    return r;
}

std::string vue_recents(const std::vector<RecentDisque>& liste, const std::optional<fs::path>& maison)
{
    auto texte = [](const std::string& t) { return json(t).dump(-1, ' ', false, json::error_handler_t::replace); };
    std::string r = "[";
    std::size_t vus = 0;
    for (const auto& e : liste) {
        if (vus >= RECENTS_VUS_MAX)
            break;
        fs::path p(coquille::nom_de_texte(e.chemin));
        std::error_code ec;
        if (!fs::is_regular_file(p, ec) || !p.has_filename())
            continue;
        auto ext = coquille::extension_bureautique(p);
        if (!ext)
            continue;
        // The page reads the keys in this order.
        r += fmt::format("{}{{\"id\":{},\"nom\":{},\"dossier\":{},\"date\":{},\"ext\":{}}}", vus ? "," : "",
                         texte(empreinte_sha256_courte(e.chemin)),
                         texte(coquille::texte_de_nom(p.filename().native())), texte(dossier_montre(p, maison)),
                         e.date, texte(*ext));
        ++vus;
    }
    return r + "]";
}

std::string vue_recents()
{
    std::optional<fs::path> maison;
    if (const char* h = std::getenv("HOME"); h && *h == '/')
        maison = fs::path(h);
    return vue_recents(hors_ligne_lire_recents(), maison);
}

} // namespace zizuze::hors_ligne
