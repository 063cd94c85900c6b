#include "capture_native/session.hpp"
#include "cadre/interfaces.hpp"
#include "partage/autorisations.hpp"

#include "capture_native/ecran_portail.hpp"
#include "capture_native/portail.hpp"
#include "capture_native/son_systeme.hpp"

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/dossiers_appli.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::capture_native {

using json = nlohmann::json;

namespace {

void surveiller_lecture(std::weak_ptr<EtatCaptureNative> faible, std::shared_ptr<std::atomic<bool>> arret,
                        std::shared_ptr<FilePaquets> file, std::uint64_t id)
{
    using namespace std::chrono_literals;
    for (;;) {
        std::this_thread::sleep_for(1s);
        if (arret->load())
            return;
        Horloge::time_point derniere;
        {
            std::lock_guard l(file->verrou);
            derniere = file->derniere_lecture;
        }
        if (Horloge::now() - derniere > 5s)
            break;
    }
    if (auto etat = faible.lock())
        arreter_session_capture(*etat, "la page ne lit plus", id);
}

// A session whose stream or portal session ended by itself: stopped like any other, and the
// page hears why (its next read of that session too).
void terminer_session_subie(EtatCaptureNative& etat, std::uint64_t id, const std::string& cause)
{
    std::function<void(std::uint64_t, const std::string&)> avertir;
    const std::string texte = "capture terminée : " + cause;
    {
        // After the start that made it: the session is in its slot by then, or was never stored.
        std::lock_guard demarrage(etat.verrou_demarrage);
        {
            std::lock_guard l(etat.verrou_session);
            if (!etat.session || etat.session->id != id)
                return;
            etat.fin_subie = {id, texte};
            avertir = etat.avertir_page;
        }
        arreter_session_capture(etat, cause, id);
    }
    if (avertir)
        avertir(id, texte);
}

} // namespace

EtatCaptureNative::~EtatCaptureNative()
{
    arreter_session_capture(*this, "fin du programme");
    arreter_session_son(*this, false, 0, "fin du programme");
}

namespace {

// Never destroyed, as every hook table.
SourceZoneControlee& source_zone_controlee()
{
    static auto* const source = new SourceZoneControlee;
    return *source;
}

const cadre::InterfaceAttendue attendue{"capture_native::SourceZoneControlee"};

} // namespace

void installer_zone_controlee(SourceZoneControlee source)
{
    cadre::interface_remise("capture_native::SourceZoneControlee", {{"source", static_cast<bool>(source)}});
    source_zone_controlee() = std::move(source);
}

std::expected<LectureZoneControlee, std::string> zone_controlee_de(cadre::Extraction& x)
{
    const auto& source = source_zone_controlee();
    if (!source)
        return LectureZoneControlee{};
    return source(x);
}

std::expected<Demarrage, std::string> demarrer_capture(std::shared_ptr<EtatCaptureNative> etat,
                                                       const json& reglages, const std::optional<Zone>& zone)
{
    if (reglages.is_object()) {
        auto p = reglages.find("partage");
        if (p != reglages.end() && p->is_string()) {
            // This system's picker makes no grant, so a valid one cannot name a source here.
            auto a = partage::autorisation_valide(p->get_ref<const std::string&>(), zone.has_value());
            if (a && a->genre != 2)
                return std::unexpected(std::string("partage : Windows seulement"));
            return std::unexpected(std::string("partage : jeton inconnu ou expiré"));
        }
        auto c = reglages.find("ecranDuControle");
        if (c != reglages.end() && c->is_boolean() && c->get<bool>()) {
            if (!zone)
                return std::unexpected(std::string("aucune prise en main acceptée en cours"));
            return demarrer_session_capture(std::move(etat), reglages, *zone);
        }
    }
    return std::unexpected(std::string("capture native : prise en main en appel seulement"));
}

std::expected<Demarrage, std::string> demarrer_session_capture(std::shared_ptr<EtatCaptureNative> etat,
                                                               const json& reglages, const Zone& zone)
{
    if (reglages.is_object()) {
        auto c = reglages.find("codec");
        if (c != reglages.end() && c->is_string() && c->get<std::string>() != "h264") {
            // The page compares the answer as it is; the journal says what this PC encodes.
            coquille::journal_diagnostic(fmt::format(
                "capture native X11 : codec « {} » refusé (libx264 : H.264 seulement)", nettoyer_raison(c->get<std::string>())));
            return std::unexpected(std::string("codec refusé (H.264 seulement sur Mac)"));
        }
    }
    std::lock_guard demarrage(etat->verrou_demarrage);
    arreter_session_capture(*etat, "redémarrage");

    SessionCapture s;
    s.id = etat->numero.fetch_add(1) + 1;
    s.debut = Horloge::now();
    s.file = std::make_shared<FilePaquets>();
    s.file->derniere_lecture = s.debut;
    s.ordres = std::make_shared<OrdresEncodeur>();
    s.arret = std::make_shared<std::atomic<bool>>(false);
    // Wayland sessions go through the portal even when our windows run through XWayland.
    const bool wayland = session_wayland();
    // Called on PipeWire's or the portal's thread, whose stop joins them: the end runs apart.
    auto a_la_fin = [faible = std::weak_ptr(etat), id = s.id](std::string cause) {
        auto fil = plateforme::Fil::lancer("capture-fin", [faible, id, cause = std::move(cause)] {
            if (auto e = faible.lock())
                terminer_session_subie(*e, id, cause);
        });
        if (fil)
            fil->detacher();
    };
    auto ouverte = wayland ? ouvrir_capture_portail(reglages, zone, PuitsPaquets{s.file, s.ordres}, s.debut, a_la_fin)
                           : ouvrir_capture_ecran(reglages, zone, PuitsPaquets{s.file, s.ordres}, s.debut);
    if (!ouverte)
        return std::unexpected(ouverte.error());
    s.capture = ouverte->capture;
    {
        std::lock_guard l(etat->verrou_session);
        etat->session = s;
    }
    coquille::journal_diagnostic(
        fmt::format("capture native {} : session {} ouverte (prise en main en appel)", wayland ? "Wayland" : "X11", s.id));
    auto veille = plateforme::Fil::lancer(
        "capture-veille", [faible = std::weak_ptr(etat), arret = s.arret, file = s.file, id = s.id] {
            surveiller_lecture(faible, arret, file, id);
        });
    if (veille)
        veille->detacher();
    return Demarrage{s.id, std::move(ouverte->config)};
}

void arreter_session_capture(EtatCaptureNative& etat, std::string_view raison, std::optional<std::uint64_t> seulement)
{
    std::optional<SessionCapture> s;
    {
        std::lock_guard l(etat.verrou_session);
        if (!etat.session || (seulement && etat.session->id != *seulement))
            return;
        s = std::move(etat.session);
        etat.session.reset();
    }
    s->arret->store(true);
    reveiller_lecteurs(*s->file);
    if (s->capture)
        arreter_capture_ecran(*s->capture);
    coquille::journal_diagnostic(fmt::format("capture native : session {} arrêtée ({})", s->id, raison));
}

std::expected<LectureCapture, std::string> session_a_lire(EtatCaptureNative& etat,
                                                          std::optional<std::uint64_t> session)
{
    std::lock_guard l(etat.verrou_session);
    if (!etat.session && session && etat.fin_subie && etat.fin_subie->first == *session)
        return std::unexpected(etat.fin_subie->second);
    if (!etat.session)
        return std::unexpected(std::string("aucune capture en cours"));
    if (session && *session != etat.session->id)
        return std::unexpected(std::string("une autre capture est en cours"));
    return LectureCapture{etat.session->file, etat.session->arret, etat.session->debut};
}

std::expected<void, std::string> regler_capture(EtatCaptureNative& etat, const json& ordres)
{
    std::lock_guard l(etat.verrou_session);
    if (!etat.session)
        return std::unexpected(std::string("aucune capture en cours"));
    if (!ordres.is_object())
        return {};
    std::lock_guard o(etat.session->ordres->verrou);
    if (auto c = ordres.find("imageCle"); c != ordres.end() && c->is_boolean() && c->get<bool>())
        etat.session->ordres->image_cle = true;
    if (auto d = ordres.find("debitKbps"); d != ordres.end()) {
        std::optional<std::uint64_t> n;
        if (d->is_number_unsigned())
            n = d->get<std::uint64_t>();
        else if (d->is_number_integer() && d->get<std::int64_t>() >= 0)
            n = static_cast<std::uint64_t>(d->get<std::int64_t>());
        if (n)
            etat.session->ordres->debit_kbps = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 300, 200000));
    }
    // "ips" is accepted and changes nothing: the frame rate is fixed for a session's life.
    return {};
}

std::string nettoyer_raison(std::string_view raison)
{
    std::string r;
    std::size_t n = 0;
    for (std::size_t i = 0; i < raison.size() && n < 200;) {
        auto c = static_cast<unsigned char>(raison[i]);
        std::size_t l = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        l = std::min(l, raison.size() - i);
        char32_t cp = c;
        if (l == 2)
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(raison[i + 1]) & 0x3F);
        bool controle = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (!controle) {
            r.append(raison.substr(i, l));
            ++n;
        }
        i += l;
    }
    return r;
}

} // namespace zizuze::capture_native
