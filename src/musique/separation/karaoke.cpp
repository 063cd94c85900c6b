#include "musique/separation/karaoke.hpp"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "musique/collections/fiches.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/fichiers/paroles.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique::separation {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

// Finishes and saves never interleave: the document and the audio always describe one karaoke.
std::mutex& verrou_karaoke()
{
    static std::mutex m;
    return m;
}

bool present(const fs::path& p)
{
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0;
}

std::string systeme(int e) { return coquille::texte_erreur_systeme(e); }

std::expected<void, std::string> ecrire(const fs::path& p, std::string_view contenu)
{
    if (auto w = plateforme::remplacer_fichier(p, contenu); !w)
        return std::unexpected(systeme(w.error()));
    return {};
}

bool blanc(std::string_view t)
{
    return t.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

json document(const std::string& id, const TitresKaraoke& t, std::uint64_t date, bool studio)
{
    return json{{"album", t.album}, {"artiste", t.artiste}, {"date", date},
                {"id", id},         {"studio", studio},     {"titre", t.titre}};
}

std::expected<json, std::string> entree(const fs::path& dossier, const json& doc)
{
    if (auto v = vue_karaoke(dossier, doc))
        return std::move(*v);
    return std::unexpected(std::string("karaoké non enregistré"));
}

// The earlier document of the track, or null.
json ancien_document(const fs::path& dossier, const std::string& id)
{
    std::ifstream f(dossier / (id + ".json"), std::ios::binary);
    if (!f)
        return nullptr;
    std::string t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto j = json::parse(t, nullptr, false);
    return j.is_discarded() ? json(nullptr) : j;
}

struct Demande {
    std::string id;
    std::optional<std::string> paroles;
};

// Window, id and lyrics checks shared by both commands.
std::expected<Demande, std::string> verifier(cadre::Appel& appel, cadre::Extraction& x)
{
    auto id = x.argument<std::string>("id");
    if (!id)
        return std::unexpected(id.error());
    auto paroles = x.optionnel<std::string>("paroles");
    if (!paroles)
        return std::unexpected(paroles.error());
    if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
        return std::unexpected(g.error());
    if (!id_morceau_valide(*id))
        return std::unexpected(std::string("identifiant refusé"));
    if (*paroles && ((*paroles)->size() > PAROLES_LRC_MAX || (*paroles)->find('\0') != std::string::npos))
        return std::unexpected(std::string("paroles refusées"));
    return Demande{*id, *paroles};
}

// The track's titles from the index; none when the index does not hold it.
std::expected<std::optional<TitresKaraoke>, std::string> titres_index(Musique& etat, const std::string& id)
{
    return avec_index(etat, [&](IndexMusique& index) -> std::optional<TitresKaraoke> {
        if (auto* m = index_morceau_par_id(index, id))
            return TitresKaraoke{m->titre, m->artiste, m->album};
        return std::nullopt;
    });
}

} // namespace

std::expected<json, std::string> finir_karaoke(const fs::path& dossier, const std::string& id,
                                               const std::optional<std::string>& paroles, const json& ancien,
                                               const TitresKaraoke& titres, bool studio)
{
    std::lock_guard l(verrou_karaoke());
    const char* pistes[] = {"acc", "voix"};
    auto pret = [&](const char* p) { return dossier / fmt::format("{}.{}.pret", id, p); };
    auto publie = [&](const char* p) { return dossier / fmt::format("{}.{}.webm", id, p); };
    // Stems move in the order acc, voix: after an interruption only the accompaniment can be
    // published with the voice still prepared, or both published. A published voice beside a
    // prepared accompaniment is an older karaoke, not this one.
    bool acc_pret = present(pret("acc"));
    if (!acc_pret && !present(publie("acc")))
        return std::unexpected(std::string("piste « acc » manquante"));
    if (!present(pret("voix")) && (acc_pret || !present(publie("voix"))))
        return std::unexpected(std::string("piste « voix » manquante"));
    for (const char* p : pistes)
        if (present(pret(p)) && ::rename(pret(p).c_str(), publie(p).c_str()) != 0)
            return std::unexpected(systeme(errno));
    if (fs::path wav = dossier / (id + ".wav"); ::unlink(wav.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(fmt::format("ancien karaoké non retiré : {}", systeme(errno)));
    if (paroles && !blanc(*paroles))
        if (auto w = ecrire(dossier / (id + ".lrc"), *paroles); !w)
            return std::unexpected(w.error());
    std::uint64_t date = coquille::maintenant_ms();
    if (ancien.is_object()) {
        auto d = ancien.find("date");
        if (d != ancien.end() && d->is_number_unsigned())
            date = d->get<std::uint64_t>();
        else if (d != ancien.end() && d->is_number_integer() && d->get<std::int64_t>() >= 0)
            date = static_cast<std::uint64_t>(d->get<std::int64_t>());
    }
    auto doc = document(id, titres, date, studio);
    if (auto w = ecrire(dossier / (id + ".json"), doc.dump()); !w)
        return std::unexpected(w.error());
    return entree(dossier, doc);
}

std::expected<json, std::string> enregistrer_karaoke(const fs::path& dossier, const std::string& id,
                                                     const fs::path& source, const std::optional<std::string>& paroles,
                                                     const TitresKaraoke& titres, bool studio)
{
    std::lock_guard l(verrou_karaoke());
    if (auto c = creer_dossiers(dossier); !c)
        return std::unexpected(c.error());
    const fs::path partiel = dossier / (id + ".part"), wav = dossier / (id + ".wav");
    std::error_code ec;
    fs::copy_file(source, partiel, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return std::unexpected(fmt::format("copie du karaoké : {}", coquille::texte_erreur(ec)));
    if (::rename(partiel.c_str(), wav.c_str()) != 0)
        return std::unexpected(systeme(errno));
    const fs::path lrc = dossier / (id + ".lrc");
    if (paroles && !blanc(*paroles)) {
        if (auto w = ecrire(lrc, *paroles); !w)
            return std::unexpected(w.error());
    } else if (::unlink(lrc.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(systeme(errno));
    }
    auto doc = document(id, titres, coquille::maintenant_ms(), studio);
    if (auto w = ecrire(dossier / (id + ".json"), doc.dump()); !w)
        return std::unexpected(w.error());
    return entree(dossier, doc);
}

void musique_karaoke_finir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto d = verifier(appel, x);
        if (!d)
            return std::unexpected(d.error());
        auto dossier = dossier_karaoke();
        if (!dossier)
            return std::unexpected(dossier.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        json ancien = ancien_document(*dossier, d->id);
        auto titres = titres_index(**etat, d->id);
        if (!titres)
            return std::unexpected(titres.error());
        TitresKaraoke t;
        if (*titres)
            t = **titres;
        else if (ancien.is_object())
            t = {champ_texte_fiche(ancien, "titre"), champ_texte_fiche(ancien, "artiste"),
                 champ_texte_fiche(ancien, "album")};
        else
            return std::unexpected(std::string("morceau inconnu"));
        bool studio = false;
        if (ancien.is_object() && ancien.contains("studio") && ancien["studio"].is_boolean() && ancien["studio"].get<bool>())
            studio = true;
        else
            studio = present(musique_chemin_studio(**etat, d->id).value_or(fs::path()));
        auto r = cadre::attendre_bloquant(appel.appli, [dossier = *dossier, d = *d, ancien, t, studio]() {
            return finir_karaoke(dossier, d.id, d.paroles, ancien, t, studio);
        });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void musique_karaoke_enregistrer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto d = verifier(appel, x);
        if (!d)
            return std::unexpected(d.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto titres = titres_index(**etat, d->id);
        if (!titres)
            return std::unexpected(titres.error());
        if (!*titres)
            return std::unexpected(std::string("morceau inconnu"));
        auto studio = musique_chemin_studio(**etat, d->id);
        if (studio && !present(*studio))
            studio.reset();
        std::optional<fs::path> source = studio;
        if (!source)
            if (auto sep = musique_fichier_separation(**etat, d->id); sep && present(*sep))
                source = sep;
        if (!source)
            return std::unexpected(std::string("pas encore de karaoké préparé pour ce titre"));
        auto dossier = dossier_karaoke();
        if (!dossier)
            return std::unexpected(dossier.error());
        auto r = cadre::attendre_bloquant(
            appel.appli, [dossier = *dossier, d = *d, src = *source, t = **titres, s = studio.has_value()]() {
                return enregistrer_karaoke(dossier, d.id, src, d.paroles, t, s);
            });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

} // namespace zizuze::musique::separation
