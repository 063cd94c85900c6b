// A channel between threads: senders may be copied, the receiver is unique. The receiver
// sees the end once every sender is gone and the queue is drained; a sender learns when
// the receiver is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zizuze::coquille {

namespace detail {
template <class T>
struct EtatCanal {
    std::mutex mutex;
    std::condition_variable lisible;
    std::condition_variable inscriptible;
    std::deque<T> file;
    std::size_t capacite = 0; // 0: unbounded
    std::size_t emetteurs = 0;
    bool recepteur = true;
};
} // namespace detail

template <class T>
class Emetteur {
public:
    Emetteur() = default;
    explicit Emetteur(std::shared_ptr<detail::EtatCanal<T>> etat) : etat_(std::move(etat))
    {
        if (!etat_)
            return;
        std::lock_guard l(etat_->mutex);
        ++etat_->emetteurs;
    }
    Emetteur(const Emetteur& autre) : Emetteur(autre.etat_) {}
    Emetteur(Emetteur&& autre) noexcept : etat_(std::exchange(autre.etat_, nullptr)) {}
    Emetteur& operator=(Emetteur autre) noexcept
    {
        std::swap(etat_, autre.etat_);
        return *this;
    }
    ~Emetteur() { liberer(); }

    // Blocks while a bounded channel is full. False when the receiver is gone.
    bool envoyer(T valeur)
    {
        if (!etat_)
            return false;
        std::unique_lock l(etat_->mutex);
        etat_->inscriptible.wait(l, [&] {
            return !etat_->recepteur || etat_->capacite == 0 || etat_->file.size() < etat_->capacite;
        });
        if (!etat_->recepteur)
            return false;
        etat_->file.push_back(std::move(valeur));
        etat_->lisible.notify_one();
        return true;
    }

    // Lets go of this end now (the receiver sees the end once all are released).
    void liberer()
    {
        if (!etat_)
            return;
        {
            std::lock_guard l(etat_->mutex);
            if (--etat_->emetteurs == 0)
                etat_->lisible.notify_all();
        }
        etat_.reset();
    }

private:
    std::shared_ptr<detail::EtatCanal<T>> etat_;
};

enum class FinReception { Delai, Ferme };

template <class T>
class Recepteur {
public:
    Recepteur() = default;
    explicit Recepteur(std::shared_ptr<detail::EtatCanal<T>> etat) : etat_(std::move(etat)) {}
    Recepteur(Recepteur&&) noexcept = default;
    Recepteur& operator=(Recepteur&& autre) noexcept
    {
        fermer();
        etat_ = std::move(autre.etat_);
        return *this;
    }
    ~Recepteur() { fermer(); }

    // The next value; none once every sender is gone and nothing is left.
    std::optional<T> recevoir()
    {
        std::unique_lock l(etat_->mutex);
        etat_->lisible.wait(l, [&] { return !etat_->file.empty() || etat_->emetteurs == 0; });
        return prendre();
    }

    // The next value; without one, whether the deadline passed or the channel ended.
    template <class Horloge, class Duree>
    std::pair<std::optional<T>, FinReception> recevoir_jusqua(std::chrono::time_point<Horloge, Duree> limite)
    {
        std::unique_lock l(etat_->mutex);
        bool pret = etat_->lisible.wait_until(l, limite, [&] { return !etat_->file.empty() || etat_->emetteurs == 0; });
        if (!pret)
            return {std::nullopt, FinReception::Delai};
        auto v = prendre();
        return {std::move(v), FinReception::Ferme};
    }

    // Tells the senders that nobody reads any more.
    void fermer()
    {
        if (!etat_)
            return;
        std::lock_guard l(etat_->mutex);
        etat_->recepteur = false;
        etat_->file.clear();
        etat_->inscriptible.notify_all();
    }

private:
    std::optional<T> prendre()
    {
        if (etat_->file.empty())
            return std::nullopt;
        T v = std::move(etat_->file.front());
        etat_->file.pop_front();
        etat_->inscriptible.notify_one();
        return v;
    }
    std::shared_ptr<detail::EtatCanal<T>> etat_;
};

// A new channel; `capacite` 0 means unbounded.
template <class T>
std::pair<Emetteur<T>, Recepteur<T>> canal(std::size_t capacite = 0)
{
    auto etat = std::make_shared<detail::EtatCanal<T>>();
    etat->capacite = capacite;
    return {Emetteur<T>(etat), Recepteur<T>(etat)};
}

} // namespace zizuze::coquille
