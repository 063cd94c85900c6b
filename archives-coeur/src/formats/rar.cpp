// RAR 4 and RAR 5 archives, single or in volumes. Our header scanner lists them and finds the
// volumes by name; the platform's RAR readers (libarchive) decode the content. Encrypted
// content cannot be decoded with what the platform offers: it is refused with a clear error.
#include "archives_coeur/format.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/formats/rar_entetes.hpp"
#include "archives_coeur/base/texte.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zizuze::archives {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t volumes_max = 10000;

bool volume_existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// What an encrypted archive or entry answers: no password, one is required; with one, the
// platform cannot decrypt.
ErreurArchive refus_chiffrement(const std::optional<std::string>& mdp) {
    if (mdp) return NonPrisEnCharge{"RAR chiffré"};
    return MotDePasseRequis{};
}

bool erreur_d_arret(const ErreurArchive& e) {
    return e.est<MotDePasseRequis>() || e.est<VolumeManquant>() || e.est<Tronquee>() || e.est<Annule>() ||
           e.est<EspaceInsuffisant>();
}

// A libarchive failure as the engine's error.
ErreurArchive erreur_libarchive(archive* a, bool donnees, const std::optional<std::string>& mdp) {
    const char* m = archive_error_string(a);
    std::string message = m ? m : "";
    std::string bas = minuscules_ascii(message);
    auto contient = [&](std::string_view s) { return bas.find(s) != std::string::npos; };
    if (contient("truncat") || contient("premature") || contient("unexpected end") || contient("eof"))
        return Tronquee{};
    if (contient("encrypt") || contient("password")) return refus_chiffrement(mdp);
    if (contient("crc") || contient("checksum")) return Corrompue{"données abîmées (somme de contrôle)"};
    if (contient("unsupported") || contient("not supported") || contient("unknown compression"))
        return NonPrisEnCharge{"RAR : " + message};
    if (!donnees || message.empty()) return Corrompue{"archive RAR abîmée"};
    return Corrompue{"RAR : " + message};
}

// What the receiver is told of an entry's failure. The refusal of encrypted content keeps its
// own code, so that the report says why.
ErreurArchive pour_recepteur(const ErreurArchive& e) {
    if (e.est<MotDePasseRequis>() || e.est<MotDePasseFaux>() || e.est<Tronquee>() || e.est<Annule>() ||
        e.est<VolumeManquant>())
        return e;
    return en_corrompue(e);
}

// The CRC32 of each entry's content as the headers give it (none when they do not), in
// listing order. libarchive does not check stored entries: the copy checks them all.
std::vector<std::optional<std::uint32_t>> sommes_des_entrees(const std::vector<fs::path>& volumes) {
    std::vector<std::optional<std::uint32_t>> sommes;
    for (const auto& p : volumes) {
        auto v = scanner_volume_rar(p);
        if (!v) return {};
        for (const FichierRar& f : v->fichiers) {
            if (!f.suite_avant) sommes.push_back(f.crc);
            else if (!sommes.empty()) sommes.back() = f.crc;
        }
    }
    return sommes;
}

// The volumes, read by the platform's RAR readers through our callbacks: every chunk read
// waits out a pause and stops on a cancel, also while the reader decodes or skips entries
// nobody asked for.
struct LectureVolumesRar {
    struct Volume {
        LectureVolumesRar* lecture = nullptr;
        std::string chemin;
        int fd = -1;
    };
    std::vector<Volume> volumes;
    const ControleTache* controle = nullptr;
    std::vector<std::uint8_t> tampon = std::vector<std::uint8_t>(taille_morceau);
    bool annulee = false;

    static int ouvrir(archive* a, void* d) {
        auto* v = static_cast<Volume*>(d);
        v->fd = ::open(v->chemin.c_str(), O_RDONLY | O_CLOEXEC);
        if (v->fd >= 0) return ARCHIVE_OK;
        archive_set_error(a, errno, "ouverture de %s impossible", v->chemin.c_str());
        return ARCHIVE_FATAL;
    }
    static la_ssize_t lire(archive* a, void* d, const void** bloc) {
        auto* v = static_cast<Volume*>(d);
        LectureVolumesRar& l = *v->lecture;
        if (l.controle && !verifier_pause_annulation(*l.controle)) {
            l.annulee = true;
            archive_set_error(a, ECANCELED, "%s", std::string(marqueur_annulation).c_str());
            return -1;
        }
        for (;;) {
            ssize_t n = ::read(v->fd, l.tampon.data(), l.tampon.size());
            if (n >= 0) {
                *bloc = l.tampon.data();
                return n;
            }
            if (errno == EINTR) continue;
            archive_set_error(a, errno, "lecture de %s impossible", v->chemin.c_str());
            return -1;
        }
    }
    static la_int64_t positionner(archive* a, void* d, la_int64_t decalage, int origine) {
        auto* v = static_cast<Volume*>(d);
        off_t p = ::lseek(v->fd, static_cast<off_t>(decalage), origine);
        if (p >= 0) return p;
        archive_set_error(a, errno, "position invalide dans %s", v->chemin.c_str());
        return ARCHIVE_FATAL;
    }
    static int fermer(archive*, void* d) {
        auto* v = static_cast<Volume*>(d);
        if (v->fd >= 0) ::close(v->fd);
        v->fd = -1;
        return ARCHIVE_OK;
    }
    static int changer(archive* a, void* avant, void* apres) {
        fermer(a, avant);
        return apres ? ouvrir(a, apres) : ARCHIVE_OK;
    }

    ~LectureVolumesRar() {
        for (auto& v : volumes) fermer(nullptr, &v);
    }

    // Opens `a` over the volumes; the object must outlive the reading.
    int ouvrir_archive(archive* a, const std::vector<fs::path>& chemins, const ControleTache& c) {
        controle = &c;
        volumes.clear();
        volumes.reserve(chemins.size());
        for (const auto& p : chemins) volumes.push_back(Volume{this, p.string(), -1});
        for (auto& v : volumes)
            if (archive_read_append_callback_data(a, &v) != ARCHIVE_OK) return ARCHIVE_FATAL;
        archive_read_set_open_callback(a, &LectureVolumesRar::ouvrir);
        archive_read_set_read_callback(a, &LectureVolumesRar::lire);
        archive_read_set_seek_callback(a, &LectureVolumesRar::positionner);
        archive_read_set_close_callback(a, &LectureVolumesRar::fermer);
        archive_read_set_switch_callback(a, &LectureVolumesRar::changer);
        return archive_read_open1(a);
    }
};

class LecteurDonneesRar final : public Lecteur {
public:
    LecteurDonneesRar(archive* a, const std::optional<std::string>& mdp, std::optional<std::uint32_t> somme,
                      const bool& annulee)
        : a_(a), mdp_(mdp), somme_(somme), crc_(static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0))),
          annulee_(annulee) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override {
        la_ssize_t n = archive_read_data(a_, tampon.data(), tampon.size());
        if (n > 0) crc_ = static_cast<std::uint32_t>(::crc32(crc_, tampon.data(), static_cast<uInt>(n)));
        if (n == 0 && somme_ && *somme_ != crc_)
            return std::unexpected(erreur_archive_vers_es(Corrompue{"données abîmées (somme de contrôle)"}));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (annulee_) return std::unexpected(erreur_annulation());
        ErreurArchive e = erreur_libarchive(a_, true, mdp_);
        if (e.est<Tronquee>()) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "tronquée"));
        return std::unexpected(erreur_archive_vers_es(std::move(e)));
    }

private:
    archive* a_;
    const std::optional<std::string>& mdp_;
    std::optional<std::uint32_t> somme_;
    std::uint32_t crc_;
    const bool& annulee_;
};

class LecteurFormatRar final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux&) const override {
        auto v = scanner_volume_rar(liste.chemin);
        if (!v) return std::unexpected(v.error());
        if (v->noms_chiffres) return std::unexpected(refus_chiffrement(liste.mdp));
        if (v->volume && !v->premier) {
            auto premier = nom_premier_volume_rar(liste.chemin.filename().string());
            return std::unexpected(VolumeManquant{premier.value_or("")});
        }
        liste.format = FormatArchive::Rar;
        liste.solide = v->solide;
        liste.recuperation = v->recuperation;
        liste.noms_chiffres = false;
        liste.commentaire.reset();
        liste.volume_suivant.reset();
        std::vector<fs::path> volumes{liste.chemin};
        const bool nouvelle = v->nouvelle_numerotation;
        for (;;) {
            for (FichierRar& f : v->fichiers) {
                if (f.suite_avant) {
                    // The rest of a file begun in an earlier volume: not an entry.
                    if (!liste.entrees.empty()) liste.entrees.back().taille_compressee += f.taille_compressee;
                    continue;
                }
                EntreeArchive e;
                e.date = f.date;
                e.chemin = std::move(f.nom);
                e.index = liste.entrees.size();
                e.taille = f.taille;
                e.taille_compressee = f.taille_compressee;
                e.dossier = f.dossier;
                e.chiffree = f.chiffre;
                e.lien = f.lien;
                liste.entrees.push_back(std::move(e));
            }
            const bool suite = v->suivant || (!v->fichiers.empty() && v->fichiers.back().suite_apres);
            if (!suite) break;
            auto nom = nom_volume_rar_suivant(volumes.back().filename().string(), nouvelle);
            if (!nom) return std::unexpected(VolumeManquant{""});
            fs::path chemin = liste.chemin.parent_path() / *nom;
            if (!volume_existe(chemin)) return std::unexpected(VolumeManquant{*nom});
            if (volumes.size() >= volumes_max) return std::unexpected(Plafond{"volumes RAR"});
            volumes.push_back(chemin);
            v = scanner_volume_rar(chemin);
            if (!v) return std::unexpected(v.error());
            if (v->noms_chiffres) return std::unexpected(refus_chiffrement(liste.mdp));
        }
        liste.taille = 0;
        for (const auto& p : volumes) {
            struct stat st{};
            if (::stat(p.c_str(), &st) == 0) liste.taille += static_cast<std::uint64_t>(st.st_size);
        }
        liste.volumes = std::move(volumes);
        return {};
    }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        if (liste.noms_chiffres) return std::unexpected(refus_chiffrement(liste.mdp));
        const auto haut = plus_haut_selectionne(selection, liste.entrees.size());
        if (!haut) return {};
        for (const auto& p : liste.volumes)
            if (!volume_existe(p)) return std::unexpected(VolumeManquant{p.filename().string()});

        auto sommes = sommes_des_entrees(liste.volumes);
        if (sommes.size() != liste.entrees.size()) sommes.assign(liste.entrees.size(), std::nullopt);

        LectureVolumesRar lecture;  // outlives the reader, freed first
        archive* a = archive_read_new();
        if (!a) return std::unexpected(Plafond{"mémoire"});
        struct Liberation {
            archive* a;
            ~Liberation() { archive_read_free(a); }
        } liberation{a};
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        auto echec = [&]() -> ErreurArchive {
            if (lecture.annulee) return Annule{};
            return erreur_libarchive(a, false, liste.mdp);
        };
        if (lecture.ouvrir_archive(a, liste.volumes, controle) != ARCHIVE_OK) return std::unexpected(echec());

        for (std::uint64_t n = 0;; ++n) {
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            archive_entry* ae = nullptr;
            int rc = archive_read_next_header(a, &ae);
            if (rc == ARCHIVE_EOF) return {};
            if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
                // An encrypted entry's header is readable; only its data is refused below.
                if (lecture.annulee || !(ae && n < liste.entrees.size() && liste.entrees[n].chiffree))
                    return std::unexpected(echec());
            }
            if (n > *haut) return {};
            if (!est_selectionne(selection, n)) continue;
            const EntreeArchive& e = liste.entrees[n];
            auto voulu = recepteur.commencer_entree(e);
            if (!voulu) return std::unexpected(voulu.error());
            if (!*voulu) continue;
            nommer_entree_courante(controle, e.chemin);
            if (e.dossier || e.lien) {
                if (auto f = recepteur.finir_entree(e, {}); !f) return f;
                continue;
            }
            Resultat r;
            if (e.chiffree) {
                r = std::unexpected(refus_chiffrement(liste.mdp));
            } else {
                LecteurDonneesRar contenu(a, liste.mdp, sommes[n], lecture.annulee);
                r = copier_donnees(contenu, recepteur, controle);
            }
            controle.entrees_faites.fetch_add(1, std::memory_order_relaxed);
            if (r) {
                if (auto f = recepteur.finir_entree(e, r); !f) return f;
                continue;
            }
            ErreurArchive erreur = r.error();
            if (auto f = recepteur.finir_entree(e, std::unexpected(pour_recepteur(erreur))); !f) return f;
            if (erreur_d_arret(erreur) || liste.solide) return std::unexpected(std::move(erreur));
        }
    }
};

} // namespace

const LecteurFormat* lecteur_rar() {
    static const LecteurFormatRar lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
