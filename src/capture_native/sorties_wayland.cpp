#include "capture_native/sorties_wayland.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace zizuze::capture_native {

namespace {

// A compositor that does not answer within this is not serving us.
constexpr int DELAI_MS = 2000;

struct Sortie {
    wl_output* objet = nullptr;
    zxdg_output_v1* logique = nullptr;
    SortieWayland s;
    std::int32_t mode_l = 0, mode_h = 0, rotation = 0;
    // From xdg-output: the place and size in the compositor's space, as the portals give them.
    std::optional<std::pair<std::int32_t, std::int32_t>> place, taille;
};

struct Lecture {
    std::vector<std::unique_ptr<Sortie>> sorties;
    zxdg_output_manager_v1* gestion = nullptr;
};

void geometrie(void* d, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
               const char*, const char*, std::int32_t transformation)
{
    auto* s = static_cast<Sortie*>(d);
    s->s.x = x;
    s->s.y = y;
    s->rotation = transformation;
}

void mode(void* d, wl_output*, std::uint32_t drapeaux, std::int32_t l, std::int32_t h, std::int32_t)
{
    auto* s = static_cast<Sortie*>(d);
    if (drapeaux & WL_OUTPUT_MODE_CURRENT) {
        s->mode_l = l;
        s->mode_h = h;
    }
}

void fait(void*, wl_output*) {}

void echelle(void* d, wl_output*, std::int32_t e)
{
    static_cast<Sortie*>(d)->s.echelle = std::max(e, 1);
}

void nom(void* d, wl_output*, const char* n)
{
    static_cast<Sortie*>(d)->s.nom = n ? n : "";
}

void description(void*, wl_output*, const char*) {}

const wl_output_listener ecoute_sortie = {geometrie, mode, fait, echelle, nom, description};

void place_logique(void* d, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    static_cast<Sortie*>(d)->place = {x, y};
}

void taille_logique(void* d, zxdg_output_v1*, std::int32_t l, std::int32_t h)
{
    static_cast<Sortie*>(d)->taille = {l, h};
}

void logique_faite(void*, zxdg_output_v1*) {}

void nom_logique(void* d, zxdg_output_v1*, const char* n)
{
    auto* s = static_cast<Sortie*>(d);
    if (s->s.nom.empty() && n)
        s->s.nom = n;
}

void description_logique(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener ecoute_logique = {place_logique, taille_logique, logique_faite, nom_logique,
                                                description_logique};

void global(void* d, wl_registry* registre, std::uint32_t id, const char* interface, std::uint32_t version)
{
    auto* l = static_cast<Lecture*>(d);
    if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        l->gestion = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registre, id, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
        return;
    }
    if (std::strcmp(interface, wl_output_interface.name) != 0)
        return;
    auto s = std::make_unique<Sortie>();
    s->objet = static_cast<wl_output*>(wl_registry_bind(registre, id, &wl_output_interface, std::min(version, 4u)));
    if (!s->objet)
        return;
    wl_output_add_listener(s->objet, &ecoute_sortie, s.get());
    l->sorties.push_back(std::move(s));
}

void global_parti(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener ecoute_registre = {global, global_parti};

// One round trip, bounded: wl_display_roundtrip would wait for ever on a stuck compositor.
bool aller_retour(wl_display* d)
{
    bool fini = false;
    wl_callback* c = wl_display_sync(d);
    static const wl_callback_listener ecoute = {[](void* f, wl_callback*, std::uint32_t) {
        *static_cast<bool*>(f) = true;
    }};
    wl_callback_add_listener(c, &ecoute, &fini);
    while (!fini) {
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0) {
                wl_callback_destroy(c);
                return false;
            }
        if (fini) {
            wl_display_cancel_read(d);
            break;
        }
        wl_display_flush(d);
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        int r = poll(&p, 1, DELAI_MS);
        if (r <= 0) {
            wl_display_cancel_read(d);
            wl_callback_destroy(c);
            return false;
        }
        if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) {
            wl_callback_destroy(c);
            return false;
        }
    }
    wl_callback_destroy(c);
    return true;
}

struct LectureClavier {
    wl_seat* siege = nullptr;
    wl_keyboard* clavier = nullptr;
    bool a_un_clavier = false;
    std::optional<std::string> carte;
};

void clavier_carte(void* d, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t taille)
{
    auto* l = static_cast<LectureClavier*>(d);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && taille > 0 && taille < (16u << 20)) {
        void* p = mmap(nullptr, taille, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            const char* t = static_cast<const char*>(p);
            l->carte = std::string(t, strnlen(t, taille));
            munmap(p, taille);
        }
    }
    close(fd);
}
void clavier_entree(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void clavier_sortie(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void clavier_touche(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void clavier_modificateurs(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                           std::uint32_t)
{
}
void clavier_repetition(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener ecoute_clavier = {clavier_carte,  clavier_entree,        clavier_sortie,
                                             clavier_touche, clavier_modificateurs, clavier_repetition};

void siege_capacites(void* d, wl_seat*, std::uint32_t capacites)
{
    static_cast<LectureClavier*>(d)->a_un_clavier = capacites & WL_SEAT_CAPABILITY_KEYBOARD;
}
void siege_nom(void*, wl_seat*, const char*) {}
const wl_seat_listener ecoute_siege = {siege_capacites, siege_nom};

void global_clavier(void* d, wl_registry* registre, std::uint32_t id, const char* interface, std::uint32_t version)
{
    auto* l = static_cast<LectureClavier*>(d);
    if (l->siege || std::strcmp(interface, wl_seat_interface.name) != 0)
        return;
    l->siege = static_cast<wl_seat*>(wl_registry_bind(registre, id, &wl_seat_interface, std::min(version, 5u)));
    if (l->siege)
        wl_seat_add_listener(l->siege, &ecoute_siege, l);
}
const wl_registry_listener ecoute_registre_clavier = {global_clavier, global_parti};

} // namespace

std::expected<std::string, std::string> clavier_wayland()
{
    wl_display* d = wl_display_connect(nullptr);
    if (!d)
        return std::unexpected(std::string("bureau Wayland injoignable (WAYLAND_DISPLAY) : ") + std::strerror(errno));
    LectureClavier l;
    wl_registry* r = wl_display_get_registry(d);
    wl_registry_add_listener(r, &ecoute_registre_clavier, &l);
    // The seat, then its capabilities, then its keyboard's keymap: a trip each.
    bool lu = aller_retour(d) && l.siege && aller_retour(d);
    if (lu && l.a_un_clavier) {
        l.clavier = wl_seat_get_keyboard(l.siege);
        if (l.clavier) {
            wl_keyboard_add_listener(l.clavier, &ecoute_clavier, &l);
            lu = aller_retour(d);
        }
    }
    if (l.clavier)
        wl_keyboard_destroy(l.clavier);
    if (l.siege)
        wl_seat_destroy(l.siege);
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    if (!lu)
        return std::unexpected(std::string("bureau Wayland : pas de réponse du compositeur"));
    if (!l.carte)
        return std::unexpected(std::string("bureau Wayland : pas de clavier ni de disposition annoncés"));
    return *l.carte;
}

std::expected<std::vector<SortieWayland>, std::string> sorties_wayland()
{
    wl_display* d = wl_display_connect(nullptr);
    if (!d)
        return std::unexpected(std::string("bureau Wayland injoignable (WAYLAND_DISPLAY) : ") + std::strerror(errno));
    Lecture l;
    wl_registry* r = wl_display_get_registry(d);
    wl_registry_add_listener(r, &ecoute_registre, &l);
    // The first trip lists the outputs, the second brings their geometry, mode, name and place.
    bool lu = aller_retour(d);
    if (lu && l.gestion)
        for (auto& s : l.sorties) {
            s->logique = zxdg_output_manager_v1_get_xdg_output(l.gestion, s->objet);
            if (s->logique)
                zxdg_output_v1_add_listener(s->logique, &ecoute_logique, s.get());
        }
    lu = lu && aller_retour(d);
    std::vector<SortieWayland> sorties;
    for (auto& s : l.sorties) {
        if (lu && s->taille && s->taille->first > 0 && s->taille->second > 0) {
            s->s.largeur = static_cast<std::uint32_t>(s->taille->first);
            s->s.hauteur = static_cast<std::uint32_t>(s->taille->second);
            if (s->place) {
                s->s.x = s->place->first;
                s->s.y = s->place->second;
            }
            sorties.push_back(s->s);
        } else if (lu && s->mode_l > 0 && s->mode_h > 0) {
            auto largeur = static_cast<std::uint32_t>(s->mode_l / s->s.echelle);
            auto hauteur = static_cast<std::uint32_t>(s->mode_h / s->s.echelle);
            // Turned a quarter (transforms 1, 3, 5, 7): width and height swap places.
            if (s->rotation & 1)
                std::swap(largeur, hauteur);
            s->s.largeur = largeur;
            s->s.hauteur = hauteur;
            sorties.push_back(s->s);
        }
        if (s->logique)
            zxdg_output_v1_destroy(s->logique);
        if (wl_output_get_version(s->objet) >= 3)
            wl_output_release(s->objet);
        else
            wl_output_destroy(s->objet);
    }
    if (l.gestion)
        zxdg_output_manager_v1_destroy(l.gestion);
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    if (!lu)
        return std::unexpected(std::string("bureau Wayland : pas de réponse du compositeur"));
    return sorties;
}

} // namespace zizuze::capture_native
