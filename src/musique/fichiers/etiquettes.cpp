#include "musique/fichiers/etiquettes.hpp"

#include <algorithm>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacproperties.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4properties.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/aiffproperties.h>
#include <taglib/asffile.h>
#include <taglib/asfproperties.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>
#include <taglib/wavproperties.h>
#include <taglib/xiphcomment.h>

namespace zizuze::musique {

namespace {

using Texte = std::optional<std::string>;

Texte texte(const TagLib::String& s)
{
    return s.to8Bit(true);
}

std::vector<std::uint8_t> octets(const TagLib::ByteVector& v)
{
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()),
                                     reinterpret_cast<const std::uint8_t*>(v.data()) + v.size());
}

// "3/12": the number before the "/" and the one after.
std::pair<Texte, Texte> couper_barre(const Texte& t)
{
    if (!t)
        return {};
    auto barre = t->find('/');
    if (barre == std::string::npos)
        return {t, std::nullopt};
    return {t->substr(0, barre), t->substr(barre + 1)};
}

bool egal_sans_casse(const std::string& a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto bas = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return bas(x) == bas(y);
           });
}

Texte trame_texte(TagLib::ID3v2::Tag& t, const char* id)
{
    const auto& liste = t.frameListMap()[id];
    if (liste.isEmpty())
        return std::nullopt;
    return texte(liste.front()->toString());
}

ElementsEtiquette depuis_id3v2(TagLib::ID3v2::Tag& t)
{
    ElementsEtiquette e;
    e.titre = trame_texte(t, "TIT2");
    e.artiste = trame_texte(t, "TPE1");
    e.album = trame_texte(t, "TALB");
    e.artiste_album = trame_texte(t, "TPE2");
    if (!t.frameListMap()["TCON"].isEmpty())
        e.genre = texte(t.genre()); // numbered ID3v1 genres resolved by the reader
    std::tie(e.piste, e.pistes) = couper_barre(trame_texte(t, "TRCK"));
    e.disque = couper_barre(trame_texte(t, "TPOS")).first;
    e.date = trame_texte(t, "TDRC");
    for (auto* f : t.frameListMap()["TXXX"]) {
        auto* u = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(f);
        if (!u || u->fieldList().size() < 2)
            continue;
        std::string desc = u->description().to8Bit(true);
        Texte valeur = texte(u->fieldList()[1]);
        for (auto [nom, champ] : {std::pair{"REPLAYGAIN_TRACK_GAIN", &e.gain_piste},
                                  std::pair{"REPLAYGAIN_ALBUM_GAIN", &e.gain_album},
                                  std::pair{"REPLAYGAIN_TRACK_PEAK", &e.crete_piste},
                                  std::pair{"REPLAYGAIN_ALBUM_PEAK", &e.crete_album},
                                  std::pair{"R128_TRACK_GAIN", &e.r128_piste},
                                  std::pair{"R128_ALBUM_GAIN", &e.r128_album}})
            if (!*champ && egal_sans_casse(desc, nom))
                *champ = valeur;
    }
    if (const auto& l = t.frameListMap()["USLT"]; !l.isEmpty())
        if (auto* u = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(l.front()))
            e.paroles = texte(u->text());
    for (auto* f : t.frameListMap()["APIC"])
        if (auto* a = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f))
            e.images.push_back({a->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover, octets(a->picture())});
    return e;
}

Texte champ_xiph(const TagLib::Ogg::FieldListMap& m, const char* cle)
{
    auto it = m.find(cle);
    if (it == m.end() || it->second.isEmpty())
        return std::nullopt;
    return texte(it->second.front());
}

ElementsEtiquette depuis_xiph(TagLib::Ogg::XiphComment& x, TagLib::FLAC::File* flac)
{
    ElementsEtiquette e;
    const auto& m = x.fieldListMap();
    e.titre = champ_xiph(m, "TITLE");
    e.artiste = champ_xiph(m, "ARTIST");
    e.album = champ_xiph(m, "ALBUM");
    e.artiste_album = champ_xiph(m, "ALBUMARTIST");
    e.genre = champ_xiph(m, "GENRE");
    e.piste = champ_xiph(m, "TRACKNUMBER");
    e.pistes = champ_xiph(m, "TRACKTOTAL");
    if (!e.pistes)
        e.pistes = champ_xiph(m, "TOTALTRACKS");
    e.disque = champ_xiph(m, "DISCNUMBER");
    e.annee = champ_xiph(m, "YEAR");
    e.date = champ_xiph(m, "DATE");
    e.gain_piste = champ_xiph(m, "REPLAYGAIN_TRACK_GAIN");
    e.gain_album = champ_xiph(m, "REPLAYGAIN_ALBUM_GAIN");
    e.crete_piste = champ_xiph(m, "REPLAYGAIN_TRACK_PEAK");
    e.crete_album = champ_xiph(m, "REPLAYGAIN_ALBUM_PEAK");
    e.r128_piste = champ_xiph(m, "R128_TRACK_GAIN");
    e.r128_album = champ_xiph(m, "R128_ALBUM_GAIN");
    e.paroles = champ_xiph(m, "LYRICS");
    auto ajouter = [&](const TagLib::List<TagLib::FLAC::Picture*>& liste) {
        for (auto* p : liste)
            e.images.push_back({p->type() == TagLib::FLAC::Picture::FrontCover, octets(p->data())});
    };
    if (flac)
        ajouter(flac->pictureList());
    ajouter(x.pictureList());
    return e;
}

ElementsEtiquette depuis_mp4(TagLib::MP4::Tag& t)
{
    ElementsEtiquette e;
    const auto& m = t.itemMap();
    auto chaine = [&](const char* cle) -> Texte {
        auto it = m.find(cle);
        if (it == m.end() || it->second.toStringList().isEmpty())
            return std::nullopt;
        return texte(it->second.toStringList().front());
    };
    auto paire = [&](const char* cle) -> std::pair<Texte, Texte> {
        auto it = m.find(cle);
        if (it == m.end())
            return {};
        auto [a, b] = it->second.toIntPair();
        return {std::to_string(a), b ? Texte(std::to_string(b)) : std::nullopt};
    };
    e.titre = chaine("\251nam");
    e.artiste = chaine("\251ART");
    e.album = chaine("\251alb");
    e.artiste_album = chaine("aART");
    if (m.contains("\251gen") || m.contains("gnre"))
        e.genre = texte(t.genre());
    std::tie(e.piste, e.pistes) = paire("trkn");
    e.disque = paire("disk").first;
    e.date = chaine("\251day");
    e.paroles = chaine("\251lyr");
    const std::string libre = "----:com.apple.iTunes:";
    for (const auto& [cle, item] : m) {
        std::string c = cle.to8Bit(true);
        if (!c.starts_with(libre) || item.toStringList().isEmpty())
            continue;
        std::string nom = c.substr(libre.size());
        Texte valeur = texte(item.toStringList().front());
        for (auto [n, champ] : {std::pair{"REPLAYGAIN_TRACK_GAIN", &e.gain_piste},
                                std::pair{"REPLAYGAIN_ALBUM_GAIN", &e.gain_album},
                                std::pair{"REPLAYGAIN_TRACK_PEAK", &e.crete_piste},
                                std::pair{"REPLAYGAIN_ALBUM_PEAK", &e.crete_album},
                                std::pair{"R128_TRACK_GAIN", &e.r128_piste},
                                std::pair{"R128_ALBUM_GAIN", &e.r128_album}})
            if (!*champ && egal_sans_casse(nom, n))
                *champ = valeur;
    }
    if (auto it = m.find("covr"); it != m.end())
        for (const auto& c : it->second.toCoverArtList())
            e.images.push_back({false, octets(c.data())});
    return e;
}

ElementsEtiquette depuis_ape(TagLib::APE::Tag& t)
{
    ElementsEtiquette e;
    const auto& m = t.itemListMap();
    auto chaine = [&](const char* cle) -> Texte {
        auto it = m.find(cle);
        if (it == m.end() || it->second.type() != TagLib::APE::Item::Text || it->second.values().isEmpty())
            return std::nullopt;
        return texte(it->second.values().front());
    };
    e.titre = chaine("TITLE");
    e.artiste = chaine("ARTIST");
    e.album = chaine("ALBUM");
    e.artiste_album = chaine("ALBUM ARTIST");
    if (!e.artiste_album)
        e.artiste_album = chaine("ALBUMARTIST");
    e.genre = chaine("GENRE");
    std::tie(e.piste, e.pistes) = couper_barre(chaine("TRACK"));
    e.disque = couper_barre(chaine("DISC")).first;
    e.annee = chaine("YEAR");
    e.gain_piste = chaine("REPLAYGAIN_TRACK_GAIN");
    e.gain_album = chaine("REPLAYGAIN_ALBUM_GAIN");
    e.crete_piste = chaine("REPLAYGAIN_TRACK_PEAK");
    e.crete_album = chaine("REPLAYGAIN_ALBUM_PEAK");
    e.r128_piste = chaine("R128_TRACK_GAIN");
    e.r128_album = chaine("R128_ALBUM_GAIN");
    e.paroles = chaine("LYRICS");
    return e;
}

// Other tags (ID3v1, RIFF INFO, ASF) through the reader's own property names.
ElementsEtiquette depuis_proprietes(const TagLib::Tag& t)
{
    ElementsEtiquette e;
    TagLib::PropertyMap m = t.properties();
    auto prop = [&](const char* cle) -> Texte {
        auto it = m.find(cle);
        if (it == m.end() || it->second.isEmpty())
            return std::nullopt;
        return texte(it->second.front());
    };
    e.titre = prop("TITLE");
    e.artiste = prop("ARTIST");
    e.album = prop("ALBUM");
    e.artiste_album = prop("ALBUMARTIST");
    e.genre = prop("GENRE");
    e.piste = prop("TRACKNUMBER");
    e.disque = prop("DISCNUMBER");
    e.date = prop("DATE");
    e.gain_piste = prop("REPLAYGAIN_TRACK_GAIN");
    e.gain_album = prop("REPLAYGAIN_ALBUM_GAIN");
    e.crete_piste = prop("REPLAYGAIN_TRACK_PEAK");
    e.crete_album = prop("REPLAYGAIN_ALBUM_PEAK");
    e.r128_piste = prop("R128_TRACK_GAIN");
    e.r128_album = prop("R128_ALBUM_GAIN");
    e.paroles = prop("LYRICS");
    return e;
}

// The tag of the file's primary tag type, else the first tag it has.
std::optional<ElementsEtiquette> etiquette_principale(TagLib::File* f)
{
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(f)) {
        if (mp3->hasID3v2Tag())
            return depuis_id3v2(*mp3->ID3v2Tag());
        if (mp3->hasAPETag())
            return depuis_ape(*mp3->APETag());
        if (mp3->hasID3v1Tag())
            return depuis_proprietes(*mp3->ID3v1Tag());
        return std::nullopt;
    }
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(f)) {
        if (flac->hasXiphComment() || !flac->pictureList().isEmpty())
            return depuis_xiph(*flac->xiphComment(true), flac);
        if (flac->hasID3v2Tag())
            return depuis_id3v2(*flac->ID3v2Tag());
        if (flac->hasID3v1Tag())
            return depuis_proprietes(*flac->ID3v1Tag());
        return std::nullopt;
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(f)) {
        if (mp4->hasMP4Tag())
            return depuis_mp4(*mp4->tag());
        return std::nullopt;
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(f)) {
        if (wav->hasID3v2Tag())
            return depuis_id3v2(*wav->ID3v2Tag());
        if (wav->hasInfoTag())
            return depuis_proprietes(*wav->InfoTag());
        return std::nullopt;
    }
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(f)) {
        if (aiff->hasID3v2Tag())
            return depuis_id3v2(*aiff->tag());
        return std::nullopt;
    }
    if (auto* ape = dynamic_cast<TagLib::APE::File*>(f)) {
        if (ape->hasAPETag())
            return depuis_ape(*ape->APETag());
        return std::nullopt;
    }
    TagLib::Tag* t = f->tag();
    if (!t)
        return std::nullopt;
    if (auto* x = dynamic_cast<TagLib::Ogg::XiphComment*>(t))
        return depuis_xiph(*x, nullptr);
    if (t->isEmpty())
        return std::nullopt;
    return depuis_proprietes(*t);
}

std::uint32_t bits_par_echantillon(const TagLib::AudioProperties* p)
{
    if (auto* x = dynamic_cast<const TagLib::FLAC::Properties*>(p))
        return static_cast<std::uint32_t>(x->bitsPerSample());
    if (auto* x = dynamic_cast<const TagLib::MP4::Properties*>(p))
        return static_cast<std::uint32_t>(x->bitsPerSample());
    if (auto* x = dynamic_cast<const TagLib::RIFF::WAV::Properties*>(p))
        return static_cast<std::uint32_t>(x->bitsPerSample());
    if (auto* x = dynamic_cast<const TagLib::RIFF::AIFF::Properties*>(p))
        return static_cast<std::uint32_t>(x->bitsPerSample());
    if (auto* x = dynamic_cast<const TagLib::ASF::Properties*>(p))
        return static_cast<std::uint32_t>(x->bitsPerSample());
    return 0;
}

std::uint32_t positif(int n)
{
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

} // namespace

std::expected<LectureEtiquettes, std::string> lire_etiquettes(const std::filesystem::path& chemin, bool images)
{
    TagLib::FileRef ref(chemin.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid())
        return std::unexpected(std::string("type de fichier non reconnu ou fichier abîmé"));
    LectureEtiquettes l;
    if (const auto* p = ref.audioProperties()) {
        l.proprietes.duree_ms = positif(p->lengthInMilliseconds());
        l.proprietes.debit_kbps = positif(p->bitrate());
        l.proprietes.frequence = positif(p->sampleRate());
        l.proprietes.canaux = positif(p->channels());
        l.proprietes.bits = bits_par_echantillon(p);
    }
    l.etiquette = etiquette_principale(ref.file());
    if (!images && l.etiquette)
        l.etiquette->images.clear();
    return l;
}

} // namespace zizuze::musique
