#include "capture_native/encodeur_h264.hpp"

#include <cstring>
#include <optional>
#include <utility>

#include <fmt/format.h>

extern "C" {
#include <x264.h>
}

#include "capture_native/paquets.hpp"
#include "coquille/dossiers_appli.hpp"

namespace zizuze::capture_native {

struct EncodeurH264 {
    Horloge::time_point debut;
    PuitsPaquets puits;
    std::mutex etat_image; // held across each encode call
    x264_t* x264 = nullptr;
    x264_param_t param{};
    std::shared_ptr<const ImageYuv> image_gardee;
    Horloge::time_point derniere_soumission{};
    std::int64_t dernier_pts = -1;
    std::uint32_t repetitions = 0;
    std::uint32_t debit = 0;
    Octets entetes; // SPS and PPS in start-code form
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<bool> arrete{false};

    ~EncodeurH264()
    {
        if (x264)
            x264_encoder_close(x264);
    }
};

namespace {

// Each NAL unit behind a four-byte start code, whatever x264 chose.
void ajouter_nals(Octets& o, const x264_nal_t* nals, int n)
{
    static constexpr std::uint8_t CODE[] = {0, 0, 0, 1};
    for (int i = 0; i < n; ++i) {
        const auto& nal = nals[i];
        int saut = nal.b_long_startcode ? 4 : 3;
        if (nal.i_payload <= saut)
            continue;
        o.insert(o.end(), std::begin(CODE), std::end(CODE));
        o.insert(o.end(), nal.p_payload + saut, nal.p_payload + nal.i_payload);
    }
}

void regler_debit(x264_param_t& p, std::uint32_t kbps)
{
    p.rc.i_bitrate = static_cast<int>(kbps);
    // A one-second buffer lets the encoder take a new rate while it runs.
    p.rc.i_vbv_max_bitrate = static_cast<int>(kbps);
    p.rc.i_vbv_buffer_size = static_cast<int>(kbps);
}

} // namespace

std::expected<std::shared_ptr<EncodeurH264>, std::string> creer_encodeur(std::uint32_t largeur,
                                                                         std::uint32_t hauteur, std::uint32_t ips,
                                                                         std::uint32_t debit_kbps, PuitsPaquets puits,
                                                                         Horloge::time_point debut)
{
    auto e = std::make_shared<EncodeurH264>();
    e->debut = debut;
    e->puits = std::move(puits);
    e->debit = debit_kbps;
    auto& p = e->param;
    if (x264_param_default_preset(&p, "superfast", "zerolatency") < 0)
        return std::unexpected(std::string("encodeur H.264 (libx264) indisponible : préréglage refusé"));
    p.i_csp = X264_CSP_I420;
    p.i_width = static_cast<int>(largeur);
    p.i_height = static_cast<int>(hauteur);
    p.i_fps_num = ips;
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = 1000000;
    p.b_vfr_input = 1;
    p.i_keyint_max = static_cast<int>(ips * 20);
    p.i_bframe = 0;
    p.b_repeat_headers = 1;
    p.b_annexb = 1;
    p.i_log_level = X264_LOG_NONE;
    p.rc.i_rc_method = X264_RC_ABR;
    regler_debit(p, debit_kbps);
    if (x264_param_apply_profile(&p, "high") < 0)
        return std::unexpected(std::string("encodeur H.264 (libx264) indisponible : profil refusé"));
    e->x264 = x264_encoder_open(&p);
    if (!e->x264)
        return std::unexpected(fmt::format("encodeur H.264 (libx264) indisponible : {}x{}", largeur, hauteur));
    x264_nal_t* nals = nullptr;
    int n = 0;
    if (x264_encoder_headers(e->x264, &nals, &n) >= 0)
        ajouter_nals(e->entetes, nals, n);
    return e;
}

void soumettre_image(EncodeurH264& e, std::shared_ptr<const ImageYuv> image, bool garder)
{
    if (e.arrete.load() || !image)
        return;
    std::lock_guard l(e.etat_image);
    if (e.arrete.load() || !e.x264)
        return;
    bool cle = false;
    std::optional<std::uint32_t> debit;
    {
        std::lock_guard o(e.puits.ordres->verrou);
        cle = std::exchange(e.puits.ordres->image_cle, false);
        debit = std::exchange(e.puits.ordres->debit_kbps, std::nullopt);
    }
    if (debit && *debit != e.debit) {
        regler_debit(e.param, *debit);
        if (x264_encoder_reconfig(e.x264, &e.param) == 0)
            e.debit = *debit;
    }
    auto soumission = Horloge::now();
    auto t = static_cast<std::int64_t>(microsecondes_depuis(e.debut));
    std::int64_t pts = std::max(t, e.dernier_pts + 1);
    e.dernier_pts = pts;

    x264_picture_t image_x264;
    x264_picture_init(&image_x264);
    image_x264.img.i_csp = X264_CSP_I420;
    image_x264.img.i_plane = 3;
    // x264 reads the planes and never writes them.
    image_x264.img.plane[0] = const_cast<std::uint8_t*>(image->y.data());
    image_x264.img.plane[1] = const_cast<std::uint8_t*>(image->u.data());
    image_x264.img.plane[2] = const_cast<std::uint8_t*>(image->v.data());
    image_x264.img.i_stride[0] = static_cast<int>(image->largeur);
    image_x264.img.i_stride[1] = image_x264.img.i_stride[2] = static_cast<int>(image->largeur / 2);
    image_x264.i_pts = pts;
    image_x264.i_type = cle ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_picture_t sortie;
    x264_nal_t* nals = nullptr;
    int n = 0;
    int taille = x264_encoder_encode(e.x264, &nals, &n, &image_x264, &sortie);
    if (taille < 0) {
        coquille::journal_diagnostic(fmt::format("capture native X11 : image refusée par libx264 ({})", taille));
    } else if (taille > 0) {
        Octets donnees;
        donnees.reserve(static_cast<std::size_t>(taille) + e.entetes.size() + 16);
        ajouter_nals(donnees, nals, n);
        bool idr = contient_idr(donnees);
        if (idr && !contient_sps(donnees))
            donnees.insert(donnees.begin(), e.entetes.begin(), e.entetes.end());
        auto latence = static_cast<std::uint32_t>(microsecondes_depuis(soumission));
        auto seq = e.sequence.fetch_add(1) + 1;
        pousser_paquet(e.puits, paquet_video(idr ? 1 : 0, seq, static_cast<std::uint64_t>(t), latence, donnees));
    }
    if (garder) {
        e.image_gardee = std::move(image);
        e.derniere_soumission = Horloge::now();
        e.repetitions = 0;
    }
}

void repeter_image_si_inactif(EncodeurH264& e)
{
    std::shared_ptr<const ImageYuv> image;
    {
        std::lock_guard l(e.etat_image);
        if (e.repetitions > 9 || !e.image_gardee ||
            Horloge::now() - e.derniere_soumission < std::chrono::milliseconds(200))
            return;
        image = e.image_gardee;
        e.derniere_soumission = Horloge::now();
        ++e.repetitions;
    }
    soumettre_image(e, std::move(image), false);
}

void capture_arreter_encodeur(EncodeurH264& e)
{
    std::lock_guard l(e.etat_image);
    if (e.arrete.exchange(true))
        return;
    e.image_gardee.reset();
    if (e.x264) {
        x264_encoder_close(e.x264);
        e.x264 = nullptr;
    }
}

std::uint32_t debit_courant(EncodeurH264& e)
{
    std::lock_guard l(e.etat_image);
    return e.debit;
}

} // namespace zizuze::capture_native
