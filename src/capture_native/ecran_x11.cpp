#include "capture_native/ecran_x11.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "capture_native/capture_ecran.hpp"
#include "capture_native/encodeur_h264.hpp"
#include "capture_native/erreurs_x11.hpp"
#include "capture_native/image_yuv.hpp"
#include "coquille/dossiers_appli.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::capture_native {

using json = nlohmann::json;

namespace {

std::optional<std::uint32_t> entier(const json& r, const char* cle)
{
    if (!r.is_object())
        return std::nullopt;
    auto it = r.find(cle);
    if (it == r.end())
        return std::nullopt;
    if (it->is_number_unsigned())
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), UINT32_MAX));
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(std::min<std::int64_t>(it->get<std::int64_t>(), UINT32_MAX));
    return std::nullopt;
}

void journal(std::string_view m)
{
    coquille::journal_diagnostic(m);
}

std::vector<EcranCapture> lire_ecrans(Display* d)
{
    std::vector<EcranCapture> ecrans;
    Window racine = DefaultRootWindow(d);
    int base_ev = 0, base_err = 0;
    if (XRRQueryExtension(d, &base_ev, &base_err)) {
        int n = 0;
        XRRMonitorInfo* m = XRRGetMonitors(d, racine, True, &n);
        for (int i = 0; m && i < n; ++i) {
            if (m[i].width <= 0 || m[i].height <= 0)
                continue;
            ecrans.push_back({m[i].x, m[i].y, static_cast<std::uint32_t>(m[i].width),
                              static_cast<std::uint32_t>(m[i].height), m[i].primary != 0});
        }
        if (m)
            XRRFreeMonitors(m);
    }
    if (ecrans.empty()) {
        // Without RandR monitors the whole X screen is the one display.
        int s = DefaultScreen(d);
        ecrans.push_back({0, 0, static_cast<std::uint32_t>(DisplayWidth(d, s)),
                          static_cast<std::uint32_t>(DisplayHeight(d, s)), true});
    }
    if (std::ranges::none_of(ecrans, &EcranCapture::principal))
        ecrans.front().principal = true;
    return ecrans;
}

std::string rectangle(std::int64_t x, std::int64_t y, std::int64_t l, std::int64_t h)
{
    return fmt::format("({}, {}, {}, {})", x, y, l, h);
}

// The grabbing side: its own connection, the shared-memory image and the damage record.
struct Saisie {
    Display* d = nullptr;
    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    bool attache = false;
    Damage dommage = 0;
    int base_dommage = 0;
    std::unique_ptr<ConnexionProtegee> garde; // let go after the connection is closed

    ~Saisie()
    {
        if (!d)
            return;
        if (dommage)
            XDamageDestroy(d, dommage);
        if (attache)
            XShmDetach(d, &shm);
        if (image)
            XDestroyImage(image);
        if (shm.shmaddr && shm.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(shm.shmaddr);
        XCloseDisplay(d);
    }
};

std::expected<std::unique_ptr<Saisie>, std::string> preparer_saisie(Display* d, const EcranCapture& e)
{
    auto s = std::make_unique<Saisie>();
    s->d = d;
    s->garde = std::make_unique<ConnexionProtegee>(d);
    int base_err = 0;
    if (!XShmQueryExtension(d))
        return std::unexpected(std::string("extension MIT-SHM absente de l'écran X11"));
    if (!XDamageQueryExtension(d, &s->base_dommage, &base_err))
        return std::unexpected(std::string("extension DAMAGE absente de l'écran X11"));
    int ecran = DefaultScreen(d);
    s->image = XShmCreateImage(d, DefaultVisual(d, ecran), static_cast<unsigned>(DefaultDepth(d, ecran)), ZPixmap,
                               nullptr, &s->shm, e.largeur_px, e.hauteur_px);
    if (!s->image)
        return std::unexpected(std::string("image partagée impossible"));
    if (s->image->bits_per_pixel != 32)
        return std::unexpected(fmt::format("format d'écran non pris en charge ({} bits par pixel)",
                                           s->image->bits_per_pixel));
    s->shm.shmid = shmget(IPC_PRIVATE, std::size_t(s->image->bytes_per_line) * s->image->height, IPC_CREAT | 0600);
    if (s->shm.shmid < 0)
        return std::unexpected(std::string("mémoire partagée refusée"));
    s->shm.shmaddr = s->image->data = static_cast<char*>(shmat(s->shm.shmid, nullptr, 0));
    s->shm.readOnly = False;
    if (s->shm.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(s->shm.shmid, IPC_RMID, nullptr);
        s->image->data = nullptr;
        return std::unexpected(std::string("mémoire partagée refusée"));
    }
    s->attache = XShmAttach(d, &s->shm);
    XSync(d, False);
    if (s->garde->erreurs() > 0) // a server that cannot reach our memory (another machine)
        s->attache = false;
    // Marked for removal now: it goes away with the last detach, even after a crash.
    shmctl(s->shm.shmid, IPC_RMID, nullptr);
    if (!s->attache)
        return std::unexpected(std::string("mémoire partagée refusée par le serveur X"));
    s->dommage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportBoundingBox);
    return s;
}

void boucle_capture(std::shared_ptr<Saisie> s, EcranCapture e, std::uint32_t largeur, std::uint32_t hauteur,
                    std::uint32_t ips, std::shared_ptr<BoiteImage> boite, std::shared_ptr<std::atomic<bool>> arret)
{
    auto periode = std::chrono::microseconds(1000000 / ips);
    auto prochaine = Horloge::now();
    bool sale = true; // the first image goes out at once
    // Three images go round: one waiting in the box, one the encoder keeps (it repeats the last
    // one on an idle screen), one being filled.
    std::shared_ptr<ImageYuv> images[3];
    std::size_t tour = 0;
    Window racine = DefaultRootWindow(s->d);
    while (!arret->load()) {
        while (XPending(s->d) > 0) {
            XEvent ev;
            XNextEvent(s->d, &ev);
            if (ev.type != s->base_dommage + XDamageNotify)
                continue;
            const auto& a = reinterpret_cast<XDamageNotifyEvent*>(&ev)->area;
            // Changes on other monitors do not wake this one.
            if (a.x < e.x_px + std::int64_t(e.largeur_px) && a.x + a.width > e.x_px &&
                a.y < e.y_px + std::int64_t(e.hauteur_px) && a.y + a.height > e.y_px)
                sale = true;
        }
        if (sale) {
            sale = false;
            XDamageSubtract(s->d, s->dommage, None, None);
            if (XShmGetImage(s->d, racine, s->image, e.x_px, e.y_px, AllPlanes)) {
                // An image nobody else holds any more is filled again; else a new one.
                std::shared_ptr<ImageYuv>* libre = nullptr;
                for (auto& i : images)
                    if (!i || i.use_count() == 1) {
                        libre = &i;
                        break;
                    }
                if (!libre) {
                    libre = &images[tour++ % 3];
                    libre->reset();
                }
                if (!*libre)
                    *libre = std::make_shared<ImageYuv>();
                std::atomic_thread_fence(std::memory_order_acquire); // after the last reader let go
                bgrx_vers_yuv(reinterpret_cast<const std::uint8_t*>(s->image->data),
                              static_cast<std::uint32_t>(s->image->bytes_per_line), e.largeur_px, e.hauteur_px,
                              largeur, hauteur, **libre);
                {
                    std::lock_guard l(boite->verrou);
                    boite->image = *libre;
                }
                boite->cv.notify_one();
            }
        }
        // Late images shorten the next waits so that the rate holds on average after a stall;
        // only a stall of more than a second gives its slots up.
        prochaine += periode;
        auto maintenant = Horloge::now();
        if (prochaine + std::chrono::seconds(1) < maintenant)
            prochaine = maintenant;
        std::this_thread::sleep_until(prochaine);
    }
    boite->fermer();
}

} // namespace

void boucle_encodage(std::shared_ptr<BoiteImage> boite, std::shared_ptr<EncodeurH264> encodeur)
{
    for (;;) {
        std::shared_ptr<const ImageYuv> image;
        {
            std::unique_lock l(boite->verrou);
            boite->cv.wait(l, [&] { return boite->image || boite->fin; });
            if (boite->fin)
                return;
            image = std::move(boite->image);
        }
        soumettre_image(*encodeur, std::move(image), true);
    }
}

std::expected<std::shared_ptr<CaptureEcran>, std::string> capture_avec_encodage(std::uint32_t largeur,
                                                                               std::uint32_t hauteur, std::uint32_t ips,
                                                                               std::uint32_t debit_kbps,
                                                                               PuitsPaquets puits,
                                                                               Horloge::time_point debut)
{
    auto encodeur = creer_encodeur(largeur, hauteur, ips, debit_kbps, std::move(puits), debut);
    if (!encodeur)
        return std::unexpected(encodeur.error());
    auto capture = std::make_shared<CaptureEcran>();
    capture->encodeur = *encodeur;
    auto encodage = plateforme::Fil::lancer("zizuze.encodage", [boite = capture->boite, enc = *encodeur] {
        boucle_encodage(boite, enc);
    });
    if (!encodage) {
        capture_arreter_encodeur(**encodeur);
        return std::unexpected(encodage.error());
    }
    capture->fil_encodage = std::move(*encodage);
    return capture;
}

ReglagesCapture lire_reglages(const json& r)
{
    ReglagesCapture g;
    if (auto h = entier(r, "hauteurMax"))
        g.hauteur_max = std::clamp<std::uint32_t>(*h, 240, 4320);
    if (auto i = entier(r, "ips"))
        g.ips = std::clamp<std::uint32_t>(*i, 5, 120);
    if (auto d = entier(r, "debitKbps"))
        g.debit_kbps = std::clamp<std::uint32_t>(*d, 500, 200000);
    return g;
}

std::pair<std::uint32_t, std::uint32_t> taille_encodee(std::uint32_t largeur, std::uint32_t hauteur,
                                                       std::optional<std::uint32_t> hauteur_max)
{
    std::uint64_t l = largeur, h = hauteur;
    if (hauteur_max && *hauteur_max < hauteur && hauteur > 0) {
        h = *hauteur_max;
        l = std::max<std::uint64_t>((std::uint64_t(largeur) * *hauteur_max + hauteur / 2) / hauteur, 2);
    } else {
        l = std::max<std::uint64_t>(l, 2);
        h = std::max<std::uint64_t>(h, 2);
    }
    return {static_cast<std::uint32_t>(l & ~std::uint64_t(1)), static_cast<std::uint32_t>(h & ~std::uint64_t(1))};
}

std::optional<std::size_t> ecran_de_zone(const std::vector<EcranCapture>& ecrans, const Zone& z)
{
    auto proche = [](std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= 2; };
    for (std::size_t i = 0; i < ecrans.size(); ++i) {
        const auto& e = ecrans[i];
        if (proche(e.x_px, z.x) && proche(e.y_px, z.y) && proche(e.largeur_px, z.largeur) &&
            proche(e.hauteur_px, z.hauteur))
            return i;
    }
    return std::nullopt;
}

std::expected<std::vector<EcranCapture>, std::string> ecrans_x11()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::unexpected(std::string("écran X11 indisponible (DISPLAY)"));
    auto e = lire_ecrans(d);
    XCloseDisplay(d);
    return e;
}

std::expected<std::vector<EcranCapture>, std::string> ecrans_capturables()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::unexpected(std::string("écran X11 indisponible (DISPLAY)"));
    int ev = 0, err = 0;
    std::expected<std::vector<EcranCapture>, std::string> r;
    if (!XShmQueryExtension(d))
        r = std::unexpected(std::string("extension MIT-SHM absente de l'écran X11"));
    else if (!XDamageQueryExtension(d, &ev, &err))
        r = std::unexpected(std::string("extension DAMAGE absente de l'écran X11"));
    else
        r = lire_ecrans(d);
    XCloseDisplay(d);
    return r;
}

json ecran_en_json(const EcranCapture& e, std::size_t index)
{
    return json{{"index", index},          {"nom", fmt::format("Écran {}", index + 1)},
                {"x", e.x_px},             {"y", e.y_px},
                {"largeur", e.largeur_px}, {"hauteur", e.hauteur_px},
                {"principal", e.principal}};
}

std::string config_capture_demarree(const std::vector<EcranCapture>& ecrans, std::size_t i, std::uint32_t largeur,
                                    std::uint32_t hauteur, const ReglagesCapture& g)
{
    json liste = json::array();
    for (std::size_t k = 0; k < ecrans.size(); ++k)
        liste.push_back(ecran_en_json(ecrans[k], k));
    const EcranCapture& ecran = ecrans[i];
    json config{{"codec", "h264"},
                {"largeur", largeur},
                {"hauteur", hauteur},
                {"capture", {{"largeur", ecran.largeur_px}, {"hauteur", ecran.hauteur_px}}},
                {"ips", g.ips},
                {"debitKbps", g.debit_kbps},
                {"encodeur", "libx264"},
                {"surfacesDirectes", false},
                {"ecran", ecran_en_json(ecran, i)},
                {"ecrans", std::move(liste)}};
    return config.dump();
}

bool curseur_disponible()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    int ev = 0, err = 0;
    bool ok = XFixesQueryExtension(d, &ev, &err);
    XCloseDisplay(d);
    return ok;
}

std::expected<CaptureOuverte, std::string> ouvrir_capture_ecran(const json& reglages, const Zone& zone,
                                                                PuitsPaquets puits, Horloge::time_point debut)
{
    auto echec = [](std::string texte) -> std::unexpected<std::string> {
        journal(fmt::format("capture native X11 : démarrage impossible : {}", texte));
        return std::unexpected(std::move(texte));
    };
    auto g = lire_reglages(reglages);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return echec("écran X11 indisponible (DISPLAY)");
    auto ecrans = lire_ecrans(d);
    auto i = ecran_de_zone(ecrans, zone);
    if (!i) {
        std::string liste;
        for (const auto& e : ecrans)
            liste += (liste.empty() ? "" : ", ") + rectangle(e.x_px, e.y_px, e.largeur_px, e.hauteur_px);
        journal(fmt::format("capture native X11 (appel) : zone {} ≠ écrans [{}]",
                            rectangle(zone.x, zone.y, zone.largeur, zone.hauteur), liste));
        XCloseDisplay(d);
        return echec("l'écran partagé n'est pas un écran entier");
    }
    const EcranCapture ecran = ecrans[*i];
    auto [largeur, hauteur] = taille_encodee(ecran.largeur_px, ecran.hauteur_px, g.hauteur_max);
    auto saisie = preparer_saisie(d, ecran); // owns the connection from here on
    if (!saisie)
        return echec(saisie.error());
    auto faite = capture_avec_encodage(largeur, hauteur, g.ips, g.debit_kbps, puits, debut);
    if (!faite)
        return echec(faite.error());
    auto capture = *faite;
    auto fil = plateforme::Fil::lancer(
        "zizuze.capture-ecran", [s = std::shared_ptr<Saisie>(std::move(*saisie)), ecran, largeur, hauteur, ips = g.ips,
                                 boite = capture->boite, arret = capture->arret]() mutable {
            boucle_capture(std::move(s), ecran, largeur, hauteur, ips, std::move(boite), std::move(arret));
        });
    if (!fil) {
        arreter_capture_ecran(*capture);
        return echec(fil.error());
    }
    capture->fil_capture = std::move(*fil);
    GeometriePointeur geo{ecran.x_px, ecran.y_px, ecran.largeur_px, ecran.hauteur_px};
    auto pointeur = plateforme::Fil::lancer("zizuze-pointeur", [geo, puits, enc = capture->encodeur,
                                                                    arret = capture->arret] {
        fil_pointeur(geo, puits, enc, arret);
    });
    if (!pointeur) {
        arreter_capture_ecran(*capture);
        return echec(pointeur.error());
    }
    capture->fil_pointeur = std::move(*pointeur);

    auto texte = config_capture_demarree(ecrans, *i, largeur, hauteur, g);
    journal(fmt::format("capture native X11 : démarrée {}", texte));
    return CaptureOuverte{std::move(capture), std::move(texte)};
}

void arreter_capture_ecran(CaptureEcran& c)
{
    c.arret->store(true);
    if (c.fermer_flux)
        c.fermer_flux();
    // The threads tick at most a frame apart; once they are gone nothing feeds the encoder.
    if (c.fil_capture.joignable())
        c.fil_capture.joindre();
    c.boite->fermer();
    if (c.fil_encodage.joignable())
        c.fil_encodage.joindre();
    if (c.fil_pointeur.joignable())
        c.fil_pointeur.joindre();
    if (c.encodeur)
        capture_arreter_encodeur(*c.encodeur);
}

} // namespace zizuze::capture_native
