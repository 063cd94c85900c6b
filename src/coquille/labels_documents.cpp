#include "coquille/labels_documents.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include <fmt/format.h>

namespace zizuze::coquille {

namespace {

// Filled at start, read by any thread afterwards (also while the process ends): the places
// are never freed, a place is written before the count that shows it.
std::array<std::atomic<const LabelsDeSorte*>, 32> places{};
std::atomic<std::size_t> nombre{0};

bool correspond(const LabelsDeSorte& l, std::string_view label)
{
    if (l.exact)
        return label == l.prefixe;
    if (!label.starts_with(l.prefixe))
        return false;
    return !l.suite_valide || l.suite_valide(label.substr(l.prefixe.size()));
}

} // namespace

std::expected<void, std::string> enregistrer_labels_de_sorte(const LabelsDeSorte& labels)
{
    static std::mutex ecriture; // registrations one at a time; readers take no lock
    std::lock_guard g(ecriture);
    if (labels.sorte.empty())
        return std::unexpected("sorte de document sans identifiant");
    if (labels.prefixe.empty())
        return std::unexpected(fmt::format("sorte de document « {} » sans préfixe de fenêtre", labels.sorte));
    const std::size_t n = nombre.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
        const auto* l = places[i].load(std::memory_order_acquire);
        if (l->sorte == labels.sorte)
            return std::unexpected(fmt::format("sorte de document « {} » déjà enregistrée", labels.sorte));
        if (l->prefixe == labels.prefixe)
            return std::unexpected(fmt::format("préfixe de fenêtre « {} » de « {} » déjà pris par « {} »",
                                               labels.prefixe, labels.sorte, l->sorte));
    }
    if (n == places.size())
        return std::unexpected("trop de sortes de documents");
    places[n].store(&labels, std::memory_order_release);
    nombre.store(n + 1, std::memory_order_release);
    return {};
}

const LabelsDeSorte* labels_de_sorte(std::string_view label)
{
    const std::size_t n = nombre.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto* l = places[i].load(std::memory_order_acquire); correspond(*l, label))
            return l;
    return nullptr;
}

} // namespace zizuze::coquille
