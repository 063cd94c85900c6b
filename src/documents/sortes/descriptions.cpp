#include "documents/sortes/descriptions.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <cstdlib>

#include <fmt/format.h>

namespace zizuze::documents {

namespace {

// Filled at start, read by any thread afterwards (also while the process ends): never freed,
// a place is written before the count that shows it.
std::array<std::atomic<const DescriptionSorte*>, 32> rangees{};
std::atomic<std::size_t> nombre{0};
std::atomic<bool> close{false};

std::expected<void, std::string> complete(const DescriptionSorte& d)
{
    if (d.identifiant().empty())
        return std::unexpected("sorte de document sans identifiant");
    if (d.prefixe().empty())
        return std::unexpected(fmt::format("sorte de document « {} » sans préfixe de fenêtre", d.identifiant()));
    if (!d.avec_fichiers())
        return {};
    const std::pair<std::string_view, const char*> parties[] = {
        {d.page_site, "page du site"}, {d.titre_par_defaut, "titre par défaut"},
        {d.refus, "refus"},            {d.sans_fichier, "texte sans fichier"},
        {d.echec, "texte d'échec"},    {d.commande_fermer, "commande de fermeture"},
    };
    for (auto [partie, nom] : parties)
        if (partie.empty())
            return std::unexpected(fmt::format("sorte de document « {} » sans {}", d.identifiant(), nom));
    if (d.ouverture >= ouvreurs::NOMBRE_SORTES)
        return std::unexpected(fmt::format("sorte de document « {} » sans ouvreur de lancement", d.identifiant()));
    return {};
}

} // namespace

std::expected<void, std::string> enregistrer_sorte(const DescriptionSorte& description)
{
    static std::mutex ecriture; // registrations one at a time; readers take no lock
    std::lock_guard g(ecriture);
    if (close.load(std::memory_order_acquire))
        return std::unexpected(fmt::format("sorte de document « {} » enregistrée après l'ouverture d'une fenêtre",
                                           description.identifiant()));
    if (auto r = complete(description); !r)
        return r;
    const std::size_t n = nombre.load(std::memory_order_acquire);
    if (n == rangees.size())
        return std::unexpected("trop de sortes de documents");
    // Refuses an identifier or a prefix already there.
    if (auto r = coquille::enregistrer_labels_de_sorte(description.labels); !r)
        return r;
    rangees[n].store(&description, std::memory_order_release);
    nombre.store(n + 1, std::memory_order_release);
    return {};
}

void clore_enregistrement_des_sortes()
{
    close.store(true, std::memory_order_release);
}

const DescriptionSorte* sorte_nommee(std::string_view identifiant)
{
    const std::size_t n = nombre.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto* d = rangees[i].load(std::memory_order_acquire); d->identifiant() == identifiant)
            return d;
    return nullptr;
}

const DescriptionSorte& description(std::string_view identifiant)
{
    const auto* d = sorte_nommee(identifiant);
    if (!d)
        std::abort(); // a caller naming a kind never registered is a programming error
    return *d;
}

const DescriptionSorte* sorte_du_label(std::string_view label)
{
    const auto* l = coquille::labels_de_sorte(label);
    return l ? sorte_nommee(l->sorte) : nullptr;
}

} // namespace zizuze::documents
