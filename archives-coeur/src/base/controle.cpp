#include "archives_coeur/base/controle.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace zizuze::archives {

std::string ControleTache::lire_nom_courant() const {
    std::lock_guard garde(verrou_nom_);
    return nom_courant_;
}

void ControleTache::definir_nom_courant(std::string_view nom) {
    std::lock_guard garde(verrou_nom_);
    nom_courant_.assign(nom);
}

Resultat verifier_pause_annulation(const ControleTache& controle) {
    while (controle.en_pause.load(std::memory_order_relaxed) &&
           !controle.annule.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    if (controle.annule.load(std::memory_order_relaxed)) return std::unexpected(Annule{});
    return {};
}

void nommer_entree_courante(ControleTache& controle, std::string_view chemin) {
    controle.definir_nom_courant(chemin);
}

namespace {

// Buffers up to this size are kept by the thread from one entry to the next: allocating one for
// each of thousands of small entries went through the allocator's slow path every time.
constexpr std::size_t morceau_garde_max = 65536;

// The thread's kept buffer, lent to one copy at a time (a copy made from inside another one
// gets a buffer of its own).
struct TamponGarde {
    std::unique_ptr<std::uint8_t[]> octets;
    std::size_t taille = 0;
    bool prete = false;
};

thread_local TamponGarde tampon_garde;

class PretTampon {
public:
    explicit PretTampon(std::size_t taille) {
        if (taille <= morceau_garde_max && !tampon_garde.prete) {
            if (tampon_garde.taille < taille) {
                tampon_garde.octets = std::make_unique_for_overwrite<std::uint8_t[]>(morceau_garde_max);
                tampon_garde.taille = morceau_garde_max;
            }
            tampon_garde.prete = true;
            garde_ = true;
            octets_ = {tampon_garde.octets.get(), taille};
        } else {
            propre_ = std::make_unique_for_overwrite<std::uint8_t[]>(taille);
            octets_ = {propre_.get(), taille};
        }
    }
    ~PretTampon() {
        if (garde_) tampon_garde.prete = false;
    }
    PretTampon(const PretTampon&) = delete;
    PretTampon& operator=(const PretTampon&) = delete;
    std::span<std::uint8_t> octets() const { return octets_; }

private:
    std::unique_ptr<std::uint8_t[]> propre_;
    std::span<std::uint8_t> octets_;
    bool garde_ = false;
};

} // namespace

Resultat copier_donnees(Lecteur& lecteur, RecepteurEntrees& recepteur, ControleTache& controle,
                        std::size_t morceau) {
    // Not cleared: readers hand over only the bytes they wrote, and clearing a buffer for
    // each of thousands of small entries cost more than their data.
    PretTampon pret(morceau);
    const std::span<std::uint8_t> tampon = pret.octets();
    for (;;) {
        if (auto v = verifier_pause_annulation(controle); !v) return v;
        auto n = lecteur.lire(tampon);
        if (!n) {
            const ErreurEs& e = n.error();
            if (e.genre == GenreEs::Interrompu && e.texte() != marqueur_annulation) continue;
            return std::unexpected(erreur_archive_depuis_es(n.error()));
        }
        if (*n == 0) return {};
        if (auto r = recepteur.ecrire_donnees(std::span<const std::uint8_t>(tampon.data(), *n)); !r)
            return r;
        if (!controle.octets_du_flux.load(std::memory_order_relaxed))
            controle.octets_faits.fetch_add(*n, std::memory_order_relaxed);
    }
}

Resultat copier_entree(const EntreeArchive& entree, Lecteur& lecteur, RecepteurEntrees& recepteur,
                       ControleTache& controle) {
    auto voulu = recepteur.commencer_entree(entree);
    if (!voulu) return std::unexpected(voulu.error());
    if (!*voulu) return {};
    nommer_entree_courante(controle, entree.chemin);
    // A small entry gets a small buffer: a whole chunk for each of thousands of small files
    // cost more than their data. The declared size only sizes the buffer; an entry that
    // declares none gets whole chunks.
    constexpr std::size_t morceau_min = 16384;
    const std::size_t morceau = entree.taille == 0 ? taille_morceau
                                                   : static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                                         entree.taille + 1, morceau_min, taille_morceau));
    Resultat r = copier_donnees(lecteur, recepteur, controle, morceau);
    if (!r && r.error().est<Annule>()) {
        (void)recepteur.finir_entree(entree, r);
        return r;
    }
    controle.entrees_faites.fetch_add(1, std::memory_order_relaxed);
    return recepteur.finir_entree(entree, r);
}

ResultatEs<void> vider_entree(Lecteur& lecteur, const ControleTache& controle) {
    TamponBrut tampon(taille_morceau);
    for (;;) {
        if (!verifier_pause_annulation(controle)) return std::unexpected(erreur_annulation());
        auto n = lecteur.lire(tampon);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return {};
    }
}

Resultat signaler_echec_entree(const EntreeArchive& entree, ErreurArchive erreur,
                               RecepteurEntrees& recepteur) {
    auto voulu = recepteur.commencer_entree(entree);
    if (!voulu) return std::unexpected(voulu.error());
    if (!*voulu) return {};
    return recepteur.finir_entree(entree, std::unexpected(std::move(erreur)));
}

} // namespace zizuze::archives
