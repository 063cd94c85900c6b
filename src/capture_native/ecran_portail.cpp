#include "capture_native/ecran_portail.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "capture_native/capture_ecran.hpp"
#include "capture_native/encodeur_h264.hpp"
#include "capture_native/paquets.hpp"
#include "capture_native/portail.hpp"
#include "capture_native/sorties_wayland.hpp"
#include "coquille/dossiers_appli.hpp"

namespace zizuze::capture_native {

using json = nlohmann::json;

namespace {

void journal_wayland(std::string_view m)
{
    coquille::journal_diagnostic(m);
}

std::string rectangle_wayland(std::int64_t x, std::int64_t y, std::int64_t l, std::int64_t h)
{
    return fmt::format("({}, {}, {}, {})", x, y, l, h);
}

std::vector<EcranCapture> ecrans_des_flux(const std::vector<FluxPortail>& flux)
{
    std::vector<EcranCapture> e;
    for (const auto& f : flux)
        if (f.largeur > 0 && f.hauteur > 0)
            e.push_back({f.x, f.y, f.largeur, f.hauteur, e.empty()});
    return e;
}

} // namespace

struct LecteurPipewire {
    pw_thread_loop* boucle = nullptr;
    pw_context* contexte = nullptr;
    pw_core* coeur = nullptr;
    pw_stream* flux = nullptr;
    pw_registry* registre = nullptr;
    spa_hook ecoute_flux{}, ecoute_coeur{}, ecoute_registre{};
    int fd = -1;
    std::uint32_t noeud = 0;

    std::uint32_t largeur_sortie = 0, hauteur_sortie = 0;
    std::optional<PuitsPaquets> curseur;
    std::uint32_t largeur_ecran = 0, hauteur_ecran = 0;
    // The cursor's last image sent (size, hot spot, pixels).
    std::array<std::uint32_t, 4> forme_curseur{};
    std::vector<std::uint8_t> image_curseur;
    // The hot spot of the last cursor image sent, in its pixels as sent (scaled down when the
    // image was too big): metadata that only moves the cursor carries no image, and its hot
    // spot is then no value (mutter leaves it at 0, 0).
    spa_point point_chaud{0, 0};
    std::optional<std::array<std::int32_t, 3>> derniere_position;
    Horloge::time_point envoi_position{};
    std::chrono::microseconds periode{0};
    Horloge::time_point dernier_envoi{};
    std::function<void(std::shared_ptr<const ImageYuv>)> livrer;
    spa_video_info_raw format{};
    bool format_connu = false;
    // Three images go round, as on X11: one waiting, one the encoder keeps, one being filled.
    std::shared_ptr<ImageYuv> images[3];
    std::size_t tour = 0;
    std::atomic<std::uint64_t> lues{0};
    // Buffers the stream gave (a picture or the cursor alone), and whether they carry the
    // cursor's metadata (-1 until the first).
    std::atomic<std::uint64_t> tampons{0};
    std::atomic<int> meta_curseur{-1};
    // The stream agreed on a format with its source: from then on a buffer comes at once.
    std::atomic<bool> negocie{false};
    std::atomic<bool> fini{false};
    // The stream ended by itself (on PipeWire's thread, once): the capture must end with it.
    std::function<void(std::string)> a_la_fin;

    void terminer(std::string cause)
    {
        if (fini.exchange(true))
            return;
        journal_wayland(fmt::format("capture native Wayland : flux terminé ({})", cause));
        if (a_la_fin)
            a_la_fin(std::move(cause));
    }

    ~LecteurPipewire()
    {
        fini = true; // our own stop: not worth a journal line
        // The stream goes while its loop still turns, under the loop's lock: a loop stopped
        // first leaves a stream that is still receiving with no loop to hand its buffers to,
        // and its destruction waited for ever on its data thread. `fini` set, the loop hands
        // its buffers straight back, so the lock comes free between them.
        if (boucle)
            pw_thread_loop_lock(boucle);
        if (flux)
            pw_stream_destroy(flux);
        if (registre)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registre));
        if (coeur)
            pw_core_disconnect(coeur); // closes the remote's descriptor too
        else if (fd >= 0)
            ::close(fd);
        if (boucle) {
            pw_thread_loop_unlock(boucle);
            pw_thread_loop_stop(boucle);
        }
        if (contexte)
            pw_context_destroy(contexte);
        if (boucle)
            pw_thread_loop_destroy(boucle);
    }
};

namespace {

constexpr int taille_meta_curseur(int l, int h)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + l * h * 4;
}

// The largest cursor image the page takes; larger ones are scaled down to it.
constexpr std::uint32_t CURSEUR_MAX_PAGE = 256;
// The largest metadata region we accept: compositors size it for their biggest cursor
// (GNOME offers 384 × 384 alone), whatever the image inside.
constexpr int CURSEUR_MAX_META = 1024;

// The cursor the stream carries beside the picture, sent as X11's pointer thread sends it: its
// image when it changes, its position when it moves and at least twice a second.
void lire_curseur(LecteurPipewire& l, spa_buffer* b)
{
    spa_meta* meta = spa_buffer_find_meta(b, SPA_META_Cursor);
    if (!meta || meta->size < sizeof(spa_meta_cursor) || !meta->data)
        return;
    auto* c = static_cast<spa_meta_cursor*>(meta->data);
    const auto& puits = *l.curseur;
    const bool dedans = spa_meta_cursor_is_valid(c);
    std::int32_t px = 0, py = 0;
    // A new image comes with the metadata when the cursor changed; all of it within the region.
    if (dedans && c->bitmap_offset >= sizeof(spa_meta_cursor) &&
        std::uint64_t(c->bitmap_offset) + sizeof(spa_meta_bitmap) <= meta->size) {
        auto* bm = SPA_PTROFF(c, c->bitmap_offset, spa_meta_bitmap);
        const std::uint32_t bl = bm->size.width, bh = bm->size.height;
        const bool ordre_connu = bm->format == SPA_VIDEO_FORMAT_RGBA || bm->format == SPA_VIDEO_FORMAT_BGRA ||
                                 bm->format == SPA_VIDEO_FORMAT_ARGB || bm->format == SPA_VIDEO_FORMAT_ABGR;
        const bool dans_la_region =
            bl > 0 && bh > 0 && bm->offset >= sizeof(spa_meta_bitmap) && bm->stride >= std::int32_t(bl * 4) &&
            std::uint64_t(c->bitmap_offset) + bm->offset + std::uint64_t(bm->stride) * (bh - 1) + bl * 4 <= meta->size;
        if (ordre_connu && dans_la_region) {
            const auto* o = SPA_PTROFF(bm, bm->offset, const std::uint8_t);
            // Too big for the page: the nearest pixels of a smaller image, same proportions.
            const std::uint32_t grand = std::max(bl, bh);
            const std::uint32_t sl = grand > CURSEUR_MAX_PAGE ? std::max<std::uint32_t>(1, bl * CURSEUR_MAX_PAGE / grand) : bl;
            const std::uint32_t sh = grand > CURSEUR_MAX_PAGE ? std::max<std::uint32_t>(1, bh * CURSEUR_MAX_PAGE / grand) : bh;
            std::vector<std::uint8_t> rgba(std::size_t(sl) * sh * 4);
            for (std::uint32_t y = 0; y < sh; ++y)
                for (std::uint32_t x = 0; x < sl; ++x) {
                    const std::uint32_t ox = std::uint32_t(std::uint64_t(x) * bl / sl);
                    const std::uint32_t oy = std::uint32_t(std::uint64_t(y) * bh / sh);
                    const std::uint8_t* p = o + std::size_t(oy) * bm->stride + ox * 4;
                    std::uint8_t* q = &rgba[(std::size_t(y) * sl + x) * 4];
                    switch (bm->format) {
                    case SPA_VIDEO_FORMAT_RGBA: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3]; break;
                    case SPA_VIDEO_FORMAT_BGRA: q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3]; break;
                    case SPA_VIDEO_FORMAT_ARGB: q[0] = p[1], q[1] = p[2], q[2] = p[3], q[3] = p[0]; break;
                    default: q[0] = p[3], q[1] = p[2], q[2] = p[1], q[3] = p[0]; break;
                    }
                }
            const std::uint32_t hx = std::min<std::uint32_t>(std::max(c->hotspot.x, 0), bl - 1);
            const std::uint32_t hy = std::min<std::uint32_t>(std::max(c->hotspot.y, 0), bh - 1);
            const auto px_chaud = static_cast<std::uint16_t>(std::uint64_t(hx) * sl / bl);
            const auto py_chaud = static_cast<std::uint16_t>(std::uint64_t(hy) * sh / bh);
            // The image's corner is placed from the hot spot the page got with it (scaled).
            l.point_chaud = {px_chaud, py_chaud};
            std::array<std::uint32_t, 4> forme{sl, sh, px_chaud, py_chaud};
            if (forme != l.forme_curseur || rgba != l.image_curseur) {
                pousser_paquet(puits, paquet_curseur(static_cast<std::uint16_t>(sl), static_cast<std::uint16_t>(sh),
                                                     px_chaud, py_chaud, rgba));
                l.forme_curseur = forme;
                l.image_curseur = std::move(rgba);
            }
        }
    }
    if (dedans) {
        // The stream's pixels to the screen's, and the image's corner rather than its hot spot.
        const double ex = l.format.size.width ? double(l.largeur_ecran) / l.format.size.width : 1;
        const double ey = l.format.size.height ? double(l.hauteur_ecran) / l.format.size.height : 1;
        px = static_cast<std::int32_t>(std::lround((c->position.x - l.point_chaud.x) * ex));
        py = static_cast<std::int32_t>(std::lround((c->position.y - l.point_chaud.y) * ey));
    }
    const std::array<std::int32_t, 3> p{px, py, dedans ? 1 : 0};
    const auto maintenant = Horloge::now();
    if (!l.derniere_position || p != *l.derniere_position ||
        maintenant - l.envoi_position >= std::chrono::milliseconds(500)) {
        pousser_paquet(puits, paquet_position(px, py, dedans));
        l.derniere_position = p;
        l.envoi_position = maintenant;
    }
}

void sur_format(void* d, uint32_t id, const spa_pod* param)
{
    auto* l = static_cast<LecteurPipewire*>(d);
    if (!param || id != SPA_PARAM_Format)
        return;
    std::uint32_t type = 0, sous_type = 0;
    if (spa_format_parse(param, &type, &sous_type) < 0 || type != SPA_MEDIA_TYPE_video ||
        sous_type != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw f{};
    if (spa_format_video_raw_parse(param, &f) < 0)
        return;
    l->format = f;
    l->format_connu = f.size.width > 0 && f.size.height > 0;
    if (l->format_connu)
        l->negocie = true;
    journal_wayland(fmt::format("capture native Wayland : flux {}×{} format {}", f.size.width, f.size.height,
                        static_cast<int>(f.format)));
    // Shared memory, or a DMA-BUF we can map (we ask for no modifier, so a linear one).
    std::uint8_t tampon[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(tampon, sizeof tampon);
    const spa_pod* params[3];
    std::uint32_t n = 2;
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_DmaBuf))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    if (l->curseur)
        params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(taille_meta_curseur(64, 64), taille_meta_curseur(1, 1),
                                     taille_meta_curseur(CURSEUR_MAX_META, CURSEUR_MAX_META))));
    pw_stream_update_params(l->flux, params, n);
}

void sur_etat(void* d, pw_stream_state, pw_stream_state etat, const char* erreur)
{
    auto* l = static_cast<LecteurPipewire*>(d);
    if (etat == PW_STREAM_STATE_ERROR || etat == PW_STREAM_STATE_UNCONNECTED)
        l->terminer(erreur ? erreur : pw_stream_state_as_string(etat));
}

// PipeWire itself gone (stopped, crashed): the connection breaks.
void sur_erreur_coeur(void* d, uint32_t id, int, int res, const char* message)
{
    if (id == PW_ID_CORE && res == -EPIPE) {
        static_cast<LecteurPipewire*>(d)->terminer(fmt::format("PipeWire injoignable : {}", message ? message : ""));
    }
}

// The portal's node gone (its session closed, the portal stopped).
void sur_global_parti(void* d, uint32_t id)
{
    auto* l = static_cast<LecteurPipewire*>(d);
    if (id == l->noeud)
        l->terminer("flux du portail retiré");
}

void sur_image(void* d)
{
    auto* l = static_cast<LecteurPipewire*>(d);
    pw_buffer* pb = nullptr;
    // Stopping: every buffer goes back at once. A loop that went on converting pictures would
    // hold its lock nearly all the time, and the stop waits for that lock.
    if (l->fini.load()) {
        while (pw_buffer* b = pw_stream_dequeue_buffer(l->flux))
            pw_stream_queue_buffer(l->flux, b);
        return;
    }
    // Only the newest image counts: older ones waiting are given back at once.
    while (pw_buffer* suivant = pw_stream_dequeue_buffer(l->flux)) {
        if (pb)
            pw_stream_queue_buffer(l->flux, pb);
        pb = suivant;
    }
    if (!pb)
        return;
    spa_buffer* b = pb->buffer;
    auto rendre = [&] { pw_stream_queue_buffer(l->flux, pb); };
    if (l->meta_curseur.load() < 0)
        l->meta_curseur = spa_buffer_find_meta(b, SPA_META_Cursor) ? 1 : 0;
    l->tampons.fetch_add(1);
    if (!l->format_connu || b->n_datas < 1) {
        rendre();
        return;
    }
    if (auto* h = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header))))
        if (h->flags & SPA_META_HEADER_FLAG_CORRUPTED) {
            rendre();
            return;
        }
    if (l->curseur)
        lire_curseur(*l, b);
    spa_data& donnees = b->datas[0];
    // An image without content (the cursor alone moved, or nothing changed) is not encoded.
    if (!donnees.chunk || donnees.chunk->size == 0 || (donnees.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
        rendre();
        return;
    }
    auto maintenant = Horloge::now();
    if (l->lues.load() > 0 && maintenant - l->dernier_envoi < l->periode) {
        rendre();
        return;
    }
    const std::uint8_t* octets = static_cast<const std::uint8_t*>(donnees.data);
    void* carte = nullptr;
    std::size_t taille_carte = 0;
    if (!octets && donnees.type == SPA_DATA_DmaBuf && donnees.fd >= 0) {
        taille_carte = donnees.maxsize + donnees.mapoffset;
        carte = mmap(nullptr, taille_carte, PROT_READ, MAP_SHARED, static_cast<int>(donnees.fd), 0);
        if (carte == MAP_FAILED)
            carte = nullptr;
        else
            octets = static_cast<const std::uint8_t*>(carte) + donnees.mapoffset;
    }
    const std::uint32_t largeur = l->format.size.width, hauteur = l->format.size.height;
    std::int32_t pas = donnees.chunk->stride > 0 ? donnees.chunk->stride : static_cast<std::int32_t>(largeur * 4);
    const std::uint64_t besoin = std::uint64_t(donnees.chunk->offset) + std::uint64_t(pas) * (hauteur - 1) + largeur * 4;
    if (octets && besoin <= donnees.maxsize) {
        std::shared_ptr<ImageYuv>* libre = nullptr;
        for (auto& i : l->images)
            if (!i || i.use_count() == 1) {
                libre = &i;
                break;
            }
        if (!libre) {
            libre = &l->images[l->tour++ % 3];
            libre->reset();
        }
        if (!*libre)
            *libre = std::make_shared<ImageYuv>();
        std::atomic_thread_fence(std::memory_order_acquire);
        bgrx_vers_yuv(octets + donnees.chunk->offset, static_cast<std::uint32_t>(pas), largeur, hauteur,
                      l->largeur_sortie, l->hauteur_sortie, **libre);
        l->dernier_envoi = maintenant;
        l->lues.fetch_add(1);
        l->livrer(*libre);
    }
    if (carte)
        munmap(carte, taille_carte);
    rendre();
}

const pw_stream_events evenements_flux = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = sur_etat;
    e.param_changed = sur_format;
    e.process = sur_image;
    return e;
}();

const pw_core_events evenements_coeur = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = sur_erreur_coeur;
    return e;
}();

const pw_registry_events evenements_registre = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global_remove = sur_global_parti;
    return e;
}();

std::once_flag pipewire_pret;

// PipeWire answers on this session's socket.
std::expected<void, std::string> pipewire_joignable()
{
    std::call_once(pipewire_pret, [] { pw_init(nullptr, nullptr); });
    pw_loop* boucle = pw_loop_new(nullptr);
    if (!boucle)
        return std::unexpected(std::string("PipeWire : boucle impossible"));
    pw_context* contexte = pw_context_new(boucle, nullptr, 0);
    if (!contexte) {
        pw_loop_destroy(boucle);
        return std::unexpected(std::string("PipeWire : contexte impossible"));
    }
    pw_core* coeur = pw_context_connect(contexte, nullptr, 0);
    const int erreur = errno;
    if (coeur)
        pw_core_disconnect(coeur);
    pw_context_destroy(contexte);
    pw_loop_destroy(boucle);
    if (!coeur) {
        // PipeWire's own errno ("Host is down" when no socket answers) is for the journal.
        journal_wayland(fmt::format("capture native Wayland : connexion à PipeWire impossible ({})", std::strerror(erreur)));
        return std::unexpected(std::string("PipeWire injoignable : le service qui transporte l'image de l'écran ne répond pas"));
    }
    return {};
}

// The processes that have a connection to PipeWire now (its clients' ids), once PipeWire has
// listed them all; empty when it does not answer within a second.
std::optional<std::vector<std::uint32_t>> processus_clients_pipewire()
{
    std::call_once(pipewire_pret, [] { pw_init(nullptr, nullptr); });
    struct Liste {
        std::vector<std::uint32_t> pids;
        int sync = -1;
        bool fait = false;
    } liste;
    pw_loop* boucle = pw_loop_new(nullptr);
    if (!boucle)
        return std::nullopt;
    pw_context* contexte = pw_context_new(boucle, nullptr, 0);
    pw_core* coeur = contexte ? pw_context_connect(contexte, nullptr, 0) : nullptr;
    std::optional<std::vector<std::uint32_t>> r;
    if (coeur) {
        pw_registry* registre = pw_core_get_registry(coeur, PW_VERSION_REGISTRY, 0);
        spa_hook ecoute_registre{}, ecoute_coeur{};
        pw_registry_events er{};
        er.version = PW_VERSION_REGISTRY_EVENTS;
        er.global = [](void* d, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props) {
            if (!props || std::strcmp(type, PW_TYPE_INTERFACE_Client) != 0)
                return;
            for (const char* cle : {PW_KEY_SEC_PID, PW_KEY_APP_PROCESS_ID})
                if (const char* v = spa_dict_lookup(props, cle))
                    static_cast<Liste*>(d)->pids.push_back(static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)));
        };
        pw_core_events ec{};
        ec.version = PW_VERSION_CORE_EVENTS;
        ec.done = [](void* d, uint32_t id, int seq) {
            auto* l = static_cast<Liste*>(d);
            if (id == PW_ID_CORE && seq == l->sync)
                l->fait = true;
        };
        if (registre) {
            pw_registry_add_listener(registre, &ecoute_registre, &er, &liste);
            pw_core_add_listener(coeur, &ecoute_coeur, &ec, &liste);
            liste.sync = pw_core_sync(coeur, PW_ID_CORE, 0);
            pw_loop_enter(boucle);
            const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (!liste.fait && std::chrono::steady_clock::now() < fin)
                pw_loop_iterate(boucle, 50);
            pw_loop_leave(boucle);
            spa_hook_remove(&ecoute_coeur);
            spa_hook_remove(&ecoute_registre);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registre));
        }
        if (liste.fait)
            r = std::move(liste.pids);
        pw_core_disconnect(coeur);
    }
    if (contexte)
        pw_context_destroy(contexte);
    pw_loop_destroy(boucle);
    return r;
}

constexpr const char* TEXTE_WLR_SANS_PIPEWIRE =
    "le service de partage d'écran du bureau (xdg-desktop-portal-wlr) a perdu sa connexion à PipeWire : "
    "il doit être redémarré";

} // namespace

std::expected<void, std::string> pipewire_pour_le_portail()
{
    if (auto pw = pipewire_joignable(); !pw)
        return pw;
    // The wlroots back end connects to PipeWire when it starts and never again: after a
    // PipeWire restart its casts would wait for ever (no answer, or no picture).
    if (auto wlr = processus_arriere_wlr())
        if (auto clients = processus_clients_pipewire();
            clients && std::find(clients->begin(), clients->end(), *wlr) == clients->end()) {
            journal_wayland(fmt::format("capture native Wayland : le processus {} du portail wlroots n'est pas client "
                                        "de PipeWire",
                                        *wlr));
            return std::unexpected(std::string(TEXTE_WLR_SANS_PIPEWIRE));
        }
    return {};
}

std::string cause_sans_image(std::chrono::seconds delai)
{
    if (auto pw = pipewire_pour_le_portail(); !pw)
        return pw.error();
    if (!portail_disponible(false))
        return "portail de capture d'écran disparu (org.freedesktop.portal.ScreenCast)";
    return fmt::format("aucune image de l'écran en {} s : le service de partage d'écran du bureau doit être "
                       "redémarré",
                       delai.count());
}

std::expected<std::shared_ptr<LecteurPipewire>, std::string> lire_noeud_pipewire(int fd, std::uint32_t noeud,
                                                                                 LectureNoeud lecture)
{
    std::call_once(pipewire_pret, [] { pw_init(nullptr, nullptr); });
    auto l = std::make_shared<LecteurPipewire>();
    l->fd = fd;
    l->noeud = noeud;
    l->a_la_fin = std::move(lecture.a_la_fin);
    l->largeur_sortie = lecture.largeur_sortie;
    l->hauteur_sortie = lecture.hauteur_sortie;
    l->curseur = std::move(lecture.curseur);
    l->largeur_ecran = lecture.largeur_ecran;
    l->hauteur_ecran = lecture.hauteur_ecran;
    const std::uint32_t ips = std::max<std::uint32_t>(lecture.ips, 1);
    l->periode = std::chrono::microseconds(1000000 / ips) * 9 / 10;
    l->livrer = std::move(lecture.livrer);
    l->boucle = pw_thread_loop_new("zizuze-pipewire", nullptr);
    if (!l->boucle)
        return std::unexpected(std::string("PipeWire : boucle impossible"));
    l->contexte = pw_context_new(pw_thread_loop_get_loop(l->boucle), nullptr, 0);
    if (!l->contexte)
        return std::unexpected(std::string("PipeWire : contexte impossible"));
    if (pw_thread_loop_start(l->boucle) < 0)
        return std::unexpected(std::string("PipeWire : boucle impossible"));
    pw_thread_loop_lock(l->boucle);
    struct Deverrou {
        pw_thread_loop* b;
        ~Deverrou() { pw_thread_loop_unlock(b); }
    } deverrou{l->boucle};
    l->coeur = pw_context_connect_fd(l->contexte, fd, nullptr, 0);
    if (!l->coeur)
        return std::unexpected(std::string("PipeWire du portail injoignable"));
    l->fd = -1; // the core owns it now
    pw_core_add_listener(l->coeur, &l->ecoute_coeur, &evenements_coeur, l.get());
    l->registre = pw_core_get_registry(l->coeur, PW_VERSION_REGISTRY, 0);
    if (l->registre)
        pw_registry_add_listener(l->registre, &l->ecoute_registre, &evenements_registre, l.get());
    l->flux = pw_stream_new(l->coeur, "zizuze-capture",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!l->flux)
        return std::unexpected(std::string("PipeWire : flux impossible"));
    pw_stream_add_listener(l->flux, &l->ecoute_flux, &evenements_flux, l.get());

    std::uint8_t tampon[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(tampon, sizeof tampon);
    spa_rectangle defaut = SPA_RECTANGLE(1920, 1080), min = SPA_RECTANGLE(1, 1), max = SPA_RECTANGLE(16384, 16384);
    spa_fraction zero = SPA_FRACTION(0, 1), ips_max = SPA_FRACTION(ips, 1), un = SPA_FRACTION(1, 1);
    // The byte order our conversion reads (B, G, R, then padding or alpha).
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaut, &min, &max), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&zero), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&ips_max, &un, &ips_max)));
    int r = pw_stream_connect(l->flux, PW_DIRECTION_INPUT, noeud,
                              static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                              PW_STREAM_FLAG_DONT_RECONNECT),
                              params, 1);
    if (r < 0)
        return std::unexpected(fmt::format("PipeWire : flux {} refusé ({})", noeud, std::strerror(-r)));
    return l;
}

std::uint64_t images_lues(const LecteurPipewire& l)
{
    return l.lues.load();
}

std::expected<std::vector<EcranCapture>, std::string> ecrans_wayland()
{
    // The remote control's session has the screens the user agreed to; else the compositor
    // says which it has (no portal session, so no dialog just to list them).
    if (auto p = session_prise_en_main(); p && p->session && session_portail_ouverte(*p->session))
        return ecrans_des_flux(p->flux);
    auto sorties = sorties_wayland();
    if (!sorties)
        return std::unexpected(sorties.error());
    std::vector<EcranCapture> e;
    for (const auto& s : *sorties)
        e.push_back({s.x, s.y, s.largeur, s.hauteur, e.empty()});
    return e;
}

std::expected<std::vector<EcranCapture>, std::string> ecrans_du_poste()
{
    return session_wayland() ? ecrans_wayland() : ecrans_x11();
}

std::expected<std::vector<EcranCapture>, std::string> ecrans_capturables_du_poste()
{
    return session_wayland() ? ecrans_wayland() : ecrans_capturables();
}

namespace {

// How long a stream may take to give its first buffer once its format is agreed: every
// compositor sends one at once, yet a busy machine (the compositor, its portal, PipeWire and we
// share its processors) was seen taking over 4 s with a service that then served the next start
// at once, and the page would have been told to restart a service that was not broken. The
// agreement itself may take longer, up to its own bound.
constexpr std::chrono::seconds DELAI_PREMIERE_IMAGE{10};
constexpr std::chrono::seconds DELAI_NEGOCIATION{15};

// One attempt: the portal session (the remote control's, or our own), its stream, its first
// buffer. `sans_meta` is set when the cursor was asked beside the picture and the stream's
// buffers came without it: the caller tries again with the cursor in the picture.
std::expected<CaptureOuverte, std::string> essayer_capture_portail(const json& reglages, const Zone& zone,
                                                                   PuitsPaquets puits, Horloge::time_point debut,
                                                                   const std::function<void(std::string)>& a_la_fin,
                                                                   bool curseur_dans_image, bool& sans_meta)
{
    auto g = lire_reglages(reglages);
    // The remote control's portal session already carries the screens the user agreed to.
    auto ouverture = [&]() -> std::expected<OuverturePortail, std::string> {
        if (auto p = session_prise_en_main(); p && p->session && session_portail_ouverte(*p->session) &&
                                              !curseur_dans_image)
            return *p;
        // PipeWire before the portal's cast, whether it went away under a capture or before
        // any: a portal asked to cast without it waits for its stream for ever (the start would
        // hang on the portal's two minutes), and stays stuck after it comes back. A missing
        // portal is said first, as the cause the user can act on.
        if (portail_disponible(false))
            if (auto pw = pipewire_pour_le_portail(); !pw)
                return std::unexpected(pw.error());
        auto o = ouvrir_session_portail(
            {.telecommande = false, .fenetre = zone.fenetre, .curseur_dans_image = curseur_dans_image});
        if (!o)
            return std::unexpected(o.error().texte);
        return *o;
    }();
    if (!ouverture)
        return std::unexpected(ouverture.error());
    auto session = ouverture->session;
    const bool propre = !session_prise_en_main() || session_prise_en_main()->session != session;
    // Ours to close on every way out until the capture holds it.
    struct Fermeture {
        std::shared_ptr<SessionPortail> s;
        bool propre;
        ~Fermeture()
        {
            if (s && propre)
                fermer_session_portail(*s);
        }
    } fermeture{session, propre};
    auto ecrans = ecrans_des_flux(ouverture->flux);
    std::optional<std::size_t> i;
    std::uint32_t noeud = 0;
    bool curseur_separe = false;
    auto fenetre = std::find_if(ouverture->flux.begin(), ouverture->flux.end(),
                                [](const FluxPortail& f) { return f.fenetre && f.largeur > 0 && f.hauteur > 0; });
    if (fenetre != ouverture->flux.end()) {
        // The one window the user picked in the portal's chooser: the picture is that window.
        ecrans = {EcranCapture{0, 0, fenetre->largeur, fenetre->hauteur, true}};
        i = 0;
        noeud = fenetre->noeud;
        curseur_separe = fenetre->curseur_separe;
    } else {
        i = ecran_de_zone(ecrans, zone);
        if (i)
            for (const auto& f : ouverture->flux)
                if (f.x == ecrans[*i].x_px && f.y == ecrans[*i].y_px && f.largeur == ecrans[*i].largeur_px &&
                    f.hauteur == ecrans[*i].hauteur_px) {
                    noeud = f.noeud;
                    curseur_separe = f.curseur_separe;
                    break;
                }
    }
    if (!i) {
        std::string liste;
        for (const auto& e : ecrans)
            liste += (liste.empty() ? "" : ", ") + rectangle_wayland(e.x_px, e.y_px, e.largeur_px, e.hauteur_px);
        journal_wayland(fmt::format("capture native Wayland (appel) : zone {} ≠ écrans [{}]",
                            rectangle_wayland(zone.x, zone.y, zone.largeur, zone.hauteur), liste));
        return std::unexpected(std::string("l'écran partagé n'est pas un écran entier"));
    }
    const EcranCapture ecran = ecrans[*i];
    auto [largeur, hauteur] = taille_encodee(ecran.largeur_px, ecran.hauteur_px, g.hauteur_max);
    auto faite = capture_avec_encodage(largeur, hauteur, g.ips, g.debit_kbps, puits, debut);
    if (!faite)
        return std::unexpected(faite.error());
    auto capture = *faite;
    auto fd = distant_pipewire(*session);
    if (!fd) {
        arreter_capture_ecran(*capture);
        return std::unexpected(fd.error());
    }
    LectureNoeud lecture;
    lecture.largeur_sortie = largeur;
    lecture.hauteur_sortie = hauteur;
    lecture.ips = g.ips;
    lecture.livrer = [boite = capture->boite](std::shared_ptr<const ImageYuv> i) { boite->deposer(std::move(i)); };
    // Ended before the start is answered: the start says why, not the event.
    auto demarree = std::make_shared<std::atomic<bool>>(false);
    auto fin_avant = std::make_shared<std::optional<std::string>>();
    auto verrou_fin = std::make_shared<std::mutex>();
    auto fin = [a_la_fin, demarree, fin_avant, verrou_fin](std::string cause) {
        {
            std::lock_guard l(*verrou_fin);
            if (!demarree->load()) {
                *fin_avant = std::move(cause);
                return;
            }
        }
        if (a_la_fin)
            a_la_fin(std::move(cause));
    };
    lecture.a_la_fin = fin;
    if (curseur_separe) {
        lecture.curseur = puits;
        lecture.largeur_ecran = ecran.largeur_px;
        lecture.hauteur_ecran = ecran.hauteur_px;
    }
    auto lecteur = lire_noeud_pipewire(*fd, noeud, std::move(lecture));
    if (!lecteur) {
        arreter_capture_ecran(*capture);
        return std::unexpected(lecteur.error());
    }
    // Our own portal session ending (the user, the portal gone) ends the capture; the remote
    // control's own ends the control, which stops the capture.
    if (propre)
        a_la_fermeture_portail(*session, [fin](bool portail_parti) {
            if (portail_parti)
                fin("portail de capture d'écran disparu");
            else if (auto pw = pipewire_joignable(); !pw)
                fin(pw.error()); // the portal closes its sessions once PipeWire is gone
            else
                fin("session du portail fermée");
        });
    // The first buffer: a stream that gives none will give no picture (the back end lost
    // PipeWire, or is stuck on a session of a portal that went away).
    const auto limite_negociation = Horloge::now() + DELAI_NEGOCIATION;
    std::optional<Horloge::time_point> limite;
    while ((*lecteur)->tampons.load() == 0 && !(*lecteur)->fini.load()) {
        const auto maintenant = Horloge::now();
        if (!limite && (*lecteur)->negocie.load())
            limite = maintenant + DELAI_PREMIERE_IMAGE;
        if (limite ? maintenant >= *limite : maintenant >= limite_negociation)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto abandonner = [&](std::string texte) -> std::unexpected<std::string> {
        (*lecteur)->fini = true;
        lecteur->reset();
        arreter_capture_ecran(*capture);
        return std::unexpected(std::move(texte));
    };
    if ((*lecteur)->tampons.load() == 0) {
        std::optional<std::string> avant;
        {
            std::lock_guard l(*verrou_fin);
            avant = *fin_avant;
        }
        return abandonner(avant ? *avant : cause_sans_image(limite ? DELAI_PREMIERE_IMAGE : DELAI_NEGOCIATION));
    }
    if (curseur_separe && (*lecteur)->meta_curseur.load() == 0) {
        journal_wayland("capture native Wayland : le flux ne porte pas le curseur à part : curseur dans l'image");
        sans_meta = true;
        return abandonner("curseur à part absent du flux");
    }
    // The stream first, then the portal session; both before the threads are joined.
    fermeture.s.reset();
    capture->fermer_flux = [l = *lecteur, session, propre]() mutable {
        l.reset();
        if (session && propre)
            fermer_session_portail(*session);
        session.reset();
    };
    // The pointer comes with the stream (in the picture, or as its metadata): the thread only
    // keeps an idle screen alive.
    auto veille = plateforme::Fil::lancer("zizuze-pointeur", [enc = capture->encodeur, arret = capture->arret] {
        while (!arret->load()) {
            repeter_image_si_inactif(*enc);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    });
    if (!veille) {
        arreter_capture_ecran(*capture);
        return std::unexpected(veille.error());
    }
    capture->fil_pointeur = std::move(*veille);
    {
        std::lock_guard l(*verrou_fin);
        demarree->store(true);
        if (*fin_avant) {
            arreter_capture_ecran(*capture);
            return std::unexpected(**fin_avant);
        }
    }

    auto config = json::parse(config_capture_demarree(ecrans, *i, largeur, hauteur, g));
    // What the page gets: the pointer as packets beside the picture, or drawn in it; a whole
    // screen where one window was asked for (this desktop shares no single window).
    config["curseurAPart"] = curseur_separe;
    if (zone.fenetre && fenetre == ouverture->flux.end()) {
        config["ecranAuLieuDeFenetre"] = true;
        journal_wayland("capture native Wayland : une fenêtre demandée, l'écran entier partagé");
    }
    auto texte = config.dump();
    journal_wayland(fmt::format("capture native Wayland : démarrée {}", texte));
    return CaptureOuverte{std::move(capture), std::move(texte)};
}

} // namespace

std::expected<CaptureOuverte, std::string> ouvrir_capture_portail(const json& reglages, const Zone& zone,
                                                                  PuitsPaquets puits, Horloge::time_point debut,
                                                                  std::function<void(std::string)> a_la_fin)
{
    auto echec = [](std::string texte) -> std::unexpected<std::string> {
        journal_wayland(fmt::format("capture native Wayland : démarrage impossible : {}", texte));
        return std::unexpected(std::move(texte));
    };
    bool sans_meta = false;
    auto c = essayer_capture_portail(reglages, zone, puits, debut, a_la_fin, false, sans_meta);
    // The portal offered the cursor beside the picture and its stream does not carry it: a
    // session of our own with the cursor drawn in the picture, which the page is told.
    if (!c && sans_meta)
        c = essayer_capture_portail(reglages, zone, puits, debut, a_la_fin, true, sans_meta);
    if (!c)
        return echec(c.error());
    return c;
}

} // namespace zizuze::capture_native
