#include "musique/separation/travail.hpp"

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "musique/fichiers/cache_wav.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/separation/etat_separation.hpp"
#include "musique/separation/spectre.hpp"
#include "musique/separation/wav.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique::separation {

namespace fs = std::filesystem;

namespace {

// The models kept by the state, or loaded now (without the lock) and stored.
std::expected<std::shared_ptr<const ModelesSeparation>, std::string> modeles_du_travail(Musique& etat,
                                                                                         const fs::path& dossier)
{
    auto gardes = avec_separation(etat, [](EtatSeparation& s) { return s.modeles; });
    if (!gardes)
        return std::unexpected(gardes.error());
    if (*gardes)
        return *gardes;
    auto voix = charger_modele(dossier / "vocals.onnx");
    if (!voix)
        return std::unexpected(voix.error());
    auto acc = charger_modele(dossier / "accompaniment.onnx");
    if (!acc)
        return std::unexpected(acc.error());
    auto paire = std::make_shared<const ModelesSeparation>(ModelesSeparation{*voix, *acc});
    if (auto s = avec_separation(etat, [&](EtatSeparation& s) { s.modeles = paire; }); !s)
        return std::unexpected(s.error());
    return paire;
}

std::expected<void, std::string> separer_et_ecrire(Musique& etat, TravailSeparation& t)
{
    auto modeles = modeles_du_travail(etat, t.dossier_modeles);
    if (!modeles)
        return std::unexpected(modeles.error());
    const auto& annulation = t.annulation;
    auto pistes = separer_pistes(
        t.pcm, **modeles, [&] { return annulation && annulation->load(); },
        [&](std::uint64_t faites, std::uint64_t total) {
            // A poisoned record skips the report.
            (void)avec_separation(etat, [&](EtatSeparation& s) {
                s.progres = static_cast<float>(faites) / static_cast<float>(total);
            });
        });
    if (!pistes)
        return std::unexpected(pistes.error());
    std::vector<std::uint8_t>().swap(t.pcm); // the input is not needed any more
    auto octets = wav_quatre_canaux(*pistes);
    if (!octets)
        return std::unexpected(octets.error());
    pistes->canaux = {};
    const fs::path dossier = t.sortie.parent_path();
    if (dossier.empty())
        return std::unexpected(std::string("dossier du cache introuvable"));
    if (auto c = creer_dossiers(dossier); !c)
        return std::unexpected(c.error());
    // Own temporary file, flushed, renamed last: an earlier separation stays until then.
    if (auto w = plateforme::remplacer_fichier(
            t.sortie, std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()));
        !w)
        return std::unexpected(coquille::texte_erreur_systeme(w.error()));
    alleger_cache_wav(dossier);
    return {};
}

} // namespace

void executer_separation(Musique& etat, TravailSeparation travail)
{
    std::expected<void, std::string> r;
    try {
        r = separer_et_ecrire(etat, travail);
    } catch (const std::exception& e) {
        r = std::unexpected(std::string(e.what()));
    }
    // Whatever happened inside the lock meanwhile, the job is over: a record left poisoned is
    // taken over so that the next separation can start.
    auto g = etat.travaux.reprendre(
        [] { fmt::print(stderr, "musique : état de la séparation repris après une panne\n"); });
    if (!*g)
        *g = std::make_shared<TravauxMusique>();
    (*g)->en_cours.reset();
    if (!r) {
        fmt::print(stderr, "musique : séparation de {} : {}\n", travail.id, r.error());
        (*g)->erreur = ErreurSeparation{travail.id, r.error()};
    }
}

std::expected<void, std::string> lancer_separation(std::shared_ptr<Musique> etat, TravailSeparation travail)
{
    try {
        std::thread([etat = std::move(etat), travail = std::move(travail)]() mutable {
            // Low priority for this thread (and the engine's workers it starts): the page and
            // the rest of the program keep the processor first.
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
            executer_separation(*etat, std::move(travail));
        }).detach();
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("séparation non lancée : {}", e.what()));
    }
    return {};
}

} // namespace zizuze::musique::separation
