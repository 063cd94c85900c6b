#include "capture_native/ecran_portail.hpp"

#include <algorithm>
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
#include "capture_native/portail.hpp"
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
    spa_hook ecoute_flux{};
    int fd = -1;

    std::uint32_t largeur_sortie = 0, hauteur_sortie = 0;
    std::chrono::microseconds periode{0};
    Horloge::time_point dernier_envoi{};
    std::function<void(std::shared_ptr<const ImageYuv>)> livrer;
    spa_video_info_raw format{};
    bool format_connu = false;
    // Three images go round, as on X11: one waiting, one the encoder keeps, one being filled.
    std::shared_ptr<ImageYuv> images[3];
    std::size_t tour = 0;
    std::atomic<std::uint64_t> lues{0};
    std::atomic<bool> fini{false};

    ~LecteurPipewire()
    {
        fini = true; // our own stop: not worth a journal line
        if (boucle)
            pw_thread_loop_stop(boucle);
        if (flux)
            pw_stream_destroy(flux);
        if (coeur)
            pw_core_disconnect(coeur); // closes the remote's descriptor too
        else if (fd >= 0)
            ::close(fd);
        if (contexte)
            pw_context_destroy(contexte);
        if (boucle)
            pw_thread_loop_destroy(boucle);
    }
};

namespace {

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
    journal_wayland(fmt::format("capture native Wayland : flux {}×{} format {}", f.size.width, f.size.height,
                        static_cast<int>(f.format)));
    // Shared memory, or a DMA-BUF we can map (we ask for no modifier, so a linear one).
    std::uint8_t tampon[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(tampon, sizeof tampon);
    const spa_pod* params[2];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_DmaBuf))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(l->flux, params, 2);
}

void sur_etat(void* d, pw_stream_state, pw_stream_state etat, const char* erreur)
{
    auto* l = static_cast<LecteurPipewire*>(d);
    if (etat == PW_STREAM_STATE_ERROR || etat == PW_STREAM_STATE_UNCONNECTED) {
        if (!l->fini.exchange(true))
            journal_wayland(fmt::format("capture native Wayland : flux terminé ({})",
                                erreur ? erreur : pw_stream_state_as_string(etat)));
    }
}

void sur_image(void* d)
{
    auto* l = static_cast<LecteurPipewire*>(d);
    pw_buffer* pb = nullptr;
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
    if (!l->format_connu || b->n_datas < 1) {
        rendre();
        return;
    }
    if (auto* h = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header))))
        if (h->flags & SPA_META_HEADER_FLAG_CORRUPTED) {
            rendre();
            return;
        }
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

std::once_flag pipewire_pret;

} // namespace

std::expected<std::shared_ptr<LecteurPipewire>, std::string>
lire_noeud_pipewire(int fd, std::uint32_t noeud, std::uint32_t largeur_sortie, std::uint32_t hauteur_sortie,
                    std::uint32_t ips, std::function<void(std::shared_ptr<const ImageYuv>)> livrer)
{
    std::call_once(pipewire_pret, [] { pw_init(nullptr, nullptr); });
    auto l = std::make_shared<LecteurPipewire>();
    l->fd = fd;
    l->largeur_sortie = largeur_sortie;
    l->hauteur_sortie = hauteur_sortie;
    l->periode = std::chrono::microseconds(1000000 / std::max<std::uint32_t>(ips, 1)) * 9 / 10;
    l->livrer = std::move(livrer);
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
                              static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                              params, 1);
    if (r < 0)
        return std::unexpected(fmt::format("PipeWire : flux {} refusé ({})", noeud, std::strerror(-r)));
    return l;
}

std::uint64_t images_lues(const LecteurPipewire& l)
{
    return l.lues.load();
}

std::expected<std::vector<EcranCapture>, std::string> ecrans_portail()
{
    // The remote control's session already has them; else a short session of our own.
    if (auto p = session_prise_en_main(); p && p->session && session_portail_ouverte(*p->session))
        return ecrans_des_flux(p->flux);
    auto o = ouvrir_session_portail(false);
    if (!o)
        return std::unexpected(o.error());
    auto e = ecrans_des_flux(o->flux);
    fermer_session_portail(*o->session);
    return e;
}

std::expected<std::vector<EcranCapture>, std::string> ecrans_du_poste()
{
    return session_wayland() ? ecrans_portail() : ecrans_x11();
}

std::expected<CaptureOuverte, std::string> ouvrir_capture_portail(const json& reglages, const Zone& zone,
                                                                  PuitsPaquets puits, Horloge::time_point debut)
{
    auto echec = [](std::string texte) -> std::unexpected<std::string> {
        journal_wayland(fmt::format("capture native Wayland : démarrage impossible : {}", texte));
        return std::unexpected(std::move(texte));
    };
    auto g = lire_reglages(reglages);
    // The remote control's portal session already carries the screens the user agreed to.
    auto ouverture = [&]() -> std::expected<OuverturePortail, std::string> {
        if (auto p = session_prise_en_main(); p && p->session && session_portail_ouverte(*p->session))
            return *p;
        return ouvrir_session_portail(false);
    }();
    if (!ouverture)
        return echec(ouverture.error());
    auto session = ouverture->session;
    const bool propre = !session_prise_en_main() || session_prise_en_main()->session != session;
    auto ecrans = ecrans_des_flux(ouverture->flux);
    auto i = ecran_de_zone(ecrans, zone);
    if (!i) {
        std::string liste;
        for (const auto& e : ecrans)
            liste += (liste.empty() ? "" : ", ") + rectangle_wayland(e.x_px, e.y_px, e.largeur_px, e.hauteur_px);
        journal_wayland(fmt::format("capture native Wayland (appel) : zone {} ≠ écrans [{}]",
                            rectangle_wayland(zone.x, zone.y, zone.largeur, zone.hauteur), liste));
        return echec("l'écran partagé n'est pas un écran entier");
    }
    const EcranCapture ecran = ecrans[*i];
    std::uint32_t noeud = 0;
    for (const auto& f : ouverture->flux)
        if (f.x == ecran.x_px && f.y == ecran.y_px && f.largeur == ecran.largeur_px && f.hauteur == ecran.hauteur_px) {
            noeud = f.noeud;
            break;
        }
    auto [largeur, hauteur] = taille_encodee(ecran.largeur_px, ecran.hauteur_px, g.hauteur_max);
    auto faite = capture_avec_encodage(largeur, hauteur, g.ips, g.debit_kbps, puits, debut);
    if (!faite)
        return echec(faite.error());
    auto capture = *faite;
    auto fd = distant_pipewire(*session);
    if (!fd) {
        arreter_capture_ecran(*capture);
        return echec(fd.error());
    }
    auto lecteur = lire_noeud_pipewire(*fd, noeud, largeur, hauteur, g.ips,
                                       [boite = capture->boite](std::shared_ptr<const ImageYuv> i) {
                                           boite->deposer(std::move(i));
                                       });
    if (!lecteur) {
        arreter_capture_ecran(*capture);
        return echec(lecteur.error());
    }
    // The stream first, then the portal session; both before the threads are joined.
    capture->fermer_flux = [l = *lecteur, session, propre]() mutable {
        l.reset();
        if (session && propre)
            fermer_session_portail(*session);
        session.reset();
    };
    // No pointer to follow here (the portal draws it in the picture): the thread only keeps an
    // idle screen alive.
    auto veille = plateforme::Fil::lancer("zizuze-pointeur", [enc = capture->encodeur, arret = capture->arret] {
        while (!arret->load()) {
            repeter_image_si_inactif(*enc);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    });
    if (!veille) {
        arreter_capture_ecran(*capture);
        return echec(veille.error());
    }
    capture->fil_pointeur = std::move(*veille);

    auto texte = config_capture_demarree(ecrans, *i, largeur, hauteur, g);
    journal_wayland(fmt::format("capture native Wayland : démarrée {}", texte));
    return CaptureOuverte{std::move(capture), std::move(texte)};
}

} // namespace zizuze::capture_native
