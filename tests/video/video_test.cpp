// Video windows on the headless backend, through the command dispatcher with real labels:
// the file check by its first bytes (TS at 188/189), windows opened once per file, ranges at
// the 16 MiB edge, the description of the file, the subtitle files beside it (Windows-1252
// decoded) and the media-library identifiers only for a video the LAN server shares.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "coquille/texte.hpp"
#include "ecrans/ecrans.hpp"
#include "hors_ligne/etat.hpp"
#include "lecteur/etat.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "video/branchement_lecteur.hpp"
#include "video/etat.hpp"
#include "video/fenetres_video.hpp"
#include "video/fichiers_video.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Octets = std::vector<std::uint8_t>;
using Sorte = cadre::ReponseIpc::Sorte;

namespace {

const std::string MP4 = std::string("\0\0\0\x18" "ftypisom", 12);

void ecrire(const fs::path& p, std::string_view contenu)
{
    fs::create_directories(p.parent_path());
    test::ecrire_fichier(p, contenu);
}

// The last reachability probe of the site, as if it had just answered.
void sonde_recente(const cadre::Application& appli, bool joignable)
{
    *appli.etat<hors_ligne::HorsLigne>()->derniere_sonde.verrouiller() =
        hors_ligne::Sonde{std::chrono::steady_clock::now(), joignable};
}

test::ReglagesEssai reglages()
{
    appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<video::FichiersVideo>().gerer<lecteur::Lecteur>().gerer<ecrans::Ecrans>().gerer<hors_ligne::HorsLigne>();
        video::brancher_lecteur();
        mediatheque::installer_contexte_ecrans();
    };
    return r;
}

struct Essai {
    test::AppliEssai e{reglages()};
    fs::path dossier = e.env().home() / "Videos";

    Essai() { e.env().definir("BRENZA_URL", std::string(test::SITE_ESSAI)); }

    cadre::ReponseIpc appeler(const std::string& label, const std::string& commande, json corps = json::object())
    {
        cadre::RequeteIpc r;
        r.commande = commande;
        r.fenetre = label;
        r.webview = label;
        r.origine = test::AppliEssai::site("/video");
        r.corps = std::move(corps);
        return e.moteur().invoquer(std::move(r)).get();
    }
    std::string erreur(const std::string& label, const std::string& commande, json corps = json::object())
    {
        auto r = appeler(label, commande, std::move(corps));
        return r.sorte == Sorte::erreur ? r.erreur : "(pas d'erreur)";
    }
    std::string ouvrir(const fs::path& p)
    {
        auto l = video::video_ouvrir_pour_fichier(e.appli(), p, "");
        EXPECT_TRUE(l) << (l ? "" : l.error());
        return l.value_or("");
    }
};

} // namespace

TEST(VideoFichiers, ExtensionsSignaturesEtTailles)
{
    test::DossierTemporaire d;
    std::string ts188 = "G" + std::string(187, 'x');
    std::string ts189 = ts188 + "G";
    std::string ts197 = "xxxxG" + std::string(191, 'y') + "G";
    struct Cas {
        std::string nom;
        std::string contenu;
        std::string attendu; // empty: accepted
    } cas[] = {
        {"a.MKV", "\x1A\x45\xDF\xA3....", ""},
        {"a.mp3", "ID3", "format non pris en charge"},
        {"vide.mp4", "", "taille refusée : 0 octets"},
        {"flv.mp4", "FLV\x01\x05\0\0", ""},
        {"court.mp4", "ab", "le contenu n'est pas une vidéo (mp4)"},
        {"a188.ts", ts188, "le contenu n'est pas une vidéo (ts)"},
        {"a189.ts", ts189, ""},
        {"m2.m2ts", ts197, ""},
        {"x.avi", std::string("RIFF\x10\0\0\0AVIX", 12), ""},
        {"q.MOV", MP4, ""},
        {"t.webm", "texte ordinaire", "le contenu n'est pas une vidéo (webm)"},
    };
    for (const auto& c : cas) {
        ecrire(d / c.nom, c.contenu);
        auto v = video::video_verifier_fichier(d / c.nom);
        EXPECT_EQ(v ? std::string() : v.error(), c.attendu) << c.nom;
    }
    fs::create_directories(d / "dossier.mov");
    EXPECT_TRUE(video::video_verifier_fichier(d / "dossier.mov").error().starts_with("taille refusée : "));
    EXPECT_EQ(video::video_verifier_fichier(d / "absent.mp4").error().empty(), false);
    EXPECT_EQ(video::video_type_mime("mkv"), "video/x-matroska");
    EXPECT_EQ(video::video_type_mime("m2ts"), "video/mp2t");
    EXPECT_EQ(video::video_type_mime("MP4"), "application/octet-stream");
}

TEST(VideoFenetres, OuvertureUniqueEtMontageVide)
{
    Essai t;
    sonde_recente(t.e.appli(), true);
    ecrire(t.dossier / "film.mp4", MP4);
    std::string label = t.ouvrir(t.dossier / "film.mp4");
    ASSERT_TRUE(label.starts_with("video-") && label.size() == 30) << label;
    auto f = t.e.moteur().fenetre(label);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->description.url_complete, std::string(test::SITE_ESSAI) + "/video?f=" + label.substr(6));
    EXPECT_EQ(f->etat.titre, "film.mp4 — ZIZUZE");
    fs::create_symlink(t.dossier / "film.mp4", t.dossier / "lien.mp4");
    EXPECT_EQ(t.ouvrir(t.dossier / "lien.mp4"), label) << "the same file gives the same window";
    EXPECT_EQ(t.e.appli().etat<video::FichiersVideo>()->fenetres.verrouiller()->size(), 1u);

    // Without the site: the offline editor's video view, in a video window of its own.
    sonde_recente(t.e.appli(), false);
    ecrire(t.dossier / "autre.mp4", MP4);
    std::string hors = t.ouvrir(t.dossier / "autre.mp4");
    ASSERT_TRUE(t.e.moteur().fenetre(hors)) << hors;
    EXPECT_EQ(t.e.moteur().fenetre(hors)->description.url_complete,
              "zizuze-appli://localhost/hors-ligne/editeur.html?sorte=video&f=" + hors.substr(6));
    sonde_recente(t.e.appli(), true);

    t.e.fenetre("main");
    EXPECT_EQ(t.appeler(label, "video_ouvrir_vide").sorte, Sorte::erreur);
    EXPECT_EQ(t.appeler("main", "video_ouvrir_vide").sorte, Sorte::valeur);
    EXPECT_TRUE(test::attendre(
        [&] {
            for (const auto& l : t.e.appli().fenetres())
                if (auto g = t.e.moteur().fenetre(l); g && g->description.url_complete.ends_with("/video?vue=editer"))
                    return g->etat.titre == "Montage vidéo — ZIZUZE";
            return false;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(t.appeler("main", "video_fermer").sorte, Sorte::erreur);
    // An empty editing window has no file (the windows come in the order of their random ids).
    std::string vide;
    for (const auto& l : t.e.appli().fenetres())
        if (auto g = t.e.moteur().fenetre(l); g && g->description.url_complete.ends_with("/video?vue=editer"))
            vide = l;
    EXPECT_EQ(t.erreur(vide, "video_infos_fichier_pc"), "aucune vidéo du PC pour cette fenêtre");
}

TEST(VideoCommandes, InfosEtTranches)
{
    Essai t;
    ecrire(t.dossier / "vacances.avi", std::string("RIFF\x10\0\0\0AVI ", 12) + std::string(988, 'v'));
    std::string label = t.ouvrir(t.dossier / "vacances.avi");
    auto infos = t.appeler(label, "video_infos_fichier_pc", json{{"montage", false}});
    ASSERT_EQ(infos.sorte, Sorte::valeur) << infos.erreur;
    EXPECT_EQ(infos.valeur["nom"], "vacances.avi");
    EXPECT_EQ(infos.valeur["taille"], 1000);
    EXPECT_EQ(infos.valeur["type"], "video/x-msvideo");
    EXPECT_TRUE(infos.valeur["date"].is_number_unsigned());
    EXPECT_EQ(t.erreur(label, "video_infos_fichier_pc", json{{"montage", true}}), "copie de travail pas prête");
    EXPECT_EQ(t.erreur(label, "video_lire_morceau_pc", json{{"debut", 0}, {"fin", 1}, {"montage", true}}),
              "copie de travail pas prête");

    auto morceau = [&](std::uint64_t debut, std::uint64_t fin) {
        return t.appeler(label, "video_lire_morceau_pc", json{{"debut", debut}, {"fin", fin}, {"montage", false}});
    };
    auto dernier = morceau(100, 1000);
    ASSERT_EQ(dernier.sorte, Sorte::octets) << dernier.erreur;
    EXPECT_EQ(dernier.octets.size(), 900u);
    EXPECT_EQ(dernier.octets.back(), 'v');
    EXPECT_EQ(morceau(100, 1001).erreur, "tranche refusée : fin 1001 au-delà du fichier (1000 octets)");
    EXPECT_EQ(morceau(10, 5).erreur, "tranche refusée : début 10 après la fin 5");
    EXPECT_EQ(morceau(1000, 1000).octets.size(), 0u);
    EXPECT_EQ(morceau(18446744073709551615ull, 18446744073709551615ull).erreur,
              "tranche refusée : fin 18446744073709551615 au-delà du fichier (1000 octets)");

    // 16 MiB pass, one byte more is refused (sparse file).
    ecrire(t.dossier / "gros.mp4", MP4);
    fs::resize_file(t.dossier / "gros.mp4", 17u << 20);
    std::string gros = t.ouvrir(t.dossier / "gros.mp4");
    auto plein = t.appeler(gros, "video_lire_morceau_pc", json{{"debut", 0}, {"fin", 16777216}});
    ASSERT_EQ(plein.sorte, Sorte::octets) << plein.erreur;
    EXPECT_EQ(plein.octets.size(), 16777216u);
    EXPECT_EQ(t.erreur(gros, "video_lire_morceau_pc", json{{"debut", 0}, {"fin", 16777217}}),
              "tranche refusée : 16777217 octets (au plus 16777216)");
    EXPECT_TRUE(t.erreur(gros, "video_lire_morceau_pc", json{{"debut", -1}, {"fin", 2}}).find("debut") !=
                std::string::npos);

    // A modification time before 1970.
    ecrire(t.dossier / "ancien.mp4", MP4);
    auto r = test::executer({"touch", "-d", "1960-01-01", (t.dossier / "ancien.mp4").string()});
    ASSERT_EQ(r.code, 0);
    std::string ancien = t.ouvrir(t.dossier / "ancien.mp4");
    EXPECT_TRUE(t.appeler(ancien, "video_infos_fichier_pc", json{{"montage", false}}).valeur["date"].is_null());
}

TEST(VideoCommandes, SousTitresVoisins)
{
    Essai t;
    fs::path d = t.dossier;
    ecrire(d / "Film.2019.mkv", "\x1A\x45\xDF\xA3....");
    ecrire(d / "FILM.2019.srt", "1\n00:00:01,000 --> 00:00:02,000\nA\n");
    ecrire(d / "Film.2019.en.VTT", "WEBVTT\n");
    ecrire(d / "film.2019.fr.srt", "1\n00:00:01,000 --> 00:00:02,000\n\xE9t\xE9 \x96 d\xE9j\xE0\n");
    ecrire(d / "Film.2019.ass", "[Script Info]");
    ecrire(d / "Film.2019 fr.srt", "x");
    ecrire(d / "Film.2019.nul.srt", std::string("a\0b", 3));
    ecrire(d / "Film.2019.de.srt", "x");
    fs::resize_file(d / "Film.2019.de.srt", 3u << 20);
    ecrire(d / "Autre.srt", "x");
    std::string label = t.ouvrir(d / "Film.2019.mkv");
    auto r = t.appeler(label, "video_sous_titres_voisins");
    ASSERT_EQ(r.sorte, Sorte::valeur) << r.erreur;
    ASSERT_EQ(r.valeur.size(), 3u) << r.valeur.dump();
    EXPECT_EQ(r.valeur[0]["nom"], "FILM.2019.srt");
    EXPECT_EQ(r.valeur[1]["nom"], "Film.2019.en.VTT");
    EXPECT_EQ(r.valeur[2]["nom"], "film.2019.fr.srt");
    EXPECT_EQ(r.valeur[2]["texte"], "1\n00:00:01,000 --> 00:00:02,000\nété – déjà\n");
    EXPECT_EQ(r.valeur[1]["texte"], "WEBVTT\n");
}

TEST(VideoCommandes, MediathequeSeulementPourLesDossiersPartages)
{
    Essai t;
    ecrire(t.dossier / "film.mp4", MP4 + std::string(100, 'f'));
    std::string label = t.ouvrir(t.dossier / "film.mp4");
    t.e.fenetre("main");
    EXPECT_EQ(t.appeler("main", "video_mediatheque").sorte, Sorte::erreur);
    // The LAN server is off: no identifiers.
    auto r = t.appeler(label, "video_mediatheque");
    ASSERT_EQ(r.sorte, Sorte::valeur) << r.erreur;
    EXPECT_TRUE(r.valeur.is_null());
}

TEST(VideoCommandes, MediathequeDUnDossierPartageParUnLien)
{
    Essai t;
    // The server is on and shares the videos' folder, given through a symbolic link.
    fs::path films = t.e.env().home() / "Films";
    ecrire(films / "film.mp4", MP4 + std::string(100, 'f'));
    ecrire(t.dossier / "ailleurs.mp4", MP4);
    fs::create_directory_symlink(films, t.e.env().home() / "lien-films");
    ecrire(t.e.env().donnees() / "com.brenza.desktop" / "ecrans.json",
           json{{"actif", true},
                {"installation", "pc-essai_01"},
                {"dossiers", json::array({{{"nom", "Films"}, {"chemin", (t.e.env().home() / "lien-films").string()}}})}}
               .dump());
    std::string label = t.ouvrir(films / "film.mp4");
    auto r = t.appeler(label, "video_mediatheque");
    ASSERT_EQ(r.sorte, Sorte::valeur) << r.erreur;
    ASSERT_TRUE(r.valeur.is_object()) << r.valeur.dump();
    EXPECT_EQ(r.valeur["pc"], "pc-essai_01");
    const std::string media = r.valeur["media"].get<std::string>();
    EXPECT_EQ(media.size(), 32u);
    EXPECT_TRUE(coquille::base64_decoder(r.valeur["cle"].get<std::string>()).value_or(Octets{}).size() == 32);
    EXPECT_EQ(t.appeler(label, "video_mediatheque").valeur["media"], media) << "the same identifier on every call";
    // A video outside the shared folders has none.
    EXPECT_TRUE(t.appeler(t.ouvrir(t.dossier / "ailleurs.mp4"), "video_mediatheque").valeur.is_null());
}
