#include "ecrans/reglages.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/dossiers_appli.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/certificat.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/fichier_prive.hpp"
#include "ecrans/http/texte_unicode.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::ecrans {

using nlohmann::json;

namespace {

// Components compared one by one: "a/b" and "a//b/" are the same folder.
bool meme_chemin(const std::filesystem::path& a, const std::filesystem::path& b)
{
    auto composants = [](const std::filesystem::path& p) {
        std::vector<std::string> c;
        for (const auto& x : p)
            if (!x.empty() && x != "/" )
                c.push_back(x.string());
        return c;
    };
    return a.is_absolute() == b.is_absolute() && composants(a) == composants(b);
}

} // namespace

bool installation_valide(std::string_view t)
{
    return t.size() >= 8 && t.size() <= 64 && std::all_of(t.begin(), t.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

std::optional<std::filesystem::path> dossier_donnees_ecrans()
{
    return coquille::dossier_donnees_cadre();
}

std::optional<std::filesystem::path> chemin_reglages_ecrans()
{
    auto dossier = dossier_donnees_ecrans();
    if (!dossier)
        return std::nullopt;
    return *dossier / "ecrans.json";
}

std::string nom_affiche_dossier(std::string_view texte)
{
    const auto repare = utf8_repare(texte);
    // Work on code points: separators and control characters become spaces.
    std::u32string p;
    {
        std::size_t i = 0;
        while (i < repare.size()) {
            const auto c = static_cast<unsigned char>(repare[i]);
            std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t k = 1; k < n && i + k < repare.size(); ++k)
                v = (v << 6) | (static_cast<unsigned char>(repare[i + k]) & 0x3F);
            i += n;
            if (v == '/' || v == '\\' || v < 0x20 || (v >= 0x7F && v <= 0x9F))
                v = ' ';
            p.push_back(v);
        }
    }
    const auto blanc = [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
               c == 0x3000;
    };
    const auto rogner_si = [&](auto pred) {
        while (!p.empty() && pred(p.back()))
            p.pop_back();
        std::size_t i = 0;
        while (i < p.size() && pred(p[i]))
            ++i;
        p.erase(0, i);
    };
    rogner_si(blanc);
    rogner_si([](char32_t c) { return c == '.'; });
    rogner_si(blanc);
    if (p.size() > 80)
        p.resize(80);
    if (p.empty())
        return "Dossier";
    std::string s;
    for (char32_t c : p) {
        coquille::ajouter_utf8(s, c);
    }
    return s;
}

bool ecrans_absent_de_liste(const std::vector<std::string>& noms, std::string_view nom)
{
    const auto bas = minuscules(nom);
    return std::none_of(noms.begin(), noms.end(), [&](const std::string& n) { return minuscules(n) == bas; });
}

std::string nom_unique_dossier(std::string_view voulu, const std::vector<std::string>& pris)
{
    const auto nom = nom_affiche_dossier(voulu);
    if (ecrans_absent_de_liste(pris, nom))
        return nom;
    for (std::uint64_t n = 2;; ++n) {
        auto candidat = fmt::format("{} ({})", nom, n);
        if (ecrans_absent_de_liste(pris, candidat))
            return candidat;
    }
}

std::filesystem::path chemin_canonique_ou_tel(const std::filesystem::path& chemin)
{
    std::error_code ec;
    auto c = std::filesystem::canonical(chemin, ec);
    return ec ? chemin : c;
}

std::optional<std::array<std::uint8_t, 32>> cle_stockee(std::string_view texte)
{
    if (texte.size() > 64)
        return std::nullopt;
    auto o = coquille::base64_decoder(texte);
    if (!o || o->size() != 32)
        return std::nullopt;
    std::array<std::uint8_t, 32> cle{};
    std::copy(o->begin(), o->end(), cle.begin());
    return cle;
}

std::expected<std::string, std::string> jeton_base64url(std::size_t octets)
{
    std::vector<std::uint8_t> tampon(octets);
    std::size_t fait = 0;
    while (fait < octets) {
        const auto n = ::getrandom(tampon.data() + fait, std::min<std::size_t>(256, octets - fait), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(fmt::format("générateur aléatoire du système : {}", texte_erreur_systeme(errno)));
        }
        fait += static_cast<std::size_t>(n);
    }
    return coquille::base64url_sans_bourrage(tampon);
}

std::expected<void, std::string> nouveaux_jetons_ecrans(DonneesEcrans& d)
{
    auto lecture = jeton_base64url(32);
    if (!lecture)
        return std::unexpected(lecture.error());
    d.reglages.jetonLecture = std::move(*lecture);
    auto depot = jeton_base64url(32);
    if (!depot)
        return std::unexpected(depot.error());
    d.reglages.jetonDepot = std::move(*depot);
    return {};
}

std::expected<void, std::string> completer_cles_ecrans(DonneesEcrans& d)
{
    if (d.reglages.jetonLecture.empty() || d.reglages.jetonDepot.empty())
        if (auto r = nouveaux_jetons_ecrans(d); !r)
            return r;
    if (!installation_valide(d.reglages.installation)) {
        auto i = jeton_base64url(16);
        if (!i)
            return std::unexpected(i.error());
        d.reglages.installation = std::move(*i);
    }
    if (!cle_stockee(d.reglages.cleMusique)) {
        auto c = jeton_base64url(32);
        if (!c)
            return std::unexpected(c.error());
        d.reglages.cleMusique = std::move(*c);
    }
    return {};
}

std::expected<std::array<std::uint8_t, 32>, std::string> cle_musique(DonneesEcrans& d)
{
    if (auto c = cle_stockee(d.reglages.cleMusique))
        return *c;
    auto nouvelle = jeton_base64url(32);
    if (!nouvelle)
        return std::unexpected(nouvelle.error());
    d.reglages.cleMusique = std::move(*nouvelle);
    if (auto r = enregistrer_reglages_ecrans(d); !r)
        return std::unexpected(r.error());
    if (auto c = cle_stockee(d.reglages.cleMusique))
        return *c;
    return std::unexpected(std::string("clé de la musique invalide"));
}

std::string reglages_en_json(const ReglagesEcrans& r)
{
    json dossiers = json::array();
    for (const auto& d : r.dossiers)
        dossiers.push_back(json{{"chemin", utf8_repare(d.chemin.native())},
                                {"herite", d.herite},
                                {"nom", d.nom},
                                {"recoit", d.recoit}});
    json chemin = nullptr;
    if (!r.dossiers.empty()) {
        auto it = std::find_if(r.dossiers.begin(), r.dossiers.end(), [](const auto& d) { return d.recoit; });
        chemin = utf8_repare((it != r.dossiers.end() ? *it : r.dossiers.front()).chemin.native());
    }
    json v{{"actif", r.actif},         {"chemin", chemin},         {"cleBillets", r.cleBillets},
           {"cleMusique", r.cleMusique}, {"depot", r.depot},       {"dossiers", dossiers},
           {"installation", r.installation}, {"jetonDepot", r.jetonDepot}, {"jetonLecture", r.jetonLecture},
           {"musique", r.musique},     {"musiqueEveil", r.musiqueEveil}, {"port", r.port}};
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

ReglagesEcrans reglages_depuis_json(const void* brut)
{
    const auto& v = *static_cast<const json*>(brut);
    ReglagesEcrans r;
    const auto booleen = [&](const char* cle, bool defaut) {
        auto it = v.find(cle);
        return it != v.end() && it->is_boolean() ? it->get<bool>() : defaut;
    };
    const auto texte = [&](const char* cle) {
        auto it = v.find(cle);
        return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    r.actif = booleen("actif", false);
    r.depot = booleen("depot", true);
    r.musique = booleen("musique", false);
    r.musiqueEveil = booleen("musiqueEveil", true);
    r.jetonLecture = texte("jetonLecture");
    r.jetonDepot = texte("jetonDepot");
    r.cleBillets = cle_stockee(texte("cleBillets")) ? texte("cleBillets") : std::string();
    r.cleMusique = cle_stockee(texte("cleMusique")) ? texte("cleMusique") : std::string();
    r.installation = installation_valide(texte("installation")) ? texte("installation") : std::string();
    if (auto it = v.find("port"); it != v.end() && it->is_number_integer()) {
        const bool positif = it->is_number_unsigned() || it->get<std::int64_t>() >= 0;
        if (positif) {
            const auto p = it->get<std::uint64_t>();
            if (p >= PORT_PREMIER && p <= PORT_DERNIER)
                r.port = static_cast<std::uint16_t>(p);
        }
    }

    if (auto it = v.find("dossiers"); it != v.end() && it->is_array()) {
        std::size_t vus = 0;
        std::vector<std::string> noms;
        for (const auto& e : *it) {
            if (vus++ >= DOSSIERS_MAX)
                break;
            if (!e.is_object())
                continue;
            auto c = e.find("chemin");
            if (c == e.end() || !c->is_string() || c->get_ref<const std::string&>().empty())
                continue;
            std::filesystem::path chemin = c->get<std::string>();
            if (std::any_of(r.dossiers.begin(), r.dossiers.end(),
                            [&](const DossierEcrans& d) { return meme_chemin(d.chemin, chemin); }))
                continue;
            std::string voulu;
            if (auto n = e.find("nom"); n != e.end() && n->is_string())
                voulu = n->get<std::string>();
            else
                voulu = coquille::nom_du_chemin(chemin);
            DossierEcrans d;
            d.nom = nom_unique_dossier(voulu, noms);
            d.chemin = std::move(chemin);
            auto rc = e.find("recoit");
            d.recoit = rc != e.end() && rc->is_boolean() && rc->get<bool>();
            auto h = e.find("herite");
            d.herite = h != e.end() && h->is_boolean() && h->get<bool>();
            noms.push_back(d.nom);
            r.dossiers.push_back(std::move(d));
        }
    } else if (auto c = v.find("chemin"); c != v.end() && c->is_string() && !c->get_ref<const std::string&>().empty()) {
        DossierEcrans d;
        d.chemin = c->get<std::string>();
        d.nom = nom_affiche_dossier(coquille::nom_du_chemin(d.chemin));
        d.recoit = true;
        d.herite = true;
        r.dossiers.push_back(std::move(d));
    }
    if (!r.dossiers.empty()) {
        auto premier = std::find_if(r.dossiers.begin(), r.dossiers.end(), [](const auto& d) { return d.recoit; });
        if (premier == r.dossiers.end())
            premier = r.dossiers.begin();
        for (auto it = r.dossiers.begin(); it != r.dossiers.end(); ++it)
            it->recoit = it == premier;
    }
    return r;
}

void charger_reglages_ecrans(DonneesEcrans& d)
{
    if (d.charge)
        return;
    d.charge = true;
    const auto chemin = chemin_reglages_ecrans();
    if (!chemin) {
        fmt::print(stderr, "écrans : dossier de données introuvable\n");
        return;
    }
    auto contenu = lire_fichier_entier(*chemin);
    if (!contenu) {
        // The file's own content is kept aside so that a later save never wipes the user's
        // folders and tokens.
        if (contenu.error().code != ENOENT)
            (void)plateforme::mettre_de_cote(*chemin, "écrans", contenu.error().message);
    } else {
        json v;
        if (auto cause = plateforme::objet_json_abime(*contenu, v)) {
            d.reglages = ReglagesEcrans{};
            (void)plateforme::mettre_de_cote(*chemin, "écrans", *cause);
        } else {
            d.reglages = reglages_depuis_json(&v);
        }
    }
    if (d.cle_billets) {
        if (auto cle = cle_stockee(d.reglages.cleBillets))
            d.cle_billets->ecrire(CleBillets{*cle, 0});
        else
            d.cle_billets->ecrire(std::nullopt);
    }
    for (auto* e : extensions_ecrans())
        e->reglages_lus(d.reglages);
    charger_certificat(*chemin, d);
}

std::expected<void, std::string> enregistrer_reglages_ecrans(const DonneesEcrans& d)
{
    const auto chemin = chemin_reglages_ecrans();
    if (!chemin)
        return std::unexpected(std::string("dossier de données introuvable"));
    return ecrire_fichier_prive(*chemin, reglages_en_json(d.reglages));
}

} // namespace zizuze::ecrans
