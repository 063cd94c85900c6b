#include "controle/crochets.hpp"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <fmt/format.h>

#include "capture_native/erreurs_x11.hpp"
#include "controle/etat.hpp"
#include "coquille/fils/boucle_crochets.hpp"
#include "coquille/dossiers_appli.hpp"

namespace zizuze::controle {

namespace {

// Event numbers written in the take-back log line (the ones the session log has always used).
enum : int {
    GAUCHE_BAS = 1, GAUCHE_HAUT = 2, DROIT_BAS = 3, DROIT_HAUT = 4, MOUVEMENT = 5, MOLETTE = 22, AUTRE_BAS = 25,
    AUTRE_HAUT = 26, TOUCHE_BAS = 10, TOUCHE_HAUT = 11
};

class BoucleX11 final : public coquille::BoucleCrochets {
public:
    BoucleX11(Display* d) : d_(d), erreurs_(d)
    {
        if (pipe(reveil_) != 0)
            reveil_[0] = reveil_[1] = -1;
    }
    ~BoucleX11() override
    {
        for (int f : reveil_)
            if (f >= 0)
                close(f);
        XCloseDisplay(d_);
    }

    // Asks the loop's thread to watch one kind; false when it was asked before.
    bool demander(bool souris)
    {
        auto& a = souris ? souris_ : clavier_;
        if (a.exchange(true))
            return false;
        {
            std::lock_guard l(pose_m_);
            echec_.clear();
        }
        reveiller();
        return true;
    }

    // Waits until `limite` for both watchers to be in place on the server; the reason
    // otherwise.
    std::expected<void, std::string> attendre_poses(std::chrono::steady_clock::time_point limite)
    {
        std::unique_lock l(pose_m_);
        pose_change_.wait_until(l, limite, [&] { return (poses_souris_ && poses_clavier_) || !echec_.empty(); });
        if (poses_souris_ && poses_clavier_)
            return {};
        if (!echec_.empty())
            return std::unexpected(echec_);
        return std::unexpected(std::string("crochets de la souris et du clavier pas posés à temps"));
    }

    Fin tourner(std::chrono::seconds duree) override
    {
        auto fin = std::chrono::steady_clock::now() + duree;
        for (;;) {
            poser();
            if (!pose_souris_ && !pose_clavier_)
                return Fin::SansSource;
            if (arret_.exchange(false))
                return Fin::Autre;
            lire_evenements();
            auto reste = fin - std::chrono::steady_clock::now();
            if (reste <= std::chrono::seconds(0))
                return Fin::Autre;
            pollfd p[2] = {{ConnectionNumber(d_), POLLIN, 0}, {reveil_[0], POLLIN, 0}};
            int attente = static_cast<int>(std::min<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(reste).count(), 1000));
            if (XPending(d_) == 0)
                poll(p, reveil_[0] >= 0 ? 2 : 1, attente);
            if (p[1].revents & POLLIN) {
                char tampon[64];
                (void)!read(reveil_[0], tampon, sizeof tampon);
            }
        }
    }

    void arreter() override
    {
        arret_ = true;
        reveiller();
    }

private:
    void reveiller()
    {
        if (reveil_[1] >= 0)
            (void)!write(reveil_[1], "r", 1);
    }

    // Our own input goes through the XTest devices of the core pointer and keyboard.
    void lire_synthetiques()
    {
        synthetiques_.clear();
        int n = 0;
        XIDeviceInfo* info = XIQueryDevice(d_, XIAllDevices, &n);
        // The pointer XTest uses for us: our client pointer, which defaults to the core one.
        int pointeur = 0;
        if (!XIGetClientPointer(d_, None, &pointeur))
            pointeur = 0;
        for (int i = 0; i < n && pointeur == 0; ++i)
            if (info[i].use == XIMasterPointer && std::strcmp(info[i].name, "Virtual core pointer") == 0)
                pointeur = info[i].deviceid;
        int clavier = 0;
        for (int i = 0; i < n; ++i)
            if (info[i].deviceid == pointeur)
                clavier = info[i].attachment;
        Atom xtest = XInternAtom(d_, "XTEST Device", True);
        for (int i = 0; i < n; ++i) {
            bool esclave = info[i].use == XISlavePointer || info[i].use == XISlaveKeyboard;
            if (!esclave || (info[i].attachment != pointeur && info[i].attachment != clavier))
                continue;
            bool est_xtest = std::strstr(info[i].name, "XTEST") != nullptr;
            if (xtest != None) {
                Atom type = None;
                int format = 0;
                unsigned long nb = 0, reste = 0;
                unsigned char* data = nullptr;
                if (XIGetProperty(d_, info[i].deviceid, xtest, 0, 1, False, AnyPropertyType, &type, &format, &nb,
                                  &reste, &data) == Success &&
                    data && nb == 1)
                    est_xtest = est_xtest || data[0] != 0;
                if (data)
                    XFree(data);
            }
            if (est_xtest)
                synthetiques_.insert(info[i].deviceid);
        }
        if (info)
            XIFreeDeviceInfo(info);
    }

    void poser()
    {
        bool s = souris_ && !pose_souris_, c = clavier_ && !pose_clavier_;
        if (!s && !c)
            return;
        int op = 0, ev = 0, err = 0, maj = 2, min = 0;
        bool xi2 = XQueryExtension(d_, "XInputExtension", &op, &ev, &err) && XIQueryVersion(d_, &maj, &min) == Success;
        if (!xi2) {
            if (s)
                coquille::journal_diagnostic("XInput2 : crochet souris NON posé (extension XInput 2 absente du serveur X)");
            if (c)
                coquille::journal_diagnostic("XInput2 : crochet clavier NON posé (extension XInput 2 absente du serveur X)");
            souris_ = pose_souris_;
            clavier_ = pose_clavier_;
            {
                std::lock_guard l(pose_m_);
                echec_ = "extension XInput 2 absente du serveur X";
            }
            pose_change_.notify_all();
            return;
        }
        op_ = op;
        lire_synthetiques();
        unsigned char masque[XIMaskLen(XI_LASTEVENT)] = {};
        bool souris = pose_souris_ || s, clavier = pose_clavier_ || c;
        if (souris) {
            XISetMask(masque, XI_RawButtonPress);
            XISetMask(masque, XI_RawButtonRelease);
            XISetMask(masque, XI_RawMotion);
        }
        if (clavier) {
            XISetMask(masque, XI_RawKeyPress);
            XISetMask(masque, XI_RawKeyRelease);
        }
        XISetMask(masque, XI_HierarchyChanged);
        XIEventMask m{XIAllDevices, sizeof masque, masque};
        const auto erreurs = erreurs_.erreurs();
        XISelectEvents(d_, DefaultRootWindow(d_), &m, 1);
        XSync(d_, False);
        if (erreurs_.erreurs() != erreurs) {
            coquille::journal_diagnostic("XInput2 : crochets NON posés (refusés par le serveur X)");
            souris_ = pose_souris_;
            clavier_ = pose_clavier_;
            {
                std::lock_guard l(pose_m_);
                echec_ = "crochets refusés par le serveur X";
            }
            pose_change_.notify_all();
            return;
        }
        pose_souris_ = souris;
        pose_clavier_ = clavier;
        {
            std::lock_guard l(pose_m_);
            poses_souris_ = souris;
            poses_clavier_ = clavier;
            echec_.clear();
        }
        pose_change_.notify_all();
        if (s)
            coquille::journal_diagnostic("XInput2 : crochet souris posé");
        if (c)
            coquille::journal_diagnostic("XInput2 : crochet clavier posé");
    }

    void lire_evenements()
    {
        while (XPending(d_)) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type != GenericEvent || ev.xcookie.extension != op_ || !XGetEventData(d_, &ev.xcookie))
                continue;
            if (ev.xcookie.evtype == XI_HierarchyChanged) {
                lire_synthetiques();
            } else {
                auto* r = static_cast<XIRawEvent*>(ev.xcookie.data);
                // Every device reports through XIAllDevices: the slave's event is the one kept.
                if (r->deviceid == r->sourceid) {
                    int type = 0;
                    int b = r->detail;
                    switch (ev.xcookie.evtype) {
                    case XI_RawButtonPress:
                        type = b == 1 ? GAUCHE_BAS : b == 3 ? DROIT_BAS : b >= 4 && b <= 7 ? MOLETTE : AUTRE_BAS;
                        break;
                    case XI_RawButtonRelease:
                        type = b == 1 ? GAUCHE_HAUT : b == 3 ? DROIT_HAUT : b >= 4 && b <= 7 ? 0 : AUTRE_HAUT;
                        break;
                    case XI_RawMotion: type = MOUVEMENT; break;
                    case XI_RawKeyPress: type = TOUCHE_BAS; break;
                    case XI_RawKeyRelease: type = TOUCHE_HAUT; break;
                    default: break;
                    }
                    if (type)
                        crochet_evenement(type, synthetiques_.contains(r->sourceid));
                }
            }
            XFreeEventData(d_, &ev.xcookie);
        }
    }

    Display* d_;
    capture_native::ConnexionProtegee erreurs_;
    int reveil_[2] = {-1, -1};
    int op_ = 0;
    std::atomic<bool> souris_{false}, clavier_{false}, arret_{false};
    bool pose_souris_ = false, pose_clavier_ = false;
    std::set<int> synthetiques_;
    // What the waiting arm learns of the watchers.
    std::mutex pose_m_;
    std::condition_variable pose_change_;
    bool poses_souris_ = false, poses_clavier_ = false;
    std::string echec_;
};

} // namespace

void crochet_evenement(int type, bool synthetique)
{
    if (!session_armee.load() || !reprise_geste.load() || synthetique)
        return;
    // A key release (and so the release of the last modifier) is not a gesture.
    if (type == TOUCHE_HAUT)
        return;
    if (!reprise_signalee.exchange(true))
        coquille::journal_diagnostic(fmt::format("REPRISE par un geste local (événement {})", type));
    reprise_locale.store(true);
}

void lancer_crochets()
{
    coquille::lancer_fil_boucle_crochets([]() -> std::shared_ptr<coquille::BoucleCrochets> {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return nullptr;
        return std::make_shared<BoucleX11>(d);
    });
}

std::expected<void, std::string> armer_crochets(std::chrono::steady_clock::time_point limite)
{
    lancer_crochets();
    auto boucle = coquille::attendre_boucle_crochets(limite);
    if (!boucle)
        return std::unexpected(boucle.error());
    auto* x11 = dynamic_cast<BoucleX11*>(boucle->get());
    if (!x11)
        return std::unexpected(std::string("boucle des crochets inconnue"));
    x11->demander(true);
    x11->demander(false);
    return x11->attendre_poses(limite);
}

} // namespace zizuze::controle
