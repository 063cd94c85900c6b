#include "documents/messagerie.hpp"

#include <fmt/format.h>

#include "cadre/url.hpp"
#include "coquille/fils/detaches.hpp"
#include "coquille/site.hpp"
#include "documents/etat.hpp"
#include "documents/sortes.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "hors_ligne/ecran_local.hpp"
#include "mini/commandes.hpp"
#include "mini/fenetres.hpp"

namespace zizuze::documents {

std::optional<std::string> adresse_du_chemin(const std::string& base, const std::string& chemin)
{
    if (!chemin.starts_with('/') || chemin.starts_with("//") || chemin.find('\\') != std::string::npos)
        return std::nullopt;
    for (unsigned char c : chemin)
        if (c <= 0x20 || c == 0x7f)
            return std::nullopt;
    auto a = cadre::analyser_url(base);
    auto origine = a ? cadre::origine_de(*a) : std::nullopt;
    if (!origine)
        return std::nullopt;
    return *origine + chemin;
}

void fil_rouvrir_principale(const cadre::Application& appli, const std::optional<std::string>& chemin, bool montrer)
{
    auto d = appli.etat<DocumentsAPart>();
    if (!d)
        return;
    // Two requests at once: the second finds the window the first rebuilt.
    std::lock_guard g(d->verrou_principale);
    if (d->sortie_lancee.load())
        return;
    if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE)) {
        if (chemin)
            (void)f->evaluer(fenetre_principale::script_aller(*chemin));
        if (montrer) {
            (void)f->montrer();
            (void)f->restaurer();
            (void)f->focus();
        }
        return;
    }
    if (!appli.icone_barre_existe(fenetre_principale::ID_ICONE_BARRE))
        if (auto r = fenetre_principale::creer_icone_barre(appli); !r)
            fmt::print(stderr, "documents à part : icône non recréée ({})\n", r.error());
    std::string adresse = coquille::url_du_site();
    if (!cadre::analyser_url(adresse)) {
        fmt::print(stderr, "documents à part : adresse du site invalide ({})\n", adresse);
        return;
    }
    if (chemin && mini::mini_chemin_en_url(*chemin))
        if (auto a = adresse_du_chemin(adresse, *chemin))
            adresse = *a;
    std::expected<cadre::Fenetre, std::string> f = std::unexpected(std::string());
    // When the loop has ended, its answer is the cause.
    if (auto e = appli.executer_principal([&] { f = fenetre_principale::creer_principale(appli, adresse, montrer); });
        !e)
        f = std::unexpected(e.error());
    if (!f) {
        fmt::print(stderr, "documents à part : messagerie non recréée ({})\n", f.error());
        return;
    }
    d->messagerie_fermee = false;
    mini::mini_rouvrir_fenetres(appli);
    hors_ligne::lancer_hors_ligne_demarrage(appli);
    if (montrer) {
        (void)f->restaurer();
        (void)f->focus();
    }
    messagerie_annoncer(appli);
}

void rouvrir_principale(const cadre::Application& appli, std::optional<std::string> chemin, bool montrer)
{
    coquille::lancer_fil_ou_arreter(
        [appli, chemin = std::move(chemin), montrer] { fil_rouvrir_principale(appli, chemin, montrer); });
}

} // namespace zizuze::documents
