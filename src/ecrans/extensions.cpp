#include "ecrans/extensions.hpp"

#include <algorithm>
#include <stdexcept>

#include "plateforme/verrou.hpp"

namespace zizuze::ecrans {

namespace {

struct Registre {
    std::vector<Route> routes;
    std::vector<Extension*> extensions;
};

// Never destroyed: connection threads may look a route up while static objects go at exit.
plateforme::Verrou<Registre>& registre()
{
    static auto* const r = new plateforme::Verrou<Registre>;
    return *r;
}

} // namespace

void enregistrer_route(Route route)
{
    auto r = registre().verrouiller();
    auto meme = std::find_if(r->routes.begin(), r->routes.end(),
                             [&](const Route& x) { return x.prefixe == route.prefixe; });
    if (meme != r->routes.end())
        *meme = std::move(route);
    else
        r->routes.push_back(std::move(route));
}

void oublier_route(const std::string& prefixe)
{
    auto r = registre().verrouiller();
    std::erase_if(r->routes, [&](const Route& x) { return x.prefixe == prefixe; });
}

std::optional<Route> route_pour(std::string_view chemin)
{
    auto r = registre().verrouiller();
    const Route* meilleure = nullptr;
    for (const auto& route : r->routes)
        if (chemin.starts_with(route.prefixe) && (!meilleure || route.prefixe.size() > meilleure->prefixe.size()))
            meilleure = &route;
    if (!meilleure)
        return std::nullopt;
    return *meilleure;
}

void enregistrer_extension(Extension& extension)
{
    auto r = registre().verrouiller();
    if (std::find(r->extensions.begin(), r->extensions.end(), &extension) != r->extensions.end())
        return;
    extension.rang_ = r->extensions.size();
    r->extensions.push_back(&extension);
}

std::vector<Extension*> extensions_ecrans()
{
    return registre().verrouiller()->extensions;
}

std::shared_ptr<EtatExtension>& etat_extension(DonneesEcrans& d, const Extension& e)
{
    if (e.rang() == SIZE_MAX)
        throw std::logic_error("extension des écrans non enregistrée");
    if (d.etats_extensions.size() <= e.rang())
        d.etats_extensions.resize(e.rang() + 1);
    return d.etats_extensions[e.rang()];
}

std::shared_ptr<EtatExtension> etat_extension(const ContexteServeur& c, const Extension& e)
{
    return e.rang() < c.etats_extensions.size() ? c.etats_extensions[e.rang()] : nullptr;
}

void poser_etat_extension(ContexteServeur& c, const Extension& e, std::shared_ptr<EtatExtension> etat)
{
    if (c.etats_extensions.size() <= e.rang())
        c.etats_extensions.resize(e.rang() + 1);
    c.etats_extensions[e.rang()] = std::move(etat);
}

} // namespace zizuze::ecrans
