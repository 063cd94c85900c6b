// A screen stream as a compositor's portal gives it with the cursor beside the picture: a
// PipeWire video source (320 × 240 BGRx, grey) whose every buffer carries cursor metadata, the
// pointer at 100, 80 of the stream; its image, a 16 × 16 opaque red RGBA one with its hot spot
// at 2, 3, in every other buffer: as mutter does, metadata that only places the cursor carries
// no image, and a hot spot of 0, 0.
// Writes its node id and a newline to <file> once PipeWire knows it, then runs until killed.
//   flux_curseur <file> [grand|sans-meta|muet]
// grand: as GNOME's mutter 43, a metadata region of 384 × 384 and nothing else, holding a
// 300 × 200 image; sans-meta: no cursor metadata offered; muet: the node never sends a buffer
// (a back end that lost its screen).
#include <cstdio>
#include <cstring>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

enum { LARGEUR = 320, HAUTEUR = 240 };
constexpr int taille_meta(int l, int h)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + l * h * 4;
}
static bool grand = false, sans_meta = false, muet = false;
static unsigned tampons = 0;
static int C_L = 16, C_H = 16;

struct flux {
    struct pw_main_loop* boucle;
    struct pw_stream* flux;
    struct spa_hook ecoute;
    struct spa_source* minuterie;
    const char* fichier;
    int noeud_ecrit;
};

static void ecrire_noeud(struct flux* f)
{
    uint32_t id = pw_stream_get_node_id(f->flux);
    if (f->noeud_ecrit || id == SPA_ID_INVALID)
        return;
    char tmp[4096];
    std::snprintf(tmp, sizeof tmp, "%s.tmp", f->fichier);
    FILE* s = fopen(tmp, "w");
    if (!s)
        return;
    fprintf(s, "%u\n", id);
    fclose(s);
    rename(tmp, f->fichier);
    f->noeud_ecrit = 1;
}

static void sur_etat(void* d, enum pw_stream_state ancien, enum pw_stream_state etat, const char* erreur)
{
    (void)ancien;
    auto* f = static_cast<flux*>(d);
    ecrire_noeud(f);
    struct timespec une = {0, 1}, periode = {0, 33 * 1000 * 1000};
    if (etat == PW_STREAM_STATE_STREAMING && !muet)
        pw_loop_update_timer(pw_main_loop_get_loop(f->boucle), f->minuterie, &une, &periode, false);
    else if (etat == PW_STREAM_STATE_ERROR) {
        fprintf(stderr, "flux_curseur : %s\n", erreur ? erreur : "erreur");
        pw_main_loop_quit(f->boucle);
    }
}

static void sur_format(void* d, uint32_t id, const struct spa_pod* param)
{
    auto* f = static_cast<flux*>(d);
    if (!param || id != SPA_PARAM_Format)
        return;
    uint8_t tampon[1024];
    struct spa_pod_builder b = SPA_POD_BUILDER_INIT(tampon, sizeof tampon);
    const struct spa_pod* params[3];
    const int meta = grand ? taille_meta(384, 384) : taille_meta(C_L, C_H);
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(LARGEUR * HAUTEUR * 4),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(LARGEUR * 4), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                   SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
                                   SPA_POD_Int(int(sizeof(spa_meta_header)))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
                                                                       SPA_PARAM_META_size, SPA_POD_Int(meta)));
    pw_stream_update_params(f->flux, params, sans_meta ? 2 : 3);
}

static void image(void* d, uint64_t expirations)
{
    (void)expirations;
    auto* f = static_cast<flux*>(d);
    struct pw_buffer* pb = pw_stream_dequeue_buffer(f->flux);
    if (!pb)
        return;
    struct spa_buffer* b = pb->buffer;
    auto* p = static_cast<uint8_t*>(b->datas[0].data);
    if (p) {
        memset(p, 0x80, LARGEUR * HAUTEUR * 4);
        b->datas[0].chunk->offset = 0;
        b->datas[0].chunk->size = LARGEUR * HAUTEUR * 4;
        b->datas[0].chunk->stride = LARGEUR * 4;
    }
    auto* c = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(b, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (c && tampons++ % 2 == 1) {
        c->id = 1;
        c->flags = 0;
        c->position.x = 100;
        c->position.y = 80;
        c->hotspot.x = 0;
        c->hotspot.y = 0;
        c->bitmap_offset = 0;
    } else if (c) {
        c->id = 1;
        c->flags = 0;
        c->position.x = 100;
        c->position.y = 80;
        c->hotspot.x = 2;
        c->hotspot.y = 3;
        c->bitmap_offset = sizeof *c;
        spa_meta_bitmap* bm = SPA_PTROFF(c, c->bitmap_offset, struct spa_meta_bitmap);
        bm->format = SPA_VIDEO_FORMAT_RGBA;
        bm->size.width = C_L;
        bm->size.height = C_H;
        bm->stride = C_L * 4;
        bm->offset = sizeof *bm;
        auto* q = SPA_PTROFF(bm, bm->offset, uint8_t);
        for (int i = 0; i < C_L * C_H; ++i) {
            q[i * 4] = 255;
            q[i * 4 + 1] = 0;
            q[i * 4 + 2] = 0;
            q[i * 4 + 3] = 255;
        }
    }
    pw_stream_queue_buffer(f->flux, pb);
}

const pw_stream_events evenements = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = sur_etat;
    e.param_changed = sur_format;
    return e;
}();

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    for (int i = 2; i < argc; ++i) {
        grand = grand || std::strcmp(argv[i], "grand") == 0;
        sans_meta = sans_meta || std::strcmp(argv[i], "sans-meta") == 0;
        muet = muet || std::strcmp(argv[i], "muet") == 0;
    }
    if (grand)
        C_L = 300, C_H = 200;
    pw_init(&argc, &argv);
    flux f{};
    f.fichier = argv[1];
    f.boucle = pw_main_loop_new(NULL);
    f.minuterie = pw_loop_add_timer(pw_main_loop_get_loop(f.boucle), image, &f);
    f.flux = pw_stream_new_simple(pw_main_loop_get_loop(f.boucle), "zizuze-ecran-essai",
                                  pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                    PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen",
                                                    NULL),
                                  &evenements, &f);
    uint8_t tampon[1024];
    struct spa_pod_builder b = SPA_POD_BUILDER_INIT(tampon, sizeof tampon);
    spa_rectangle taille = SPA_RECTANGLE(LARGEUR, HAUTEUR);
    spa_fraction zero = SPA_FRACTION(0, 1), ips = SPA_FRACTION(30, 1), une = SPA_FRACTION(1, 1);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&taille),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&zero), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&ips, &une, &ips)));
    if (pw_stream_connect(f.flux, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params,
                          1) < 0) {
        fprintf(stderr, "flux_curseur : connexion refusée\n");
        return 1;
    }
    pw_main_loop_run(f.boucle);
    pw_stream_destroy(f.flux);
    pw_main_loop_destroy(f.boucle);
    pw_deinit();
    return 0;
}
