#include "documents/sortes/descriptions.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

namespace zizuze::documents {

namespace {

// One place per kind, filled at start; read by any thread afterwards.
std::array<std::atomic<const DescriptionSorte*>, 8> decrites{};

std::atomic<const DescriptionSorte*>* place_de(SorteDocument sorte)
{
    const auto i = std::to_underlying(sorte);
    return i < decrites.size() ? &decrites[i] : nullptr;
}

} // namespace

void decrire_sorte(const DescriptionSorte& description)
{
    if (auto* p = place_de(description.sorte))
        p->store(&description, std::memory_order_release);
}

const DescriptionSorte* description_de(SorteDocument sorte)
{
    const auto* p = place_de(sorte);
    return p ? p->load(std::memory_order_acquire) : nullptr;
}

const DescriptionSorte& description(SorteDocument sorte)
{
    const auto* d = description_de(sorte);
    if (!d)
        std::abort(); // a caller naming a kind without a description is a programming error
    return *d;
}

const DescriptionSorte* description_du_label(std::string_view label)
{
    for (const auto& p : decrites)
        if (const auto* d = p.load(std::memory_order_acquire); d && label.starts_with(d->prefixe))
            return d;
    return nullptr;
}

} // namespace zizuze::documents
