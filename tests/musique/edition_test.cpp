// Tag edits, album covers and playlists through the real command table on the headless
// backend. Written tags are read back by other readers (mutagen and ffprobe), playlists
// go out and come back through the save and open panels.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "reglages_musique.hpp"
#include "gabarits.hpp"
#include "musique/edition/ecriture_etiquettes.hpp"
#include "musique/edition/listes_m3u.hpp"
#include "musique/etat.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
namespace gabarit = zizuze::test::musique;
using nlohmann::json;

namespace {

// Tags and pictures as mutagen reads them: {"titre", ..., "images": [type, ...]}.
constexpr const char* LECTEUR_MUTAGEN = R"PY(
import json, sys, mutagen
from mutagen.id3 import ID3
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4
import base64
p = sys.argv[1]
f = mutagen.File(p)
r = {}
def un(v): return str(v[0]) if v else None
if p.endswith('.mp3'):
    t = ID3(p)
    g = lambda k: str(t[k].text[0]) if k in t else None
    r = {'titre': g('TIT2'), 'artiste': g('TPE1'), 'album': g('TALB'), 'artisteAlbum': g('TPE2'), 'genre': g('TCON'),
         'piste': g('TRCK'), 'date': g('TDRC'), 'version': t.version[1],
         'images': [[a.type, a.mime, len(a.data)] for a in t.getall('APIC')]}
elif p.endswith('.m4a'):
    t = f.tags
    g = lambda k: str(t[k][0]) if t and k in t else None
    r = {'titre': g('\xa9nam'), 'artiste': g('\xa9ART'), 'album': g('\xa9alb'), 'artisteAlbum': g('aART'),
         'genre': g('\xa9gen'), 'piste': str(t['trkn'][0][0]) if t and 'trkn' in t else None, 'date': g('\xa9day'),
         'images': [[3 if i == 0 else 0, 'image/png' if c.imageformat == 14 else 'image/jpeg', len(c)] for i, c in enumerate(t.get('covr', []))]}
else:
    t = f.tags
    g = lambda k: t[k][0] if t and k in t else None
    pics = f.pictures if p.endswith('.flac') else [Picture(base64.b64decode(b)) for b in (t.get('metadata_block_picture', []) if t else [])]
    r = {'titre': g('title'), 'artiste': g('artist'), 'album': g('album'), 'artisteAlbum': g('albumartist'), 'genre': g('genre'),
         'piste': g('tracknumber'), 'date': g('date'), 'images': [[x.type, x.mime, len(x.data)] for x in pics]}
print(json.dumps(r))
)PY";

// A back cover added beforehand by another writer, to see that it stays.
constexpr const char* DOS_MUTAGEN = R"PY(
import sys, base64, mutagen
from mutagen.id3 import ID3, APIC
from mutagen.flac import FLAC, Picture
p, img = sys.argv[1], open(sys.argv[2], 'rb').read()
if p.endswith('.mp3'):
    t = ID3(p); t.add(APIC(encoding=3, mime='image/png', type=4, desc='dos', data=img)); t.save(p)
elif p.endswith('.flac'):
    f = FLAC(p); pic = Picture(); pic.type = 4; pic.mime = 'image/png'; pic.data = img; f.add_picture(pic); f.save()
elif p.endswith('.ogg'):
    f = mutagen.File(p); pic = Picture(); pic.type = 4; pic.mime = 'image/png'; pic.data = img
    f['metadata_block_picture'] = [base64.b64encode(pic.write()).decode()]; f.save()
)PY";

// Debian's interpreter, where python3-mutagen lives (another python3 may come first on PATH).
constexpr const char* PYTHON_DEBIAN = "/usr/bin/python3";

json mutagen(const fs::path& script, const fs::path& fichier)
{
    auto r = test::executer({PYTHON_DEBIAN, script.string(), fichier.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return json::parse(r.sortie, nullptr, false);
}

std::string ffprobe_titre(const fs::path& fichier)
{
    auto r = test::executer({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "format_tags=title:stream_tags=title", "-of",
                             "default=nw=1:nk=1", fichier.string()});
    return r.sortie.substr(0, r.sortie.find('\n'));
}

std::string pourcent(std::string_view s)
{
    std::string r;
    for (unsigned char c : s) {
        if (c >= 0x21 && c < 0x7F && c != '%')
            r += static_cast<char>(c);
        else
            r += fmt::format("%{:02X}", c);
    }
    return r;
}

cadre::ReponseIpc editer(test::AppliEssai& essai, const json& champs, std::vector<std::uint8_t> corps = {},
                         std::optional<std::string> entete = std::nullopt)
{
    cadre::RequeteIpc r;
    r.commande = "musique_modifier_etiquettes";
    r.fenetre = r.webview = "musique";
    r.origine = test::AppliEssai::site();
    r.entetes = {{"x-champs", entete.value_or(pourcent(champs.dump()))}};
    r.corps = std::move(corps);
    return essai.moteur().invoquer(std::move(r)).get();
}

std::vector<std::uint8_t> octets(const fs::path& p)
{
    auto s = test::lire_fichier(p);
    return {s.begin(), s.end()};
}

MorceauMusique indexer(Musique& etat, const fs::path& p, std::optional<float> gain = std::nullopt)
{
    CachePochettes cache;
    auto m = musique_lire_fichier(p, *dossier_pochettes(), cache);
    EXPECT_TRUE(m) << m.error();
    m->gainMesure = gain;
    EXPECT_TRUE(avec_index(etat, [&](IndexMusique& i) { i.titres.push_back(*m); }));
    return *m;
}

std::size_t fichiers_du_dossier(const fs::path& d)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}

} // namespace

TEST(MusiqueEdition, EtiquettesRelues)
{
    test::AppliEssai essai(test::reglages_musique());
    essai.fenetre("musique");
    auto etat = essai.appli().etat<Musique>();
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "lire.py", LECTEUR_MUTAGEN);
    test::ecrire_fichier(d / "dos.py", DOS_MUTAGEN);
    gabarit::image(d / "dos.png", "blue");
    gabarit::image(d / "face.png", "red");
    fs::path lib = d / "lib";
    fs::create_directories(lib);

    struct Format {
        const char* ext;
        std::vector<std::string> codec;
    } formats[] = {{"mp3", {"-c:a", "libmp3lame"}}, {"flac", {"-c:a", "flac"}}, {"m4a", {"-c:a", "aac"}},
                   {"ogg", {"-c:a", "libvorbis"}}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.ext);
        fs::path p = lib / fmt::format("piste.{}", f.ext);
        std::vector<std::string> a{"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "1",
                                   "-metadata", "title=Ancien", "-metadata", "date=1999-05-01", "-metadata", "genre=Jazz"};
        a.insert(a.end(), f.codec.begin(), f.codec.end());
        a.push_back(p.string());
        gabarit::ffmpeg(a);
        if (std::string_view(f.ext) != "m4a") {
            auto dos = test::executer({PYTHON_DEBIAN, (d / "dos.py").string(), p.string(), (d / "dos.png").string()});
            ASSERT_EQ(dos.code, 0) << dos.erreurs;
        }
        auto m = indexer(*etat, p, -2.5f);

        std::string long_titre(400, 'x');
        auto r = editer(essai,
                        {{"id", m.id}, {"titre", "Titre \xC3\xA9t\xC3\xA9"}, {"artiste", "Nina"}, {"album", long_titre},
                         {"artisteAlbum", "   "}, {"genre", nullptr}, {"piste", 12000}, {"annee", 2001}},
                        octets(d / "face.png"));
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        auto t = mutagen(d / "lire.py", p);
        EXPECT_EQ(t["titre"], "Titre \xC3\xA9t\xC3\xA9");
        EXPECT_EQ(t["artiste"], "Nina");
        EXPECT_EQ(t["album"], std::string(300, 'x'));
        EXPECT_TRUE(t["artisteAlbum"].is_null());
        EXPECT_EQ(t["genre"], "Jazz");
        EXPECT_EQ(t["piste"], "9999");
        EXPECT_EQ(t["date"].get<std::string>().substr(0, 4), "2001");
        if (std::string_view(f.ext) == "mp3") {
            EXPECT_EQ(t["version"], 4);
        }
        // One front cover, ours; the back cover stays.
        int faces = 0, dos = 0;
        for (const auto& i : t["images"]) {
            faces += i[0] == 3;
            dos += i[0] == 4;
            if (i[0] == 3) {
                EXPECT_EQ(i[2], fs::file_size(d / "face.png"));
            }
        }
        EXPECT_EQ(faces, 1);
        EXPECT_EQ(dos, std::string_view(f.ext) == "m4a" ? 0 : 1);
        EXPECT_EQ(ffprobe_titre(p), "Titre \xC3\xA9t\xC3\xA9");
        // The answer is the library view with the new record, measured gain kept.
        bool vu = false;
        for (const auto& v : r.valeur["titres"]) {
            if (v["id"] == m.id) {
                vu = true;
                EXPECT_EQ(v["titre"], "Titre \xC3\xA9t\xC3\xA9");
                EXPECT_EQ(v["gainMesure"].get<double>(), -2.5);
                EXPECT_EQ(v["annee"], 2001);
            }
        }
        EXPECT_TRUE(vu);

        // Year out of range and track 0 remove; a text year leaves the year alone.
        r = editer(essai, {{"id", m.id}, {"annee", 999}, {"piste", 0}});
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        t = mutagen(d / "lire.py", p);
        EXPECT_TRUE(t["date"].is_null());
        EXPECT_TRUE(t["piste"].is_null());
        EXPECT_EQ(t["titre"], "Titre \xC3\xA9t\xC3\xA9");
        r = editer(essai, {{"id", m.id}, {"annee", "2001"}, {"piste", -1}, {"titre", 3}});
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        EXPECT_TRUE(mutagen(d / "lire.py", p)["date"].is_null());

        // Refusals leave the file as it was, and no copy behind.
        auto avant = test::lire_fichier(p);
        std::vector<std::uint8_t> webp{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
        EXPECT_EQ(editer(essai, {{"id", m.id}, {"titre", "Non"}}, webp).erreur, "pochette refusée : JPEG ou PNG seulement");
        EXPECT_EQ(test::lire_fichier(p), avant);
        EXPECT_EQ(fichiers_du_dossier(lib), static_cast<std::size_t>(&f - formats + 1));
    }

    // Request checks.
    auto id = musique_id_chemin(lib / "piste.mp3");
    std::string maj = id;
    for (auto& c : maj)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(editer(essai, {{"id", maj}}).erreur, "morceau inconnu");
    EXPECT_EQ(editer(essai, {{"id", "123"}}).erreur, "identifiant refusé");
    EXPECT_EQ(editer(essai, {}, {}, "{\"id\":\"\xC3\xA9\"}").erreur, "champs illisibles");
    EXPECT_EQ(editer(essai, {}, {}, "pas du json").erreur, "champs illisibles");
    std::vector<std::uint8_t> png_trop(POCHETTE_MAX + 1, 0);
    auto png = octets(d / "face.png");
    std::copy(png.begin(), png.end(), png_trop.begin());
    EXPECT_EQ(editer(essai, {{"id", id}}, png_trop).erreur, "pochette trop lourde (12 Mo au plus)");

    // WMA is refused, even though the tag library could write it; the file stays whole.
    fs::path wma = lib / "vieux.wma";
    gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "wmav2", wma.string()});
    auto avant = test::lire_fichier(wma);
    ChampsEtiquettes c;
    c.chemin = wma;
    c.titre = "Non";
    auto r = ecrire_etiquettes_fichier(c);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("étiquettes non modifiables pour ce format")) << r.error();
    EXPECT_EQ(test::lire_fichier(wma), avant);
}

TEST(MusiqueEdition, LiensDursGardes)
{
    // A track with a second name (a hard link in another folder): after an edit, both names
    // are still the one file, with the new tags, and nothing is left beside it.
    test::AppliEssai essai(test::reglages_musique());
    essai.fenetre("musique");
    auto etat = essai.appli().etat<Musique>();
    test::DossierTemporaire d;
    fs::path lib = d / "lib", ailleurs = d / "ailleurs";
    fs::create_directories(lib);
    fs::create_directories(ailleurs);
    std::size_t noms_ailleurs = 0;
    for (const char* ext : {"mp3", "flac"}) {
        SCOPED_TRACE(ext);
        fs::path p = lib / fmt::format("lie.{}", ext), autre = ailleurs / fmt::format("autre.{}", ext);
        gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "1", "-metadata",
                         "title=Ancien", p.string()});
        fs::permissions(p, fs::perms(0640));
        fs::create_hard_link(p, autre);
        auto m = indexer(*etat, p);
        const auto avant = fichiers_du_dossier(lib);

        auto r = editer(essai, {{"id", m.id}, {"titre", "Nouveau"}});
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        EXPECT_TRUE(fs::equivalent(p, autre));
        EXPECT_EQ(fs::hard_link_count(p), 2u);
        EXPECT_EQ(ffprobe_titre(p), "Nouveau");
        EXPECT_EQ(ffprobe_titre(autre), "Nouveau");
        EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask, fs::perms(0640));
        EXPECT_EQ(fichiers_du_dossier(lib), avant);
        EXPECT_EQ(fichiers_du_dossier(ailleurs), ++noms_ailleurs);
    }
}

TEST(MusiqueEdition, PochetteAlbum)
{
    test::AppliEssai essai(test::reglages_musique());
    essai.fenetre("musique");
    auto etat = essai.appli().etat<Musique>();
    test::DossierTemporaire d;
    gabarit::image(d / "p.png", "green");
    gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libmp3lame", (d / "a.mp3").string()});
    fs::copy_file(d / "a.mp3", d / "b.mp3");
    auto a = indexer(*etat, d / "a.mp3");
    auto b = indexer(*etat, d / "b.mp3");
    ASSERT_TRUE(avec_index(*etat, [&](IndexMusique& i) { i.titres[0].pochette = "0123456789abcdef"; }));

    cadre::RequeteIpc q;
    q.commande = "musique_pochette_album";
    q.fenetre = q.webview = "musique";
    q.origine = test::AppliEssai::site();
    q.entetes = {{"x-ids", a.id + "," + b.id + ",,xyz"}};
    q.corps = octets(d / "p.png");
    auto r = essai.moteur().invoquer(q).get();
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    auto p = avec_index(*etat, [&](IndexMusique& i) { return std::pair{i.titres[0].pochette, i.titres[1].pochette}; });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, "0123456789abcdef");
    ASSERT_TRUE(p->second);
    EXPECT_TRUE(fs::exists(*dossier_pochettes() / (*p->second + ".png")));
    q.corps = std::vector<std::uint8_t>{'G', 'I', 'F'};
    EXPECT_EQ(essai.moteur().invoquer(q).get().erreur, "image refusée (JPEG, PNG ou WebP de 12 Mo au plus)");
}

TEST(MusiqueEdition, ListeM3UAllerRetour)
{
    test::AppliEssai essai(test::reglages_musique());
    essai.fenetre("musique");
    auto etat = essai.appli().etat<Musique>();
    test::DossierTemporaire d;
    fs::path listes = d / "listes";
    fs::path dedans = listes / "Musique" / "a.mp3";
    fs::path ailleurs = d / "Mes titres" / "café.mp3";
    fs::create_directories(dedans.parent_path());
    fs::create_directories(ailleurs.parent_path());
    gabarit::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", "-metadata", "title=Feeling", "-metadata",
                     "artist=Nina", "-c:a", "libmp3lame", dedans.string()});
    fs::copy_file(dedans, ailleurs);
    auto a = indexer(*etat, dedans);
    auto b = indexer(*etat, ailleurs);

    std::string fichier = (listes / "Soirée.m3u8").string();
    essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue&) {
        cadre::ReponseDialogue r;
        r.accepte = true;
        r.chemins = {fichier};
        return r;
    });
    auto r = essai.appeler("musique", "musique_exporter_liste",
                           json{{"nom", "Soir\xC3\xA9\x65\nbis/:"}, {"ids", {a.id, "ffffffffffffffff", b.id, a.id}}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur, "Soirée.m3u8");
    EXPECT_EQ(essai.moteur().dialogues().back().nom_propose, "Soiréebis.m3u8");
    auto texte = test::lire_fichier(fichier);
    EXPECT_EQ(texte, fmt::format("#EXTM3U\n#PLAYLIST:Soirée bis/:\n#EXTINF:0,Nina - Feeling\nMusique/a.mp3\n"
                                 "#EXTINF:0,Nina - Feeling\n{}\n#EXTINF:0,Nina - Feeling\nMusique/a.mp3\n",
                                 ailleurs.string()));

    r = essai.appeler("musique", "musique_importer_liste", json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur["ids"], json::array({a.id, b.id, a.id}));
    EXPECT_EQ(r.valeur["nom"], "Soirée bis/:");
    EXPECT_EQ(r.valeur["manquants"], 0);

    // A hand-made list: Windows-1252, CRLF, "file:///" with %20, a web address, an entry
    // with a control character, a Windows path and a missing file.
    std::string cp1252 = "#EXTM3U\r\n#PLAYLIST:  Vieux  \r\n#PLAYLIST:\r\n";
    cp1252 += "file://" + pourcent((d / "Mes titres").string()) + "/caf%C3%A9.mp3\r\n";
    cp1252 += (d / "Mes titres").string() + "/caf\xE9.mp3\r\n";
    cp1252 += "https://exemple.org/a.mp3\r\nfile://hote/x.mp3\r\n";
    cp1252 += "Musique/a\x01.mp3\r\n";
    cp1252 += "C:\\Musique\\a.mp3\r\n";
    fichier = (listes / "vieux.m3u").string();
    test::ecrire_fichier(fichier, cp1252);
    r = essai.appeler("musique", "musique_importer_liste", json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur["nom"], "vieux");
    EXPECT_EQ(r.valeur["ids"], json::array({b.id, b.id}));
    EXPECT_EQ(r.valeur["manquants"], 2); // the control character and C:/Musique/a.mp3

    auto lue = lire_texte_m3u("a\\b.mp3\nfile:///x%00y.mp3\n/abs.flac\n", "/base");
    EXPECT_EQ(lue.chemins, (std::vector<fs::path>{"/base/a/b.mp3", "/abs.flac"}));
    EXPECT_EQ(lue.refusees, 1u);
    EXPECT_EQ(nom_liste_propre("  "), "Liste");
    EXPECT_EQ(nom_liste_propre("a/b:c"), "abc");
}
