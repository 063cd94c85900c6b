#include "archives_coeur/anticipation.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace zizuze::archives {

LecteurAnticipe::LecteurAnticipe(std::unique_ptr<Lecteur> source, std::size_t taille_bloc, std::size_t blocs)
    : source_(std::move(source)), taille_bloc_(taille_bloc), blocs_(std::max<std::size_t>(blocs, 1)) {
    try {
        fil_ = std::thread(&LecteurAnticipe::produire, this);
    } catch (const std::system_error&) {
        direct_ = true;  // no thread to spare: read the source in place
    }
}

LecteurAnticipe::~LecteurAnticipe() {
    {
        std::lock_guard g(verrou_);
        arret_ = true;
    }
    signal_.notify_all();
    if (fil_.joinable()) fil_.join();
}

void LecteurAnticipe::produire() {
    for (;;) {
        std::vector<std::uint8_t> octets;
        {
            std::unique_lock g(verrou_);
            signal_.wait(g, [&] { return arret_ || prets_.size() < blocs_; });
            if (arret_) return;
            if (!libres_.empty()) {
                octets = std::move(libres_.back());
                libres_.pop_back();
            }
        }
        octets.resize(taille_bloc_);
        Bloc bloc;
        // Fills the block; interrupted reads other than a cancel are retried here.
        while (bloc.taille < octets.size()) {
            auto n = source_->lire(std::span<std::uint8_t>(octets).subspan(bloc.taille));
            if (!n) {
                if (n.error().genre == GenreEs::Interrompu && n.error().texte() != marqueur_annulation) continue;
                bloc.erreur = n.error();
                break;
            }
            if (*n == 0) {
                bloc.fin = true;
                break;
            }
            bloc.taille += *n;
        }
        bloc.octets = std::move(octets);
        const bool dernier = bloc.fin || bloc.erreur;
        {
            std::lock_guard g(verrou_);
            prets_.push_back(std::move(bloc));
        }
        signal_.notify_all();
        if (dernier) return;
    }
}

ResultatEs<std::size_t> LecteurAnticipe::lire(std::span<std::uint8_t> tampon) {
    if (tampon.empty()) return 0;
    if (direct_) return source_->lire(tampon);
    std::unique_lock g(verrou_);
    for (;;) {
        if (termine_) return 0;
        signal_.wait(g, [&] { return !prets_.empty(); });
        Bloc& b = prets_.front();
        if (b.lu < b.taille) {
            // The front block is the consumer's alone (the producer only appends).
            g.unlock();
            const std::size_t k = std::min(tampon.size(), b.taille - b.lu);
            std::memcpy(tampon.data(), b.octets.data() + b.lu, k);
            b.lu += k;
            return k;
        }
        if (b.erreur) {
            termine_ = true;
            return std::unexpected(*b.erreur);
        }
        if (b.fin) {
            termine_ = true;
            return 0;
        }
        libres_.push_back(std::move(b.octets));
        prets_.pop_front();
        signal_.notify_all();
    }
}

} // namespace zizuze::archives
