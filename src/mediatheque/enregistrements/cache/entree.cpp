#include "mediatheque/enregistrements/cache/entree.hpp"

#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

namespace zizuze::mediatheque {

namespace {

void video_ecrire(std::string& o, const VideoEnregistree& v)
{
    o += "{\"codec\":";
    json::texte_ou_nul(o, v.codec);
    o += ",\"profil\":";
    json::texte_ou_nul(o, v.profil);
    o += ",\"bits\":";
    json::entier_ou_nul(o, v.bits);
    o += ",\"largeur\":";
    json::entier_ou_nul(o, v.largeur);
    o += ",\"hauteur\":";
    json::entier_ou_nul(o, v.hauteur);
    o += ",\"hdr\":";
    json::texte_ou_nul(o, v.hdr);
    o += '}';
}

void audio_ecrire(std::string& o, const AudioEnregistre& a)
{
    o += "{\"rang\":";
    json::entier(o, a.rang);
    o += ",\"langue\":";
    json::texte_ou_nul(o, a.langue);
    o += ",\"titre\":";
    json::texte_ou_nul(o, a.titre);
    o += ",\"canaux\":";
    json::entier_ou_nul(o, a.canaux);
    o += ",\"defaut\":";
    json::booleen(o, a.defaut);
    o += ",\"audiodescription\":";
    json::booleen(o, a.audiodescription);
    o += ",\"codec\":";
    json::texte_ou_nul(o, a.codec);
    o += ",\"profil\":";
    json::texte_ou_nul(o, a.profil);
    o += '}';
}

void integre_ecrire(std::string& o, const IntegreEnregistre& s)
{
    o += "{\"index\":";
    json::entier(o, s.index);
    o += ",\"langue\":";
    json::texte_ou_nul(o, s.langue);
    o += ",\"titre\":";
    json::texte_ou_nul(o, s.titre);
    o += ",\"force\":";
    json::booleen(o, s.force);
    o += ",\"malentendants\":";
    json::booleen(o, s.malentendants);
    o += ",\"texte\":";
    json::booleen(o, s.texte);
    o += ",\"format\":";
    json::texte_ou_nul(o, s.format);
    o += ",\"codec\":";
    json::texte_ou_nul(o, s.codec);
    o += ",\"effets\":";
    if (s.effets)
        json::booleen(o, *s.effets);
    else
        json::nul(o);
    o += '}';
}

void sonde_ecrire(std::string& o, const SondeEnregistree& s)
{
    o += "{\"duree_s\":";
    json::reel_ou_nul(o, s.duree_s);
    o += ",\"video\":";
    if (s.video)
        video_ecrire(o, *s.video);
    else
        json::nul(o);
    o += ",\"conteneur\":";
    json::texte_ou_nul(o, s.conteneur);
    o += ",\"audio\":[";
    for (std::size_t i = 0; i < s.audio.size(); ++i) {
        if (i)
            o += ',';
        audio_ecrire(o, s.audio[i]);
    }
    o += "],\"integres\":[";
    for (std::size_t i = 0; i < s.integres.size(); ++i) {
        if (i)
            o += ',';
        integre_ecrire(o, s.integres[i]);
    }
    o += "],\"chapitres\":[";
    for (std::size_t i = 0; i < s.chapitres.size(); ++i) {
        if (i)
            o += ',';
        o += '[';
        json::reel(o, s.chapitres[i].debut);
        o += ',';
        json::texte_ou_nul(o, s.chapitres[i].titre);
        o += ']';
    }
    o += "],\"version\":";
    json::entier(o, s.version);
    o += '}';
}

} // namespace

void entree_ecrire_json(std::string& o, const Entree& e)
{
    o += "{\"taille\":";
    json::entier(o, e.taille);
    o += ",\"modifie\":";
    json::entier(o, e.modifie);
    o += ",\"media\":";
    json::texte(o, e.media);
    o += ",\"sonde\":";
    if (e.sonde)
        sonde_ecrire(o, *e.sonde);
    else
        json::nul(o);
    o += ",\"sonde_echec\":";
    json::booleen(o, e.sonde_echec);
    o += ",\"identification\":";
    if (e.identification)
        identification_ecrire_json(o, *e.identification);
    else
        json::nul(o);
    o += ",\"reperes\":";
    if (e.reperes)
        reperes_calcules_ecrire_json(o, *e.reperes);
    else
        json::nul(o);
    o += ",\"ajoute\":";
    json::entier(o, e.ajoute);
    o += '}';
}

bool video_lire(json::Lecteur& l, std::optional<VideoEnregistree>& v)
{
    static constexpr std::array<std::string_view, 6> cles{"codec", "profil", "bits", "largeur", "hauteur", "hdr"};
    return json::lire_option(l, v, [](json::Lecteur& ll, VideoEnregistree& r) {
        return json::lire_record(ll, cles, 0, [&](std::size_t i) {
            switch (i) {
            case 0: return json::lire_texte_opt(ll, r.codec);
            case 1: return json::lire_texte_opt(ll, r.profil);
            case 2: return json::lire_entier_opt(ll, r.bits);
            case 3: return json::lire_entier_opt(ll, r.largeur);
            case 4: return json::lire_entier_opt(ll, r.hauteur);
            default: return json::lire_texte_opt(ll, r.hdr);
            }
        });
    });
}

bool audios_lire(json::Lecteur& l, std::vector<AudioEnregistre>& a)
{
    static constexpr std::array<std::string_view, 8> cles{"rang", "langue", "titre", "canaux",
                                                          "defaut", "audiodescription", "codec", "profil"};
    return json::lire_liste(l, a, [](json::Lecteur& ll, AudioEnregistre& r) {
        return json::lire_record(ll, cles, 0b110001, [&](std::size_t i) {
            switch (i) {
            case 0: return json::lire_entier(ll, r.rang);
            case 1: return json::lire_texte_opt(ll, r.langue);
            case 2: return json::lire_texte_opt(ll, r.titre);
            case 3: return json::lire_entier_opt(ll, r.canaux);
            case 4: return ll.booleen(r.defaut);
            case 5: return ll.booleen(r.audiodescription);
            case 6: return json::lire_texte_opt(ll, r.codec);
            default: return json::lire_texte_opt(ll, r.profil);
            }
        });
    });
}

bool integres_lire(json::Lecteur& l, std::vector<IntegreEnregistre>& v)
{
    static constexpr std::array<std::string_view, 9> cles{"index", "langue", "titre", "force", "malentendants",
                                                          "texte", "format", "codec", "effets"};
    return json::lire_liste(l, v, [](json::Lecteur& ll, IntegreEnregistre& r) {
        return json::lire_record(ll, cles, 0b111001, [&](std::size_t i) {
            switch (i) {
            case 0: return json::lire_entier(ll, r.index);
            case 1: return json::lire_texte_opt(ll, r.langue);
            case 2: return json::lire_texte_opt(ll, r.titre);
            case 3: return ll.booleen(r.force);
            case 4: return ll.booleen(r.malentendants);
            case 5: return ll.booleen(r.texte);
            case 6: return json::lire_texte_opt(ll, r.format);
            case 7: return json::lire_texte_opt(ll, r.codec);
            default: return json::lire_booleen_opt(ll, r.effets);
            }
        });
    });
}

bool chapitres_lire(json::Lecteur& l, std::vector<Chapitre>& c)
{
    return json::lire_liste(l, c, [](json::Lecteur& ll, Chapitre& ch) {
        std::pair<double, std::optional<std::string>> p;
        if (!json::lire_paire(ll, p, json::lire_reel, json::lire_texte_opt))
            return false;
        ch.debut = p.first;
        ch.titre = std::move(p.second);
        return true;
    });
}

bool sonde_lire(json::Lecteur& l, std::optional<SondeEnregistree>& s)
{
    static constexpr std::array<std::string_view, 7> cles{"duree_s", "video", "conteneur", "audio",
                                                          "integres", "chapitres", "version"};
    return json::lire_option(l, s, [](json::Lecteur& ll, SondeEnregistree& r) {
        return json::lire_record(ll, cles, 0b11000, [&](std::size_t i) {
            switch (i) {
            case 0: return json::lire_reel_opt(ll, r.duree_s);
            case 1: return video_lire(ll, r.video);
            case 2: return json::lire_texte_opt(ll, r.conteneur);
            case 3: return audios_lire(ll, r.audio);
            case 4: return integres_lire(ll, r.integres);
            case 5: return chapitres_lire(ll, r.chapitres);
            default: return json::lire_entier(ll, r.version);
            }
        });
    });
}

bool entree_lire(json::Lecteur& l, Entree& e)
{
    static constexpr std::array<std::string_view, 8> cles{"taille", "modifie", "media", "sonde",
                                                          "sonde_echec", "identification", "reperes", "ajoute"};
    return json::lire_record(l, cles, 0b111, [&](std::size_t i) {
        switch (i) {
        case 0: return json::lire_entier(l, e.taille);
        case 1: return json::lire_entier(l, e.modifie);
        case 2: return l.texte(e.media);
        case 3: return sonde_lire(l, e.sonde);
        case 4: return l.booleen(e.sonde_echec);
        case 5: return json::lire_option(l, e.identification, identification_lire);
        case 6: return reperes_calcules_lire(l, e.reperes);
        default: return json::lire_entier(l, e.ajoute);
        }
    });
}

bool videos_lire(json::Lecteur& l, std::map<std::string, Entree>& videos)
{
    return json::lire_table(l, videos, entree_lire);
}

} // namespace zizuze::mediatheque
