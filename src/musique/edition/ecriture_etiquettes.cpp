#include "musique/edition/ecriture_etiquettes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "musique/collections/fiches.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/fichiers/verification.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

// One edit at a time: two edits of one file would each replace the other's copy.
std::mutex g_editions;

TagLib::String t8(const std::string& s)
{
    return TagLib::String(s, TagLib::String::UTF8);
}

// The cleaned text, or none when it is to be removed.
std::optional<std::string> propre(const std::string& brut)
{
    auto t = texte_etiquette_propre(brut);
    if (t.empty())
        return std::nullopt;
    return t;
}

struct Image {
    std::string mime;
    TagLib::ByteVector octets;
};

std::string annee_dans(const std::string& date, std::uint32_t annee)
{
    if (date.size() >= 4)
        return fmt::format("{:04}", annee) + date.substr(4);
    return fmt::format("{}", annee);
}

// ID3v2 ------------------------------------------------------------------------------
void id3_texte(TagLib::ID3v2::Tag& tag, const char* trame, const std::optional<std::string>& valeur)
{
    if (!valeur)
        return;
    tag.removeFrames(trame);
    if (auto t = propre(*valeur)) {
        auto* f = new TagLib::ID3v2::TextIdentificationFrame(trame, TagLib::String::UTF8);
        f->setText(t8(*t));
        tag.addFrame(f);
    }
}

void id3_appliquer(TagLib::ID3v2::Tag& tag, const ChampsEtiquettes& c, const std::optional<Image>& image)
{
    id3_texte(tag, "TIT2", c.titre);
    id3_texte(tag, "TPE1", c.artiste);
    id3_texte(tag, "TALB", c.album);
    id3_texte(tag, "TPE2", c.artisteAlbum);
    id3_texte(tag, "TCON", c.genre);
    if (c.piste) {
        tag.removeFrames("TRCK");
        if (*c.piste)
            id3_texte(tag, "TRCK", std::to_string(*c.piste));
    }
    if (c.annee) {
        std::string ancienne;
        if (auto l = tag.frameList("TDRC"); !l.isEmpty())
            ancienne = l.front()->toString().to8Bit(true);
        tag.removeFrames("TDRC");
        tag.removeFrames("TYER");
        if (*c.annee)
            id3_texte(tag, "TDRC", annee_dans(ancienne, *c.annee));
    }
    if (image) {
        auto images = tag.frameList("APIC");
        for (auto* f : images)
            if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
                p && p->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                tag.removeFrame(f);
        auto* p = new TagLib::ID3v2::AttachedPictureFrame;
        p->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        p->setMimeType(image->mime);
        p->setPicture(image->octets);
        tag.addFrame(p);
    }
}

// Vorbis comments ---------------------------------------------------------------------
void xiph_texte(TagLib::Ogg::XiphComment& tag, const char* cle, const std::optional<std::string>& valeur)
{
    if (!valeur)
        return;
    tag.removeFields(cle);
    if (auto t = propre(*valeur))
        tag.addField(cle, t8(*t), true);
}

TagLib::FLAC::Picture* image_flac(const Image& image)
{
    auto* p = new TagLib::FLAC::Picture;
    p->setType(TagLib::FLAC::Picture::FrontCover);
    p->setMimeType(image.mime);
    p->setData(image.octets);
    return p;
}

void xiph_appliquer(TagLib::Ogg::XiphComment& tag, const ChampsEtiquettes& c)
{
    xiph_texte(tag, "TITLE", c.titre);
    xiph_texte(tag, "ARTIST", c.artiste);
    xiph_texte(tag, "ALBUM", c.album);
    xiph_texte(tag, "ALBUMARTIST", c.artisteAlbum);
    xiph_texte(tag, "GENRE", c.genre);
    if (c.piste) {
        tag.removeFields("TRACKNUMBER");
        if (*c.piste)
            tag.addField("TRACKNUMBER", TagLib::String::number(static_cast<int>(*c.piste)), true);
    }
    if (c.annee) {
        std::string date;
        if (auto l = tag.fieldListMap()["DATE"]; !l.isEmpty())
            date = l.front().to8Bit(true);
        bool avait_annee = !tag.fieldListMap()["YEAR"].isEmpty();
        tag.removeFields("DATE");
        tag.removeFields("YEAR");
        if (*c.annee) {
            tag.addField("DATE", t8(annee_dans(date, *c.annee)), true);
            // The reader takes YEAR first: a stale one would hide the new date.
            if (avait_annee)
                tag.addField("YEAR", TagLib::String::number(static_cast<int>(*c.annee)), true);
        }
    }
}

void xiph_image(TagLib::Ogg::XiphComment& tag, const Image& image)
{
    for (auto* p : tag.pictureList())
        if (p->type() == TagLib::FLAC::Picture::FrontCover)
            tag.removePicture(p, true);
    tag.addPicture(image_flac(image));
}

// MP4 -----------------------------------------------------------------------------------
void mp4_texte(TagLib::MP4::Tag& tag, const char* cle, const std::optional<std::string>& valeur)
{
    if (!valeur)
        return;
    tag.removeItem(cle);
    if (auto t = propre(*valeur))
        tag.setItem(cle, TagLib::StringList(t8(*t)));
}

void mp4_appliquer(TagLib::MP4::Tag& tag, const ChampsEtiquettes& c, const std::optional<Image>& image)
{
    mp4_texte(tag, "\251nam", c.titre);
    mp4_texte(tag, "\251ART", c.artiste);
    mp4_texte(tag, "\251alb", c.album);
    mp4_texte(tag, "aART", c.artisteAlbum);
    mp4_texte(tag, "\251gen", c.genre);
    if (c.piste) {
        int total = tag.contains("trkn") ? tag.item("trkn").toIntPair().second : 0;
        tag.removeItem("trkn");
        if (*c.piste)
            tag.setItem("trkn", TagLib::MP4::Item(static_cast<int>(*c.piste), total));
    }
    if (c.annee) {
        std::string date;
        if (tag.contains("\251day"))
            date = tag.item("\251day").toStringList().toString().to8Bit(true);
        tag.removeItem("\251day");
        if (*c.annee)
            tag.setItem("\251day", TagLib::StringList(t8(annee_dans(date, *c.annee))));
    }
    if (image) {
        // MP4 covers carry no kind: the first is the one players show, the others stay.
        TagLib::MP4::CoverArtList couvertures;
        if (tag.contains("covr"))
            couvertures = tag.item("covr").toCoverArtList();
        auto format = image->mime == "image/png" ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
        TagLib::MP4::CoverArtList nouvelles;
        nouvelles.append(TagLib::MP4::CoverArt(format, image->octets));
        for (auto it = couvertures.begin(); it != couvertures.end(); ++it)
            if (it != couvertures.begin())
                nouvelles.append(*it);
        tag.setItem("covr", nouvelles);
    }
}

// APE -----------------------------------------------------------------------------------
void ape_texte(TagLib::APE::Tag& tag, const char* cle, const std::optional<std::string>& valeur)
{
    if (!valeur)
        return;
    tag.removeItem(cle);
    if (auto t = propre(*valeur))
        tag.addValue(cle, t8(*t), true);
}

void ape_appliquer(TagLib::APE::Tag& tag, const ChampsEtiquettes& c, const std::optional<Image>& image)
{
    ape_texte(tag, "Title", c.titre);
    ape_texte(tag, "Artist", c.artiste);
    ape_texte(tag, "Album", c.album);
    ape_texte(tag, "Album Artist", c.artisteAlbum);
    ape_texte(tag, "Genre", c.genre);
    if (c.piste) {
        tag.removeItem("Track");
        if (*c.piste)
            tag.addValue("Track", TagLib::String::number(static_cast<int>(*c.piste)), true);
    }
    if (c.annee) {
        tag.removeItem("Year");
        if (*c.annee)
            tag.addValue("Year", TagLib::String::number(static_cast<int>(*c.annee)), true);
    }
    if (image) {
        TagLib::ByteVector donnees("cover.");
        donnees.append(image->mime == "image/png" ? "png" : "jpg");
        donnees.append('\0');
        donnees.append(image->octets);
        tag.setData("Cover Art (Front)", donnees);
    }
}

// The copy beside the file, named with the same extension so the reader knows its format.
struct Copie {
    fs::path chemin;
    bool gardee = false;
    ~Copie()
    {
        if (!gardee && !chemin.empty())
            ::unlink(chemin.c_str());
    }
};

// Copies what is left of `in` to `out`; `total` counts the bytes written. 0, or the errno value.
int copier_octets(int in, int out, off_t& total)
{
    char tampon[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : 0;
        if (int e = plateforme::ecrire_tout(out, std::string_view(tampon, static_cast<std::size_t>(n))))
            return e;
        total += n;
    }
}

std::expected<void, std::string> copier_a_cote(const fs::path& source, Copie& copie)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    struct stat st{};
    if (::fstat(in, &st) != 0) {
        int e = errno;
        ::close(in);
        return std::unexpected(coquille::texte_erreur_systeme(e));
    }
    std::string modele = (source.parent_path() / ("." + source.stem().string() + ".XXXXXX")).string();
    std::string ext = source.extension().string();
    modele += ext;
    std::vector<char> nom(modele.begin(), modele.end());
    nom.push_back('\0');
    int out = ::mkostemps(nom.data(), static_cast<int>(ext.size()), O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return std::unexpected(fmt::format("écriture impossible : {}", coquille::texte_erreur_systeme(e)));
    }
    copie.chemin = nom.data();
    off_t copie_taille = 0;
    int erreur = copier_octets(in, out, copie_taille);
    (void)::fchmod(out, st.st_mode & 07777);
    if (!erreur && ::fsync(out) != 0)
        erreur = errno;
    ::close(in);
    if (::close(out) != 0 && !erreur)
        erreur = errno;
    if (erreur)
        return std::unexpected(fmt::format("écriture impossible : {}", coquille::texte_erreur_systeme(erreur)));
    return {};
}

std::expected<void, std::string> synchroniser(const fs::path& p)
{
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        int e = errno;
        if (fd >= 0)
            ::close(fd);
        return std::unexpected(fmt::format("écriture impossible : {}", coquille::texte_erreur_systeme(e)));
    }
    ::close(fd);
    return {};
}

// Writes the fields into the copy with the tag library; the copy is closed on return.
std::expected<void, std::string> appliquer_etiquettes(const fs::path& copie, const ChampsEtiquettes& c,
                                                     const std::optional<Image>& image)
{
    TagLib::FileRef ref(copie.c_str(), false);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid())
        return std::unexpected(std::string("étiquettes non modifiables pour ce format : fichier illisible"));
    TagLib::File* f = ref.file();
    bool fait = false;
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(f)) {
        auto* tag = mp3->ID3v2Tag(true);
        if (!tag)
            return std::unexpected(std::string("étiquettes non modifiables pour ce format"));
        id3_appliquer(*tag, c, image);
        fait = mp3->save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(f)) {
        id3_appliquer(*wav->ID3v2Tag(), c, image);
        fait = wav->save();
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(f)) {
        id3_appliquer(*aiff->tag(), c, image);
        fait = aiff->save();
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(f)) {
        auto* tag = flac->xiphComment(true);
        xiph_appliquer(*tag, c);
        if (image) {
            for (auto* p : flac->pictureList())
                if (p->type() == TagLib::FLAC::Picture::FrontCover)
                    flac->removePicture(p, true);
            flac->addPicture(image_flac(*image));
        }
        fait = flac->save();
    } else if (auto* tag = dynamic_cast<TagLib::Ogg::XiphComment*>(f->tag());
               tag && (dynamic_cast<TagLib::Ogg::Vorbis::File*>(f) || dynamic_cast<TagLib::Ogg::Opus::File*>(f) ||
                       dynamic_cast<TagLib::Ogg::Speex::File*>(f))) {
        xiph_appliquer(*tag, c);
        if (image)
            xiph_image(*tag, *image);
        fait = f->save();
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(f)) {
        if (!mp4->tag())
            return std::unexpected(std::string("étiquettes non modifiables pour ce format"));
        mp4_appliquer(*mp4->tag(), c, image);
        fait = mp4->save();
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(f)) {
        ape_appliquer(*ape->APETag(true), c, image);
        fait = ape->save();
    } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(f)) {
        ape_appliquer(*mpc->APETag(true), c, image);
        fait = mpc->save();
    } else if (auto* wv = dynamic_cast<TagLib::WavPack::File*>(f)) {
        ape_appliquer(*wv->APETag(true), c, image);
        fait = wv->save();
    } else {
        return std::unexpected(std::string("étiquettes non modifiables pour ce format"));
    }
    if (!fait)
        return std::unexpected(std::string("écriture impossible : le lecteur d'étiquettes n'a pas pu écrire"));
    return {};
}

// Copies every byte of `source` over `cible` itself (same file, same inode), then cuts it
// to that length and flushes it.
std::expected<void, std::string> recopier_sur(const fs::path& source, const fs::path& cible)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(fmt::format("écriture impossible : {}", coquille::texte_erreur_systeme(errno)));
    int out = ::open(cible.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return std::unexpected(fmt::format("écriture impossible : {}", coquille::texte_erreur_systeme(e)));
    }
    off_t total = 0;
    int erreur = copier_octets(in, out, total);
    if (!erreur && ::ftruncate(out, total) != 0)
        erreur = errno;
    if (!erreur && ::fsync(out) != 0)
        erreur = errno;
    ::close(in);
    if (::close(out) != 0 && !erreur)
        erreur = errno;
    if (erreur)
        return std::unexpected(fmt::format("écriture impossible : {}", coquille::texte_erreur_systeme(erreur)));
    return {};
}

// A file with other names (hard links) is written in place, so that every name sees the new
// tags; its former content waits beside it until the new one is whole, and is put back
// when the write fails.
std::expected<void, std::string> ecrire_sur_place(const fs::path& cible, const fs::path& nouveau)
{
    Copie ancien;
    if (auto r = copier_a_cote(cible, ancien); !r)
        return r;
    auto r = recopier_sur(nouveau, cible);
    if (r)
        return {};
    if (!recopier_sur(ancien.chemin, cible)) {
        ancien.gardee = true;
        return std::unexpected(fmt::format("{} ; l'ancien contenu est gardé dans {}", r.error(),
                                           coquille::chemin_lisible(ancien.chemin)));
    }
    return r;
}

} // namespace

std::optional<std::uint32_t> piste_demandee(const nlohmann::json& v)
{
    if (v.is_number_unsigned())
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), PISTE_MAX));
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(std::min<std::int64_t>(v.get<std::int64_t>(), PISTE_MAX));
    return std::nullopt;
}

std::optional<std::uint32_t> annee_demandee(const nlohmann::json& v)
{
    std::optional<std::uint64_t> n;
    if (v.is_number_unsigned())
        n = v.get<std::uint64_t>();
    else if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        n = static_cast<std::uint64_t>(v.get<std::int64_t>());
    if (!n)
        return std::nullopt;
    return *n >= 1000 && *n <= 3000 ? static_cast<std::uint32_t>(*n) : 0u;
}

std::expected<void, std::string> ecrire_etiquettes_fichier(const ChampsEtiquettes& c)
{
    // The cover is checked before anything is opened or copied.
    std::optional<Image> image;
    if (c.pochette) {
        auto sorte = sorte_image(*c.pochette);
        if (sorte != "jpg" && sorte != "png")
            return std::unexpected(std::string("pochette refusée : JPEG ou PNG seulement"));
        if (c.pochette->size() > POCHETTE_MAX)
            return std::unexpected(std::string("pochette trop lourde (12 Mo au plus)"));
        image = Image{*sorte == "png" ? "image/png" : "image/jpeg",
                      TagLib::ByteVector(reinterpret_cast<const char*>(c.pochette->data()),
                                         static_cast<unsigned>(c.pochette->size()))};
    }
    std::lock_guard verrou(g_editions);
    if (musique_extension_audio(c.chemin) == "wma")
        return std::unexpected(std::string("étiquettes non modifiables pour ce format : WMA"));
    if (::access(c.chemin.c_str(), R_OK) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));

    Copie copie;
    if (auto r = copier_a_cote(c.chemin, copie); !r)
        return r;

    // The tag library writes through its own buffered stream: the copy is whole only once
    // it is closed, before it is flushed and takes the file's place.
    if (auto r = appliquer_etiquettes(copie.chemin, c, image); !r)
        return r;
    if (auto s = synchroniser(copie.chemin); !s)
        return s;
    struct stat st{};
    if (::lstat(c.chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
        return ecrire_sur_place(c.chemin, copie.chemin);
    if (::rename(copie.chemin.c_str(), c.chemin.c_str()) != 0)
        return std::unexpected(fmt::format("écriture impossible : {}", coquille::texte_erreur_systeme(errno)));
    copie.gardee = true;
    return {};
}

} // namespace zizuze::musique
