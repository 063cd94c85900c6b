#include "archives_coeur/rappels.hpp"
#include "archives_coeur/texte.hpp"

#include <algorithm>

namespace zizuze::archives {

ResultatEs<Suite7z> rappel_entree_7z(ContexteBloc7z& c, std::uint64_t index, Lecteur& contenu) {
    if (c.entrees && c.recepteur && c.controle && index < c.entrees->size() &&
        (!c.selectionne || c.selectionne(index))) {
        c.livres.insert(index);
        if (auto r = copier_entree((*c.entrees)[index], contenu, *c.recepteur, *c.controle); !r) {
            c.erreur = r.error();
            return Suite7z::Arreter;
        }
    }
    static const ControleTache libre;
    auto v = vider_entree(contenu, c.controle ? *c.controle : libre);
    if (!v) return std::unexpected(v.error());
    return Suite7z::Continuer;
}

namespace {

// A UTF-32 text read up to its first 0, at most 2048 characters, invalid ones replaced.
std::string texte_large(const char32_t* p) {
    std::string s;
    for (std::size_t i = 0; i < 2048 && p[i] != 0; ++i) {
        ajouter_utf8(s, p[i]);
    }
    return s;
}

} // namespace

int rappel_unrar(unsigned message, ContexteRar* c, std::intptr_t p1, std::intptr_t p2) {
    if (!c) return -1;
    switch (message) {
    case UCM_CHANGEVOLUME: return p2 == 0 ? -1 : 1;
    case UCM_PROCESSDATA: {
        if (p1 == 0 || p2 <= 0) return 1;
        if (c->controle) {
            if (auto v = verifier_pause_annulation(*c->controle); !v) {
                c->erreur = v.error();
                return -1;
            }
            c->controle->octets_faits.fetch_add(static_cast<std::uint64_t>(p2), std::memory_order_relaxed);
        }
        if (c->recepteur) {
            std::span<const std::uint8_t> octets(reinterpret_cast<const std::uint8_t*>(p1), static_cast<std::size_t>(p2));
            if (auto r = c->recepteur->ecrire_donnees(octets); !r) {
                c->erreur = r.error();
                return -1;
            }
        }
        return 1;
    }
    case UCM_NEEDPASSWORD: return -1;
    case UCM_CHANGEVOLUMEW: {
        if (p2 != 0) return 1;
        if (p1 == 0) return -1;
        std::string nom = texte_large(reinterpret_cast<const char32_t*>(p1));
        auto barre = nom.find_last_of('/');
        std::string dernier = barre == std::string::npos ? nom : nom.substr(barre + 1);
        c->volume_manquant = dernier.empty() ? nom : dernier;
        return -1;
    }
    case UCM_NEEDPASSWORDW: {
        c->mot_de_passe_demande = true;
        if (!c->mot_de_passe || p1 == 0 || p2 <= 0) return -1;
        auto* tampon = reinterpret_cast<char32_t*>(p1);
        std::size_t n = std::min(static_cast<std::size_t>(p2) - 1, c->mot_de_passe->size());
        std::copy_n(c->mot_de_passe->data(), n, tampon);
        tampon[n] = 0;
        return 1;
    }
    case UCM_LARGEDICT: return -1;
    default: return 0;
    }
}

} // namespace zizuze::archives
