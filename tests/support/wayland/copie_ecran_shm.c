// Loaded (LD_PRELOAD) into the wlroots screen-cast service of the tests only. Without a GPU
// (no render node, as on CI) the compositor describes its screen copies in shared memory
// alone, and that service then refuses to start any cast. This passes the shared-memory
// format on as the DMA-BUF one too; with no DMA-BUF modifier on offer the service still
// negotiates shared memory with its consumer, so the frames stay the compositor's real copies.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client-core.h>

struct ecoute_copie {
    void (*buffer)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*flags)(void*, struct wl_proxy*, uint32_t);
    void (*ready)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t);
    void (*failed)(void*, struct wl_proxy*);
    void (*damage)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*linux_dmabuf)(void*, struct wl_proxy*, uint32_t, uint32_t, uint32_t);
    void (*buffer_done)(void*, struct wl_proxy*);
};

struct enveloppe {
    struct ecoute_copie nous;
    const struct ecoute_copie* leur;
    void* donnees;
};

static uint32_t drm_de_shm(uint32_t f)
{
    if (f == 0)
        return 0x34325241; // AR24
    if (f == 1)
        return 0x34325258; // XR24
    return f;
}

static void buffer(void* d, struct wl_proxy* f, uint32_t format, uint32_t l, uint32_t h, uint32_t pas)
{
    struct enveloppe* e = d;
    e->leur->buffer(e->donnees, f, format, l, h, pas);
    e->leur->linux_dmabuf(e->donnees, f, drm_de_shm(format), l, h);
}
static void flags(void* d, struct wl_proxy* f, uint32_t a) { struct enveloppe* e = d; e->leur->flags(e->donnees, f, a); }
static void ready(void* d, struct wl_proxy* f, uint32_t a, uint32_t b, uint32_t c)
{
    struct enveloppe* e = d;
    e->leur->ready(e->donnees, f, a, b, c);
}
static void failed(void* d, struct wl_proxy* f) { struct enveloppe* e = d; e->leur->failed(e->donnees, f); }
static void damage(void* d, struct wl_proxy* f, uint32_t a, uint32_t b, uint32_t c, uint32_t g)
{
    struct enveloppe* e = d;
    e->leur->damage(e->donnees, f, a, b, c, g);
}
static void linux_dmabuf(void* d, struct wl_proxy* f, uint32_t a, uint32_t b, uint32_t c)
{
    struct enveloppe* e = d;
    e->leur->linux_dmabuf(e->donnees, f, a, b, c);
}
static void buffer_done(void* d, struct wl_proxy* f) { struct enveloppe* e = d; e->leur->buffer_done(e->donnees, f); }

int wl_proxy_add_listener(struct wl_proxy* p, void (**impl)(void), void* data)
{
    static int (*vrai)(struct wl_proxy*, void (**)(void), void*);
    if (!vrai)
        vrai = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (strcmp(wl_proxy_get_class(p), "zwlr_screencopy_frame_v1") == 0) {
        // One per frame, freed with the process: a few kilobytes a minute at most.
        struct enveloppe* e = calloc(1, sizeof *e);
        e->nous = (struct ecoute_copie){buffer, flags, ready, failed, damage, linux_dmabuf, buffer_done};
        e->leur = (const struct ecoute_copie*)impl;
        e->donnees = data;
        return vrai(p, (void (**)(void))&e->nous, e);
    }
    return vrai(p, impl, data);
}
