#include "musique/schema/schema_musique.hpp"

#include <cstdio>
#include <sys/stat.h>

#include <fmt/format.h>

#include "cadre/url.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/site.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/schema/fichier_lisible.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

using coquille::ReponseLocale;

void remplacer_tout(std::string& t, std::string_view de, std::string_view par)
{
    // GCC 12 at -O2 takes std::string::replace's shifting of the tail, with these constant
    // arguments, for a write past the string (false -Wstringop-overflow / -Wrestrict, GCC bug
    // 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
    for (std::size_t p = 0; (p = t.find(de, p)) != std::string::npos; p += par.size())
        t.replace(p, de.size(), par);
#pragma GCC diagnostic pop
}

// The path of the address: after the authority when there is one.
std::string chemin_uri(const std::string& uri)
{
    if (auto a = cadre::analyser_url(uri))
        return a->chemin.empty() ? std::string("/") : a->chemin;
    return "/";
}

ReponseLocale servir_pochette(std::string_view id, const std::string& origine)
{
    auto dossier = dossier_pochettes();
    if (!dossier)
        return coquille::reponse_locale(404);
    auto p = fichier_pochette(*dossier, id);
    if (!p)
        return coquille::reponse_locale(404);
    struct stat st{};
    std::string erreur;
    std::vector<std::uint8_t> octets;
    if (::stat(p->chemin.c_str(), &st) != 0) {
        erreur = coquille::texte_erreur_systeme(errno);
    } else if (static_cast<std::uint64_t>(st.st_size) > POCHETTE_MAX) {
        // Only our own covers live here; anything bigger was not put there by us.
        erreur = fmt::format("taille refusée : {} octets", st.st_size);
    } else {
        octets.resize(static_cast<std::size_t>(st.st_size));
        auto n = coquille::lire_a_position(p->chemin, 0, octets);
        if (!n)
            erreur = n.error();
        else
            octets.resize(*n);
    }
    if (!erreur.empty()) {
        std::fprintf(stderr, "musique : pochette illisible : %s\n", erreur.c_str());
        return coquille::reponse_locale(500);
    }
    return ReponseLocale{200,
                         {{"Content-Type", p->type_mime},
                          {"Cache-Control", "max-age=86400"},
                          {"Access-Control-Allow-Origin", origine}},
                         std::move(octets)};
}

} // namespace

coquille::ReponseLocale repondre_schema_musique(Musique& etat, const cadre::RequeteHttp& requete, std::string_view fenetre)
{
    const std::string origine = coquille::origine_du_site();
    if (fenetre != "musique" && fenetre != "musique-mini")
        return coquille::reponse_locale(403);
    if (requete.methode == "OPTIONS")
        return ReponseLocale{204, {{"Access-Control-Allow-Origin", origine}, {"Access-Control-Allow-Headers", "Range"}}, {}};

    std::string chemin = chemin_uri(requete.uri);
    remplacer_tout(chemin, "%2F", "/");
    remplacer_tout(chemin, "%2f", "/");
    std::string_view reste = chemin;
    while (!reste.empty() && reste.front() == '/')
        reste.remove_prefix(1);
    auto barre = reste.find('/');
    if (barre == std::string_view::npos)
        return coquille::reponse_locale(404);
    std::string_view sorte = reste.substr(0, barre);
    std::string_view suite = reste.substr(barre + 1);
    std::string_view id = suite.substr(0, suite.find_first_of(".?#"));
    if (sorte.size() != 1 || !id_morceau_valide(id))
        return coquille::reponse_locale(404);

    if (sorte == "p")
        return servir_pochette(id, origine);
    if (sorte != "e" && sorte != "k" && sorte != "v" && sorte != "t")
        return coquille::reponse_locale(404);
    if (fenetre != "musique")
        return coquille::reponse_locale(403);

    std::optional<FichierAudio> fichier;
    if (sorte == "t") {
        auto f = fichier_lisible_morceau(etat, id);
        if (!f) {
            std::fprintf(stderr, "musique : %s\n", f.error().c_str());
            return coquille::reponse_locale(404);
        }
        fichier = std::move(*f);
    } else if (sorte == "e") {
        fichier = fichier_enregistrement(id);
    } else if (sorte == "k") {
        std::optional<FichierAudio> k;
        if (auto f = fichier_karaoke(id))
            k = FichierAudio{f->chemin, f->type_mime};
        fichier = musique_wav_ou_defaut(std::move(k), etat, id);
    } else if (auto voix = fichier_karaoke_voix(id)) {
        fichier = FichierAudio{*voix, "audio/webm"};
    }
    if (!fichier)
        return coquille::reponse_locale(404);

    struct stat st{};
    if (::stat(fichier->chemin.c_str(), &st) != 0) {
        std::fprintf(stderr, "musique : %s\n", coquille::texte_erreur_systeme(errno).c_str());
        return coquille::reponse_locale(404);
    }
    const auto taille = static_cast<std::uint64_t>(st.st_size);
    std::optional<std::string_view> plage_demandee = cadre::entete_requete(requete, "range");
    if (plage_demandee && !cadre::entete_lisible(*plage_demandee))
        plage_demandee.reset();
    auto plage = coquille::lire_plage_octets(plage_demandee, taille);
    if (!plage)
        return ReponseLocale{416,
                             {{"Content-Range", fmt::format("bytes */{}", taille)},
                              {"Access-Control-Allow-Origin", origine}},
                             {}};
    std::uint64_t fin = plage->fin - plage->debut > PLAGE_AUDIO_MAX ? plage->debut + PLAGE_AUDIO_MAX : plage->fin;
    auto octets = coquille::lire_tranche(fichier->chemin, plage->debut, fin);
    if (!octets) {
        std::fprintf(stderr, "musique : plage %llu-%llu illisible : %s\n", static_cast<unsigned long long>(plage->debut),
                     static_cast<unsigned long long>(fin), octets.error().c_str());
        return coquille::reponse_locale(500);
    }
    return ReponseLocale{206,
                         {{"Content-Type", fichier->type_mime},
                          {"Accept-Ranges", "bytes"},
                          {"Content-Range", fmt::format("bytes {}-{}/{}", plage->debut, fin - 1, taille)},
                          {"Content-Length", std::to_string(fin - plage->debut)},
                          {"Cache-Control", "no-store"},
                          {"Access-Control-Allow-Origin", origine},
                          {"Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges"}},
                         std::move(*octets)};
}

void servir_schema_musique(cadre::ContexteSchema contexte, cadre::RequeteHttp requete, cadre::RepondeurSchema rep)
{
    auto etat = contexte.appli.etat<Musique>();
    if (!etat) {
        rep.repondre(coquille::reponse_locale(500));
        return;
    }
    try {
        rep.repondre(repondre_schema_musique(*etat, requete, contexte.webview));
    } catch (const std::exception& e) {
        // Out of memory for a conversion and the like: the page still gets its answer.
        std::fprintf(stderr, "musique : %s\n", e.what());
        rep.repondre(coquille::reponse_locale(500));
    }
}

} // namespace zizuze::musique
