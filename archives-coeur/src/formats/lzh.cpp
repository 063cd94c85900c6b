// LHA archives through liblhasa, which reads the engine's stream through callbacks. The
// CRC-16 of each entry is checked here, over the decoded content.
#include "archives_coeur/format.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <lhasa.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

namespace zizuze::archives {
namespace {

constexpr std::uint64_t entrees_lzh_max = 1000001;
constexpr std::string_view prefixe_erreur = "LHA decode error: ";

struct EtatLha {
    Flux* flux = nullptr;
    std::uint64_t position = 0;
    bool fin_atteinte = false;
    std::optional<std::uint64_t> debut_entete;  // where the first read of a header search began
    std::optional<ErreurEs> erreur;
};

int lire_rappel(void* h, void* tampon, size_t n) {
    auto* e = static_cast<EtatLha*>(h);
    if (!e->debut_entete) e->debut_entete = e->position;
    auto lu = e->flux->lire_plein(std::span(static_cast<std::uint8_t*>(tampon), n));
    if (!lu) {
        e->erreur = lu.error();
        return -1;
    }
    if (*lu < n) e->fin_atteinte = true;
    e->position += *lu;
    return static_cast<int>(*lu);
}

int sauter_rappel(void* h, size_t n) {
    auto* e = static_cast<EtatLha*>(h);
    auto r = e->flux->positionner(Origine::Courant, static_cast<std::int64_t>(n));
    if (!r) {
        e->erreur = r.error();
        return 0;
    }
    e->position = *r;
    return 1;
}

const LHAInputStreamType type_flux = {lire_rappel, sauter_rappel, nullptr};

std::uint16_t crc16(std::uint16_t crc, std::span<const std::uint8_t> octets) {
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            std::uint16_t c = static_cast<std::uint16_t>(i);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
            t[i] = c;
        }
        return t;
    }();
    for (std::uint8_t o : octets) crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ o) & 0xFF]);
    return crc;
}

// The reader over one stream with its liblhasa reader.
class ArchiveLha {
public:
    ArchiveLha(Flux& flux, std::uint64_t longueur) : longueur_(longueur) {
        etat_.flux = &flux;
        flux_ = lha_input_stream_new(&type_flux, &etat_);
        if (flux_) lecteur_ = lha_reader_new(flux_);
        if (lecteur_) lha_reader_set_dir_policy(lecteur_, LHA_READER_DIR_PLAIN);
    }
    ~ArchiveLha() {
        if (lecteur_) lha_reader_free(lecteur_);
        if (flux_) lha_input_stream_free(flux_);
    }
    ArchiveLha(const ArchiveLha&) = delete;
    ArchiveLha& operator=(const ArchiveLha&) = delete;

    // The next header, none at the end of the archive, or the reader's failure.
    std::expected<LHAFileHeader*, ErreurArchive> suivant() {
        if (!lecteur_) return std::unexpected(Plafond{"mémoire"});
        etat_.debut_entete.reset();
        LHAFileHeader* h = lha_reader_next_file(lecteur_);
        if (h) return h;
        const std::uint64_t avant = etat_.debut_entete.value_or(etat_.position);
        if (etat_.erreur) {
            ErreurArchive e = erreur_archive_depuis_es(*etat_.erreur);
            if (e.est<Annule>()) return std::unexpected(e);
            return std::unexpected(Corrompue{std::string(prefixe_erreur) + etat_.erreur->texte()});
        }
        // The end: a zero header size, or the end of the data right where a header would start.
        if (avant >= longueur_ || octet_a(avant) == 0) return nullptr;
        if (etat_.fin_atteinte) return std::unexpected(Corrompue{std::string(prefixe_erreur) + "en-tête tronqué"});
        return std::unexpected(Corrompue{std::string(prefixe_erreur) + "en-tête illisible"});
    }

    LHAReader* lecteur() { return lecteur_; }
    EtatLha& etat() { return etat_; }

private:
    // The byte at an offset, read without disturbing liblhasa's view of the stream.
    std::optional<std::uint8_t> octet_a(std::uint64_t decalage) {
        auto ici = etat_.flux->positionner(Origine::Courant, 0);
        if (!ici || !etat_.flux->positionner(Origine::Debut, static_cast<std::int64_t>(decalage))) return std::nullopt;
        std::uint8_t o = 0xFF;
        auto n = etat_.flux->lire_plein(std::span(&o, 1));
        (void)etat_.flux->positionner(Origine::Debut, static_cast<std::int64_t>(*ici));
        if (!n || *n != 1) return std::nullopt;
        return o;
    }

    EtatLha etat_;
    std::uint64_t longueur_;
    LHAInputStream* flux_ = nullptr;
    LHAReader* lecteur_ = nullptr;
};

bool est_dossier(const LHAFileHeader* h) {
    return std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 && !h->symlink_target;
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Name bytes that are not UTF-8 are Shift-JIS (Japanese writers), decoded whole so that a
// trail byte 0x5C is never taken for a separator. A Unix writer stores its file system's
// bytes, and bytes that do not read as Shift-JIS are kept as they are: no two names merge.
std::string decoder_nom_lha(std::string_view octets, bool ecrivain_unix) {
    if (ecrivain_unix || utf8_valide(octets)) return nom_stocke(octets);
    UErrorCode e = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-31j", &e);
    if (U_FAILURE(e)) return nom_stocke(octets);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    std::u16string u(octets.size() * 2 + 1, u'\0');
    const int32_t n = ucnv_toUChars(c, u.data(), static_cast<int32_t>(u.size()), octets.data(),
                                    static_cast<int32_t>(octets.size()), &e);
    ucnv_close(c);
    if (U_FAILURE(e)) return nom_stocke(octets);
    u.resize(static_cast<std::size_t>(n));
    std::string r;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t x = u[i];
        if (x >= 0xD800 && x <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)
            x = 0x10000 + ((x - 0xD800) << 10) + (u[++i] - 0xDC00);
        ajouter_utf8(r, x);
    }
    return r;
}

std::string utf16le_vers_utf8(std::span<const std::uint8_t> o, bool separateurs) {
    std::string r;
    for (std::size_t i = 0; i + 1 < o.size(); i += 2) {
        char32_t x = le16(o.data() + i);
        if (x >= 0xD800 && x <= 0xDBFF && i + 3 < o.size()) {
            const char32_t y = le16(o.data() + i + 2);
            if (y >= 0xDC00 && y <= 0xDFFF) {
                x = 0x10000 + ((x - 0xD800) << 10) + (y - 0xDC00);
                i += 2;
            }
        }
        if (separateurs && (x == 0xFFFF || x == 0xFF)) x = '/';
        ajouter_utf8(r, x);
    }
    return r;
}

// The stored path read from the header's own bytes: the base name of levels 0 and 1, the
// name and folder extensions, and their UTF-16 forms, which win when present. None when the
// header is of a form read otherwise (level 3) or does not hold together.
std::optional<std::string> chemin_brut_lha(const LHAFileHeader* h) {
    const std::uint8_t* b = h->raw_data;
    const std::size_t n = h->raw_data_len;
    if (!b || n < 26 || h->header_level > 2) return std::nullopt;
    const bool ecrivain_unix = h->os_type == LHA_OS_TYPE_UNIX;
    std::optional<std::string> nom, dossier, nom16, dossier16;
    std::size_t pos = 0, taille = 0;
    if (h->header_level < 2) {
        const std::size_t lg = b[21];
        if (22 + lg > n) return std::nullopt;
        std::string base(reinterpret_cast<const char*>(b + 22), lg);
        std::replace(base.begin(), base.end(), '\xff', '/');
        nom = decoder_nom_lha(base, ecrivain_unix);
        if (h->header_level == 1) {
            pos = 22 + lg + 5;
            if (pos > n) return std::nullopt;
            taille = le16(b + pos - 2);
        }
    } else {
        pos = 26;
        taille = le16(b + 24);
    }
    while (taille != 0) {
        if (taille < 3 || pos + taille > n) break;
        std::span<const std::uint8_t> donnees(b + pos + 1, taille - 3);
        const std::string_view brut(reinterpret_cast<const char*>(donnees.data()), donnees.size());
        switch (b[pos]) {
        case 0x01: nom = decoder_nom_lha(brut, ecrivain_unix); break;
        case 0x02: {
            std::string d(brut);
            std::replace(d.begin(), d.end(), '\xff', '/');
            dossier = decoder_nom_lha(d, ecrivain_unix);
            break;
        }
        case 0x44: nom16 = utf16le_vers_utf8(donnees, false); break;
        case 0x45: dossier16 = utf16le_vers_utf8(donnees, true); break;
        default: break;
        }
        const std::size_t suivant = le16(b + pos + taille - 2);
        pos += taille;
        taille = suivant;
    }
    if (nom16) nom = nom16;
    if (dossier16) dossier = dossier16;
    if (!nom && !dossier) return std::nullopt;
    std::string c = dossier.value_or("");
    if (!c.empty() && !c.ends_with('/') && nom && !nom->empty()) c += '/';
    return c + nom.value_or("");
}

std::string chemin_lha(const LHAFileHeader* h) {
    std::string c;
    if (auto brut = chemin_brut_lha(h)) {
        c = std::move(*brut);
    } else {
        c = h->path ? h->path : "";
        if (h->filename) c += h->filename;
    }
    std::replace(c.begin(), c.end(), '\\', '/');
    if (c.size() > 1 && c.ends_with('/')) c.pop_back();
    return c;
}

// The decoded content of the current entry, its CRC-16 kept as it goes.
class LecteurEntreeLha final : public Lecteur {
public:
    explicit LecteurEntreeLha(ArchiveLha& a) : archive_(a) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override {
        std::size_t n = lha_reader_read(archive_.lecteur(), tampon.data(), tampon.size());
        if (archive_.etat().erreur) {
            ErreurEs e = std::move(*archive_.etat().erreur);
            archive_.etat().erreur.reset();
            return std::unexpected(std::move(e));
        }
        crc_ = crc16(crc_, tampon.first(n));
        total_ += n;
        return n;
    }
    std::uint16_t crc() const { return crc_; }
    std::uint64_t total() const { return total_; }

private:
    ArchiveLha& archive_;
    std::uint16_t crc_ = 0;
    std::uint64_t total_ = 0;
};

class LecteurFormatLzh final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override {
        ArchiveLha a(flux, liste.taille);
        for (;;) {
            auto h = a.suivant();
            if (!h) return std::unexpected(h.error());
            if (!*h) return {};
            EntreeArchive e;
            e.chemin = chemin_lha(*h);
            e.index = liste.entrees.size();
            e.dossier = est_dossier(*h);
            e.lien = (*h)->symlink_target != nullptr;
            if (!e.dossier && !e.lien) {
                e.taille = (*h)->length;
                e.taille_compressee = (*h)->compressed_length;
            }
            liste.entrees.push_back(std::move(e));
            if (liste.entrees.size() >= entrees_lzh_max) return {};
        }
    }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        const auto haut = plus_haut_selectionne(selection, liste.entrees.size());
        if (!haut) return {};
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        ArchiveLha a(**source, liste.taille);
        for (std::uint64_t j = 0;; ++j) {
            auto h = a.suivant();
            if (!h) return std::unexpected(h.error());
            if (!*h) return {};
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            if (j > *haut) return {};
            if (!est_selectionne(selection, j)) continue;
            const EntreeArchive& e = liste.entrees[j];
            if (e.dossier || e.lien) {
                LecteurVide vide;
                if (auto r = copier_entree(e, vide, recepteur, controle); !r) return r;
                continue;
            }
            if (!lha_decoder_for_name((*h)->compress_method)) {
                if (auto r = signaler_echec_entree(e, NonPrisEnCharge{"méthode LZH"}, recepteur); !r) return r;
                continue;
            }
            auto voulu = recepteur.commencer_entree(e);
            if (!voulu) return std::unexpected(voulu.error());
            if (!*voulu) continue;
            nommer_entree_courante(controle, e.chemin);
            LecteurEntreeLha contenu(a);
            Resultat r = copier_donnees(contenu, recepteur, controle);
            if (!r && r.error().est<Annule>()) {
                (void)recepteur.finir_entree(e, r);
                return r;
            }
            if (r && contenu.total() < (*h)->length && a.etat().fin_atteinte) r = std::unexpected(Tronquee{});
            else if (r && (contenu.crc() != (*h)->crc || contenu.total() != (*h)->length))
                r = std::unexpected(Corrompue{"somme de contrôle"});
            controle.entrees_faites.fetch_add(1, std::memory_order_relaxed);
            if (auto f = recepteur.finir_entree(e, r); !f) return f;
        }
    }
};

} // namespace

const LecteurFormat* lecteur_lzh() {
    static const LecteurFormatLzh lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
