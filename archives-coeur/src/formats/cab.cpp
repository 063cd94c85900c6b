// Cabinets (stored, MSZIP, LZX, Quantum) through libmspack. The library reads through a file
// system of our own whose files are views of the engine's stream, and writes an entry's content
// straight into the receiver.
#include "archives_coeur/format.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <mspack.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace zizuze::archives {
namespace {

namespace fs = std::filesystem;

constexpr const char* nom_cabinet = "cabinet";  // the first; the next ones of a set are "cabinet-N"
constexpr const char* nom_sortie = "sortie";
constexpr std::size_t cabinets_max = 256;  // a set's length, loops included

struct EtatCab;

struct FichierCab {
    EtatCab* systeme;
    bool sortie;
    std::size_t cabinet = 0;
    std::uint64_t position = 0;
};

// One cabinet file of the set: the engine's stream for the first, opened here for the others.
struct CabinetOuvert {
    std::unique_ptr<Flux> possede;
    Flux* flux = nullptr;
    std::uint64_t longueur = 0;
    std::optional<std::uint64_t> position_flux;  // where the stream stands, when known
};

struct EtatCab {
    std::vector<CabinetOuvert> cabinets;
    std::optional<ErreurEs> erreur_lecture;
    // The running extraction.
    RecepteurEntrees* recepteur = nullptr;
    ControleTache* controle = nullptr;
    std::optional<ErreurArchive> erreur_sortie;
};

// libmspack calls back through the mspack_system at the start of this record.
struct SystemeCab {
    mspack_system base;
    EtatCab* etat;
};
static_assert(std::is_standard_layout_v<SystemeCab>);

EtatCab* systeme(mspack_system* s) { return reinterpret_cast<SystemeCab*>(s)->etat; }

mspack_file* ouvrir_rappel(mspack_system* s, const char* nom, int mode) {
    bool sortie = std::strcmp(nom, nom_sortie) == 0;
    if (sortie != (mode == MSPACK_SYS_OPEN_WRITE)) return nullptr;
    std::size_t cabinet = 0;
    if (!sortie && std::strcmp(nom, nom_cabinet) != 0) {
        // Only the cabinets this reader opened itself, by their own names.
        const std::string_view n(nom), prefixe = "cabinet-";
        if (!n.starts_with(prefixe)) return nullptr;
        for (char c : n.substr(prefixe.size())) {
            if (c < '0' || c > '9' || cabinet > cabinets_max) return nullptr;
            cabinet = cabinet * 10 + static_cast<std::size_t>(c - '0');
        }
        if (cabinet == 0 || cabinet >= systeme(s)->cabinets.size()) return nullptr;
    }
    return reinterpret_cast<mspack_file*>(new FichierCab{systeme(s), sortie, cabinet});
}

void fermer_rappel(mspack_file* f) { delete reinterpret_cast<FichierCab*>(f); }

int lire_rappel(mspack_file* fichier, void* tampon, int octets) {
    auto* f = reinterpret_cast<FichierCab*>(fichier);
    EtatCab& s = *f->systeme;
    if (f->sortie || octets < 0) return -1;
    CabinetOuvert& c = s.cabinets[f->cabinet];
    if (c.position_flux != f->position) {
        if (f->position > static_cast<std::uint64_t>(INT64_MAX)) return -1;
        auto p = c.flux->positionner(Origine::Debut, static_cast<std::int64_t>(f->position));
        if (!p) {
            s.erreur_lecture = p.error();
            c.position_flux.reset();
            return -1;
        }
        c.position_flux = f->position;
    }
    auto n = c.flux->lire_plein(std::span(static_cast<std::uint8_t*>(tampon), static_cast<std::size_t>(octets)));
    if (!n) {
        s.erreur_lecture = n.error();
        c.position_flux.reset();
        return -1;
    }
    f->position += *n;
    c.position_flux = f->position;
    return static_cast<int>(*n);
}

int ecrire_rappel(mspack_file* fichier, void* tampon, int octets) {
    auto* f = reinterpret_cast<FichierCab*>(fichier);
    EtatCab& s = *f->systeme;
    if (!f->sortie || octets < 0 || !s.recepteur || !s.controle) return -1;
    if (auto v = verifier_pause_annulation(*s.controle); !v) {
        s.erreur_sortie = v.error();
        return -1;
    }
    if (auto r = s.recepteur->ecrire_donnees(std::span(static_cast<const std::uint8_t*>(tampon), static_cast<std::size_t>(octets)));
        !r) {
        s.erreur_sortie = r.error();
        return -1;
    }
    s.controle->octets_faits.fetch_add(static_cast<std::uint64_t>(octets), std::memory_order_relaxed);
    return octets;
}

int positionner_rappel(mspack_file* fichier, off_t decalage, int mode) {
    auto* f = reinterpret_cast<FichierCab*>(fichier);
    if (f->sortie) return -1;
    __int128 base = mode == MSPACK_SYS_SEEK_START ? 0
                    : mode == MSPACK_SYS_SEEK_CUR ? static_cast<__int128>(f->position)
                                                  : static_cast<__int128>(f->systeme->cabinets[f->cabinet].longueur);
    __int128 p = base + decalage;
    if (p < 0 || p > static_cast<__int128>(f->systeme->cabinets[f->cabinet].longueur)) return -1;
    f->position = static_cast<std::uint64_t>(p);
    return 0;
}

off_t dire_rappel(mspack_file* fichier) { return static_cast<off_t>(reinterpret_cast<FichierCab*>(fichier)->position); }
void message_rappel(mspack_file*, const char*, ...) {}
void* allouer_rappel(mspack_system*, std::size_t octets) { return std::malloc(octets); }
void liberer_rappel(void* p) { std::free(p); }
void copier_rappel(void* source, void* cible, std::size_t octets) { std::memmove(cible, source, octets); }

struct Decompresseur {
    explicit Decompresseur(Flux& flux, std::uint64_t longueur) {
        systeme_.base = {};
        systeme_.etat = &sys;
        systeme_.base.open = ouvrir_rappel;
        systeme_.base.close = fermer_rappel;
        systeme_.base.read = lire_rappel;
        systeme_.base.write = ecrire_rappel;
        systeme_.base.seek = positionner_rappel;
        systeme_.base.tell = dire_rappel;
        systeme_.base.message = message_rappel;
        systeme_.base.alloc = allouer_rappel;
        systeme_.base.free = liberer_rappel;
        systeme_.base.copy = copier_rappel;
        systeme_.base.null_ptr = nullptr;
        sys.cabinets.push_back({nullptr, &flux, longueur, std::nullopt});
        cab = mspack_create_cab_decompressor(&systeme_.base);
    }
    ~Decompresseur() {
        if (cab && cabinet) cab->close(cab, cabinet);
        if (cab) mspack_destroy_cab_decompressor(cab);
    }
    Decompresseur(const Decompresseur&) = delete;
    Decompresseur& operator=(const Decompresseur&) = delete;

    // The cab or reader error of a failed call.
    ErreurArchive erreur(int code) {
        if (sys.erreur_lecture) {
            ErreurEs e = std::move(*sys.erreur_lecture);
            sys.erreur_lecture.reset();
            ErreurArchive a = erreur_archive_depuis_es(e);
            if (a.est<Es>()) return Corrompue{e.texte()};
            return a;
        }
        switch (code) {
        case MSPACK_ERR_READ: return Tronquee{};
        case MSPACK_ERR_SIGNATURE: return Corrompue{"signature de cabinet"};
        case MSPACK_ERR_DATAFORMAT: return Corrompue{"données de cabinet invalides"};
        case MSPACK_ERR_CHECKSUM: return Corrompue{"somme de contrôle"};
        case MSPACK_ERR_DECRUNCH: return Corrompue{"décompression impossible"};
        case MSPACK_ERR_NOMEMORY: return Plafond{"mémoire"};
        default: return Corrompue{"cabinet illisible (" + std::to_string(code) + ")"};
        }
    }

    // The cabinet, and the next ones of its set when it names them: files in the same
    // folder, found by their plain names (any case), joined so that a file spanning
    // cabinets reads whole.
    std::expected<mscabd_cabinet*, ErreurArchive> ouvrir(const std::vector<fs::path>& volumes) {
        if (!cab) return std::unexpected(Plafond{"mémoire"});
        cabinet = cab->open(cab, nom_cabinet);
        if (!cabinet) return std::unexpected(erreur(cab->last_error(cab)));
        mscabd_cabinet* dernier = cabinet;
        while (dernier->nextname && volumes.size() == 1) {
            const std::string nom = dernier->nextname;
            if (sys.cabinets.size() >= cabinets_max) return std::unexpected(Corrompue{"jeu de cabinets sans fin"});
            auto chemin = cabinet_voisin(volumes.front().parent_path(), nom);
            if (!chemin) return std::unexpected(VolumeManquant{nom});
            auto flux = ouvrir_volumes({*chemin});
            if (!flux) return std::unexpected(flux.error());
            auto longueur = (*flux)->positionner(Origine::Fin, 0);
            if (!longueur) return std::unexpected(erreur_archive_depuis_es(longueur.error()));
            Flux* brut = flux->get();
            sys.cabinets.push_back({std::move(*flux), brut, *longueur, std::nullopt});
            // The library keeps the name's pointer for later reads: it lives as long as we do.
            const std::string& interne = noms_internes.emplace_back("cabinet-" + std::to_string(sys.cabinets.size() - 1));
            mscabd_cabinet* suivant = cab->open(cab, interne.c_str());
            if (!suivant) return std::unexpected(erreur(cab->last_error(cab)));
            // Joining a folder that spans both cabinets, the library keeps only the files of
            // the left one in it: the files that start in the continued part are noted first
            // and given back, pointing into the joined folder.
            mscabd_folder* gauche = dernier->folders;
            while (gauche && gauche->next) gauche = gauche->next;
            std::vector<FichierRepris> repris;
            for (mscabd_file* f = suivant->files; f; f = f->next)
                if (f->folder == suivant->folders && !deja_a_gauche(dernier, gauche, f))
                    repris.push_back({*f, f->filename ? f->filename : ""});
            if (int r = cab->append(cab, dernier, suivant); r != MSPACK_ERR_OK) {
                cab->close(cab, suivant);
                return std::unexpected(erreur(r));
            }
            if (!repris.empty() && gauche && !trouve_dans_liste(cabinet, repris.front())) {
                for (auto& fr : repris) {
                    auto& f = fichiers_repris.emplace_back(std::make_unique<FichierRepris>(std::move(fr)));
                    f->fichier.next = nullptr;
                    f->fichier.folder = gauche;
                    f->fichier.filename = f->nom.data();
                }
            }
            dernier = suivant;
        }

        return cabinet;
    }

    std::deque<std::string> noms_internes;

    // A file given back after a join: a copy of the library's record with its own name.
    struct FichierRepris {
        mscabd_file fichier;
        std::string nom;
    };
    std::vector<std::unique_ptr<FichierRepris>> fichiers_repris;

    // The list in cabinet order: the library's, then the files given back after joins.
    std::vector<mscabd_file*> fichiers() const {
        std::vector<mscabd_file*> r;
        for (mscabd_file* f = cabinet->files; f; f = f->next) r.push_back(f);
        for (const auto& f : fichiers_repris) r.push_back(&f->fichier);
        return r;
    }

    // The part of a spanning file the left cabinet already lists (same name and offset).
    static bool deja_a_gauche(mscabd_cabinet* gauche_cab, mscabd_folder* gauche, const mscabd_file* f) {
        for (mscabd_file* g = gauche_cab->files; g; g = g->next)
            if (g->folder == gauche && g->offset == f->offset && g->length == f->length && g->filename && f->filename &&
                std::strcmp(g->filename, f->filename) == 0)
                return true;
        return false;
    }
    // A library that keeps such files itself needs no copies.
    static bool trouve_dans_liste(mscabd_cabinet* c, const FichierRepris& fr) {
        for (mscabd_file* g = c->files; g; g = g->next)
            if (g->offset == fr.fichier.offset && g->length == fr.fichier.length && g->filename && g->filename == fr.nom)
                return true;
        return false;
    }

    // A next cabinet's name is outside input: a plain file name of the same folder only.
    static std::optional<fs::path> cabinet_voisin(const fs::path& dossier, const std::string& nom) {
        if (nom.empty() || nom == "." || nom == ".." || nom.find_first_of("/\\") != std::string::npos) return std::nullopt;
        std::error_code ec;
        if (fs::is_regular_file(dossier / nom, ec)) return dossier / nom;
        const std::string bas = minuscules_ascii(nom);
        for (const auto& e : fs::directory_iterator(dossier.empty() ? fs::path(".") : dossier, ec))
            if (minuscules_ascii(e.path().filename().string()) == bas && e.is_regular_file(ec)) return e.path();
        return std::nullopt;
    }

    SystemeCab systeme_;
    EtatCab sys;
    mscab_decompressor* cab = nullptr;
    mscabd_cabinet* cabinet = nullptr;
};

// Files folder by folder, each folder's files in cabinet order: the listing's order.
// One pass over each list: a cabinet may hold many folders and many files.
std::vector<mscabd_file*> fichiers_en_ordre(const Decompresseur& d) {
    std::unordered_map<const mscabd_folder*, std::size_t> rang;
    for (mscabd_folder* f = d.cabinet->folders; f; f = f->next) rang.emplace(f, rang.size());
    std::vector<std::vector<mscabd_file*>> par_dossier(rang.size());
    for (mscabd_file* f : d.fichiers())
        if (auto it = rang.find(f->folder); it != rang.end()) par_dossier[it->second].push_back(f);
    std::vector<mscabd_file*> sortie;
    for (auto& fichiers : par_dossier) sortie.insert(sortie.end(), fichiers.begin(), fichiers.end());
    return sortie;
}

std::string nom_fichier_cab(const mscabd_file* f) {
    std::string_view brut(f->filename ? f->filename : "");
    if ((f->attribs & MSCAB_ATTRIB_UTF_NAME) || utf8_valide(brut)) return utf8_remplacer(brut);
    std::string s;  // ISO-8859-1
    for (unsigned char c : brut) {
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else {
            s.push_back(static_cast<char>(0xC0 | (c >> 6)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return s;
}

class LecteurFormatCab final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override {
        Decompresseur d(flux, liste.taille);
        auto cabinet = d.ouvrir(liste.volumes);
        if (!cabinet) return std::unexpected(cabinet.error());
        for (mscabd_file* f : fichiers_en_ordre(d)) {
            EntreeArchive e;
            e.chemin = nom_fichier_cab(f);
            e.index = liste.entrees.size();
            e.taille = f->length;
            e.date = date_en_secondes(f->date_y, f->date_m, f->date_d, f->time_h, f->time_m, f->time_s);
            liste.entrees.push_back(std::move(e));
        }
        return {};
    }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        const auto haut = plus_haut_selectionne(selection, liste.entrees.size());
        if (!haut) return {};
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        Decompresseur d(**source, liste.taille);
        auto cabinet = d.ouvrir(liste.volumes);
        if (!cabinet) return std::unexpected(cabinet.error());
        auto fichiers = fichiers_en_ordre(d);
        // Entries are matched by position: names are rewritten by the risk pass ("\" to "/").
        for (std::uint64_t j = 0; j <= *haut && j < fichiers.size(); ++j) {
            if (!est_selectionne(selection, j)) continue;
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            const EntreeArchive& e = liste.entrees[j];
            auto voulu = recepteur.commencer_entree(e);
            if (!voulu) return std::unexpected(voulu.error());
            if (!*voulu) continue;
            nommer_entree_courante(controle, e.chemin);
            d.sys.recepteur = &recepteur;
            d.sys.controle = &controle;
            d.sys.erreur_sortie.reset();
            int code = d.cab->extract(d.cab, fichiers[j], nom_sortie);
            d.sys.recepteur = nullptr;
            d.sys.controle = nullptr;
            Resultat r;
            if (code != MSPACK_ERR_OK) {
                if (d.sys.erreur_sortie) r = std::unexpected(std::move(*d.sys.erreur_sortie));
                else r = std::unexpected(d.erreur(code));
            }
            if (!r && r.error().est<Annule>()) {
                (void)recepteur.finir_entree(e, r);
                return r;
            }
            controle.entrees_faites.fetch_add(1, std::memory_order_relaxed);
            if (auto f = recepteur.finir_entree(e, r); !f) return f;
        }
        return {};
    }
};

} // namespace

const LecteurFormat* lecteur_cab() {
    static const LecteurFormatCab lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
