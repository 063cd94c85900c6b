#include "capture_native/son_systeme.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include <pulse/pulseaudio.h>

#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::capture_native {

struct FluxPulse {
    pa_threaded_mainloop* boucle = nullptr;
    pa_context* contexte = nullptr;
    pa_stream* flux = nullptr;
    EtatCaptureNative* etat = nullptr; // outlives the stream: a stop ends the stream first
    // Filled by the callbacks while the start waits.
    bool pret = false, echec = false;
    std::string source;
    pa_sample_spec format{};
    // Instant of the next sample the stream will hand over, once the first block set it, and
    // the stamp of the last block.
    std::optional<Horloge::time_point> suivant, dernier;
    // Reads in a row whose clock disagreed with the count beyond the bound.
    unsigned ecarts_de_suite = 0;
};

namespace {

void detruire_flux(FluxPulse* f)
{
    if (!f)
        return;
    if (f->boucle) {
        pa_threaded_mainloop_lock(f->boucle);
        if (f->flux) {
            pa_stream_set_read_callback(f->flux, nullptr, nullptr);
            pa_stream_set_state_callback(f->flux, nullptr, nullptr);
            pa_stream_disconnect(f->flux);
            pa_stream_unref(f->flux);
        }
        if (f->contexte) {
            pa_context_set_state_callback(f->contexte, nullptr, nullptr);
            pa_context_disconnect(f->contexte);
            pa_context_unref(f->contexte);
        }
        pa_threaded_mainloop_unlock(f->boucle);
        pa_threaded_mainloop_stop(f->boucle);
        pa_threaded_mainloop_free(f->boucle);
    }
    delete f;
}

void signaler(pa_threaded_mainloop* b)
{
    pa_threaded_mainloop_signal(b, 0);
}

void etat_contexte(pa_context* c, void* u)
{
    auto* f = static_cast<FluxPulse*>(u);
    auto s = pa_context_get_state(c);
    if (s == PA_CONTEXT_READY)
        f->pret = true;
    else if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED)
        f->echec = true;
    signaler(f->boucle);
}

void infos_serveur(pa_context*, const pa_server_info* i, void* u)
{
    auto* f = static_cast<FluxPulse*>(u);
    if (i && i->default_sink_name)
        f->source = std::string(i->default_sink_name) + ".monitor";
    f->pret = true;
    signaler(f->boucle);
}

void infos_source(pa_context*, const pa_source_info* i, int fin, void* u)
{
    auto* f = static_cast<FluxPulse*>(u);
    if (fin) {
        f->pret = true;
        signaler(f->boucle);
        return;
    }
    if (i)
        f->format = i->sample_spec;
}

void etat_flux(pa_stream* s, void* u)
{
    auto* f = static_cast<FluxPulse*>(u);
    auto e = pa_stream_get_state(s);
    if (e == PA_STREAM_READY)
        f->pret = true;
    else if (e == PA_STREAM_FAILED || e == PA_STREAM_TERMINATED)
        f->echec = true;
    signaler(f->boucle);
}

// Beyond this gap between the stream's own count and the server's clock, the count starts again
// from the clock (samples lost by the server, or a clock that drifted away). A busy machine
// reads the clock late now and then, which looks like a gap for one read: a lost stretch stays
// for every read after it, so the count gives way only to a gap seen this many reads in a row.
constexpr auto ECART_HORLOGE_MAX = std::chrono::milliseconds(20);
constexpr unsigned ECARTS_AVANT_RECALAGE = 3;

// When the oldest sample not yet read was captured: the server's latency for a record stream
// covers the monitored sink, the transport and what waits to be read.
Horloge::time_point instant_du_plus_ancien(pa_stream* s, const pa_sample_spec& format)
{
    auto maintenant = Horloge::now();
    pa_usec_t latence = 0;
    int negatif = 0;
    if (pa_stream_get_latency(s, &latence, &negatif) < 0 || negatif)
        latence = pa_bytes_to_usec(pa_stream_readable_size(s), &format); // no timing yet: at least this old
    return maintenant - std::chrono::microseconds(latence);
}

void lecture_flux(pa_stream* s, std::size_t, void* u)
{
    auto* f = static_cast<FluxPulse*>(u);
    const pa_sample_spec* format_flux = pa_stream_get_sample_spec(s);
    if (!format_flux)
        return;
    // Every block is stamped with its first sample's instant: the stream's sample count from a
    // start taken on the server's clock, so that blocks read together keep their real spacing.
    auto mesure = instant_du_plus_ancien(s, *format_flux);
    const bool ecart = f->suivant && (mesure - *f->suivant > ECART_HORLOGE_MAX || *f->suivant - mesure > ECART_HORLOGE_MAX);
    f->ecarts_de_suite = ecart ? f->ecarts_de_suite + 1 : 0;
    if (!f->suivant)
        f->suivant = mesure;
    else if (f->ecarts_de_suite >= ECARTS_AVANT_RECALAGE) {
        f->ecarts_de_suite = 0;
        // Never before a stamp already given.
        f->suivant = f->dernier ? std::max(mesure, *f->dernier + std::chrono::microseconds(1)) : mesure;
    }
    const std::size_t taille_image = pa_frame_size(format_flux);
    Asbd a;
    {
        a.frequence = format_flux->rate;
        a.format = FORMAT_LPCM;
        a.drapeaux = format_flux->format == PA_SAMPLE_FLOAT32LE ? DRAPEAU_FLOTTANT | 8u : 8u; // 8: packed
        a.canaux = format_flux->channels;
        a.bits = static_cast<std::uint32_t>(pa_sample_size(format_flux) * 8);
        a.octets_par_image = a.octets_par_paquet = static_cast<std::uint32_t>(pa_frame_size(format_flux));
        a.images_par_paquet = 1;
    }
    while (pa_stream_readable_size(s) > 0) {
        const void* donnees = nullptr;
        std::size_t n = 0;
        if (pa_stream_peek(s, &donnees, &n) < 0 || n == 0)
            return;
        // A hole (no data) is skipped but its time passes; only whole 32-bit samples are read.
        const auto instant = *f->suivant;
        f->dernier = instant;
        if (donnees) {
            Plan p{static_cast<const float*>(donnees), n / 4};
            recevoir_son(*f->etat, a, std::span<const Plan>(&p, 1), instant);
        }
        const auto images = taille_image ? n / taille_image : 0;
        f->suivant = instant + std::chrono::duration_cast<Horloge::duration>(
                                   std::chrono::duration<double>(double(images) / format_flux->rate));
        pa_stream_drop(s);
    }
}

// Waits under the loop's lock until a callback set pret or echec, 5 s at most.
bool attendre(FluxPulse& f)
{
    auto fin = Horloge::now() + std::chrono::seconds(5);
    while (!f.pret && !f.echec) {
        if (Horloge::now() >= fin)
            return false;
        pa_threaded_mainloop_unlock(f.boucle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(f.boucle);
    }
    return f.pret;
}

std::expected<void, std::string> ouvrir_flux(FluxPulse& f)
{
    f.boucle = pa_threaded_mainloop_new();
    if (!f.boucle)
        return std::unexpected(std::string("PulseAudio : boucle impossible"));
    f.contexte = pa_context_new(pa_threaded_mainloop_get_api(f.boucle), "Zizuze");
    if (!f.contexte)
        return std::unexpected(std::string("PulseAudio : contexte impossible"));
    pa_context_set_state_callback(f.contexte, etat_contexte, &f);
    if (pa_context_connect(f.contexte, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected(fmt::format("serveur de son injoignable : {}", pa_strerror(pa_context_errno(f.contexte))));
    if (pa_threaded_mainloop_start(f.boucle) < 0)
        return std::unexpected(std::string("PulseAudio : boucle impossible"));
    pa_threaded_mainloop_lock(f.boucle);
    struct Deverrou {
        pa_threaded_mainloop* b;
        ~Deverrou() { pa_threaded_mainloop_unlock(b); }
    } deverrou{f.boucle};
    if (!attendre(f))
        return std::unexpected(std::string("serveur de son injoignable"));
    f.pret = false;
    if (auto* o = pa_context_get_server_info(f.contexte, infos_serveur, &f))
        pa_operation_unref(o);
    if (!attendre(f) || f.source.empty())
        return std::unexpected(std::string("aucune sortie de son par défaut"));
    f.pret = false;
    if (auto* o = pa_context_get_source_info_by_name(f.contexte, f.source.c_str(), infos_source, &f))
        pa_operation_unref(o);
    if (!attendre(f) || !pa_sample_spec_valid(&f.format))
        return std::unexpected(fmt::format("écoute de « {} » impossible", f.source));
    // Float samples at the monitor's own rate and channels: the conversion to 48 kHz stereo is ours.
    pa_sample_spec voulu{PA_SAMPLE_FLOAT32LE, f.format.rate, f.format.channels};
    f.flux = pa_stream_new(f.contexte, "son du PC", &voulu, nullptr);
    if (!f.flux)
        return std::unexpected(std::string("flux de capture refusé"));
    pa_stream_set_state_callback(f.flux, etat_flux, &f);
    pa_stream_set_read_callback(f.flux, lecture_flux, &f);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &voulu)); // 20 ms blocks
    f.pret = false;
    f.echec = false;
    const auto drapeaux = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                         PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(f.flux, f.source.c_str(), &attr, drapeaux) < 0)
        return std::unexpected(fmt::format("capture du son refusée : {}", pa_strerror(pa_context_errno(f.contexte))));
    if (!attendre(f)) {
        if (f.echec)
            return std::unexpected(
                fmt::format("capture du son refusée : {}", pa_strerror(pa_context_errno(f.contexte))));
        return std::unexpected(std::string("capture du son : pas de réponse du serveur de son"));
    }
    return {};
}

void surveiller_lecture_son(std::weak_ptr<EtatCaptureNative> faible, std::shared_ptr<std::atomic<bool>> arret,
                            std::shared_ptr<TamponSon> tampon, std::uint64_t numero)
{
    using namespace std::chrono_literals;
    for (;;) {
        std::this_thread::sleep_for(1s);
        if (arret->load())
            return;
        Horloge::time_point derniere;
        {
            std::lock_guard l(tampon->verrou);
            derniere = tampon->derniere_lecture;
        }
        if (Horloge::now() - derniere > 5s) {
            if (auto etat = faible.lock())
                arreter_session_son(*etat, true, numero, "la page ne lit plus");
            return;
        }
    }
}

} // namespace

void recevoir_son(EtatCaptureNative& etat, const Asbd& asbd, std::span<const Plan> plans,
                  Horloge::time_point premier_echantillon)
{
    std::shared_ptr<ContexteSon> c;
    {
        std::lock_guard l(etat.verrou_contexte_son);
        c = etat.contexte_son;
    }
    if (!c)
        return;
    auto r = convertir_bloc_son(asbd, plans, c->verrou_conversion, c->conversion);
    if (r.issue == ResultatSon::Issue::refuse) {
        if (!c->format_signale.exchange(true))
            coquille::journal_diagnostic(fmt::format("son du PC : format inattendu {}", texte_asbd(asbd)));
        return;
    }
    if (r.issue == ResultatSon::Issue::rien)
        return;
    auto ecart = std::chrono::duration_cast<std::chrono::microseconds>(premier_echantillon - c->debut).count();
    auto paquet = paquet_son(r.echantillons, static_cast<std::uint64_t>(std::max<std::int64_t>(ecart, 0)));
    {
        std::lock_guard l(c->tampon->verrou);
        c->tampon->paquets.push_back(std::move(paquet));
        while (c->tampon->paquets.size() > TAMPON_SON_MAX) {
            c->tampon->paquets.pop_front();
            ++c->tampon->jetes;
        }
    }
    c->tampon->cv.notify_all();
}

std::expected<std::uint64_t, std::string> demarrer_son(std::shared_ptr<EtatCaptureNative> etat)
{
    std::lock_guard demarrage(etat->verrou_demarrage_son);
    arreter_session_son(*etat, false, 0, "remplacée");
    std::uint64_t numero = etat->numero_son.fetch_add(1) + 1;
    auto tampon = std::make_shared<TamponSon>();
    auto contexte = std::make_shared<ContexteSon>();
    contexte->tampon = tampon;
    tampon->derniere_lecture = contexte->debut;
    {
        std::lock_guard l(etat->verrou_contexte_son);
        etat->contexte_son = contexte;
    }
    auto t0 = Horloge::now();
    std::unique_ptr<FluxPulse, void (*)(FluxPulse*)> flux(new FluxPulse, detruire_flux);
    flux->etat = etat.get();
    if (auto r = ouvrir_flux(*flux); !r) {
        {
            std::lock_guard l(etat->verrou_contexte_son);
            etat->contexte_son.reset();
        }
        flux.reset();
        coquille::journal_diagnostic(fmt::format("son du PC : démarrage impossible : {}", r.error()));
        return std::unexpected(r.error());
    }
    const std::string source = flux->source;
    auto session = std::make_shared<SessionSon>();
    session->numero = numero;
    session->tampon = tampon;
    session->arret = std::make_shared<std::atomic<bool>>(false);
    session->flux = std::move(flux);
    {
        std::lock_guard l(etat->verrou_session_son);
        etat->session_son = session;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Horloge::now() - t0).count();
    // A sink monitor cannot leave one application out: our own sound is in it.
    coquille::journal_diagnostic(fmt::format(
        "son du PC : capture {} ouverte en {} ms (moniteur PulseAudio « {} », son de ZIZUZE compris)", numero, ms,
        source));
    auto veille = plateforme::Fil::lancer("son-veille", [faible = std::weak_ptr(etat), arret = session->arret,
                                                         tampon, numero] {
        surveiller_lecture_son(faible, arret, tampon, numero);
    });
    if (veille)
        veille->detacher();
    return numero;
}

std::expected<Octets, std::string> lire_son(EtatCaptureNative& etat, std::uint64_t session, std::uint32_t attente_ms)
{
    std::shared_ptr<TamponSon> tampon;
    std::shared_ptr<std::atomic<bool>> arret;
    {
        std::lock_guard l(etat.verrou_session_son);
        if (!etat.session_son || etat.session_son->numero != session)
            return std::unexpected(std::string("aucune capture du son en cours"));
        tampon = etat.session_son->tampon;
        arret = etat.session_son->arret;
    }
    std::unique_lock l(tampon->verrou);
    tampon->derniere_lecture = Horloge::now();
    if (tampon->paquets.empty() && !arret->load())
        tampon->cv.wait_for(l, std::chrono::milliseconds(std::min<std::uint32_t>(attente_ms, 1000)));
    tampon->derniere_lecture = Horloge::now();
    if (tampon->paquets.empty()) {
        if (arret->load())
            return std::unexpected(std::string("capture du son arrêtée"));
        return Octets{};
    }
    Octets r;
    for (auto& p : tampon->paquets)
        r.insert(r.end(), p.begin(), p.end());
    tampon->paquets.clear();
    return r;
}

void arreter_session_son(EtatCaptureNative& etat, bool seulement_si, std::uint64_t numero, std::string_view raison)
{
    std::shared_ptr<SessionSon> s;
    {
        std::lock_guard l(etat.verrou_session_son);
        if (seulement_si && (!etat.session_son || etat.session_son->numero != numero))
            return;
        s = std::move(etat.session_son);
        if (!s)
            return;
        std::lock_guard c(etat.verrou_contexte_son);
        etat.contexte_son.reset();
    }
    s->arret->store(true);
    {
        std::lock_guard l(s->tampon->verrou);
    }
    s->tampon->cv.notify_all();
    s->flux.reset(); // the stream's thread ends here: no block arrives after this
    std::uint64_t jetes = 0;
    {
        std::lock_guard l(s->tampon->verrou);
        jetes = s->tampon->jetes;
    }
    coquille::journal_diagnostic(
        fmt::format("son du PC : capture {} arrêtée ({}, {} blocs jetés)", s->numero, raison, jetes));
}

} // namespace zizuze::capture_native
