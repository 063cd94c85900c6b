#include "lecteur/montage.hpp"

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "lecteur/arguments.hpp"
#include "lecteur/encodeurs.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fil.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace zizuze::lecteur {

namespace {

void effacer(const std::filesystem::path& p)
{
    std::error_code ec;
    if (!std::filesystem::remove(p, ec) && ec && ec != std::errc::no_such_file_or_directory)
        journal_lecteur("lecteur : copie de travail non effacée : " + ec.message());
}

// Under the montages lock: the state of a montage already there.
EtatMontageReponse constater(Montage& m)
{
    if (m.pret)
        return {"pret", 100, {}};
    if (m.processus) {
        auto r = m.processus->essayer_attendre();
        if (r && *r) {
            const int statut = **r;
            m.processus.reset();
            bool publie = false;
            if (WIFEXITED(statut) && WEXITSTATUS(statut) == 0) {
                std::error_code ec;
                std::filesystem::rename(chemin_partiel(m.chemin), m.chemin, ec);
                publie = !ec;
            }
            if (publie) {
                m.pret = true;
                return {"pret", 100, {}};
            }
            effacer(chemin_partiel(m.chemin));
            m.etat->verrouiller()->message = "conversion interrompue (" + texte_statut_enfant(statut) + ")";
        }
    }
    auto g = m.etat->verrouiller();
    if (!g->message)
        return {"en_cours", g->pourcentage, {}};
    return {"erreur", 0, *g->message};
}

} // namespace

std::filesystem::path chemin_partiel(const std::filesystem::path& copie)
{
    auto p = copie;
    p.replace_extension("part.mp4");
    return p;
}

Montage::~Montage() { montage_arreter(*this); }

void montage_arreter(Montage& m)
{
    if (m.processus) {
        if (auto r = m.processus->tuer(); !r)
            journal_lecteur("lecteur : conversion de montage non arrêtée : " + r.error());
        m.processus->attendre();
        m.processus.reset();
    }
    if (!m.chemin.empty()) {
        effacer(m.chemin);
        effacer(chemin_partiel(m.chemin));
    }
}

std::vector<std::string> montage_arguments(const std::filesystem::path& source, bool audio,
                                           const std::string& encodeur, const std::filesystem::path& sortie)
{
    std::vector<std::string> a{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    for (auto& v : args_avant_entree(encodeur))
        a.push_back(std::move(v));
    for (const char* v : {"-protocol_whitelist", "file", "-format_whitelist"})
        a.emplace_back(v);
    a.emplace_back(DEMUXEURS_LECTEUR);
    for (const std::string& v : {std::string("-i"), source.string(), std::string("-map"), std::string("0:v:0")})
        a.push_back(v);
    if (audio) {
        a.emplace_back("-map");
        a.emplace_back("0:a:0");
    }
    for (const char* v : {"-sn", "-dn", "-vf"})
        a.emplace_back(v);
    a.push_back("yadif=0:-1:1,scale='min(3840,iw)':-2,format=yuv420p" + std::string(fin_chaine_image(encodeur)));
    a.emplace_back("-c:v");
    a.push_back(encodeur);
    for (auto& v : args_qualite_h264(encodeur))
        a.push_back(std::move(v));
    a.emplace_back("-force_key_frames");
    a.emplace_back("expr:gte(t,n_forced*2)");
    if (audio)
        for (const char* v : {"-c:a", "aac", "-b:a", "256k", "-ac", "2"})
            a.emplace_back(v);
    for (const char* v : {"-movflags", "+faststart", "-progress", "pipe:1", "-nostats", "-f", "mp4"})
        a.emplace_back(v);
    a.push_back(sortie.string());
    return a;
}

std::optional<std::filesystem::path> montage_pret(Lecteur& lecteur, const std::string& id)
{
    auto g = lecteur.montages.verrouiller();
    auto it = g->find(id);
    if (it == g->end() || !it->second->pret)
        return std::nullopt;
    return it->second->chemin;
}

std::expected<EtatMontageReponse, std::string> montage_preparer(Lecteur& lecteur, const std::string& id,
                                                                const std::filesystem::path& fichier,
                                                                const CadrePreparation& cadre)
{
    std::unique_ptr<Montage> autre_fichier;
    {
        auto g = lecteur.montages.verrouiller();
        auto it = g->find(id);
        if (it != g->end()) {
            if (it->second->source == fichier)
                return constater(*it->second);
            // The window now shows another file: its old copy goes.
            autre_fichier = std::move(it->second);
            g->erase(it);
        }
    }
    autre_fichier.reset();

    auto outils = outils_du_lecteur(lecteur);
    if (!outils)
        return std::unexpected(std::string("ffmpeg absent"));
    auto lecture = lecteur_preparer(lecteur, id, fichier, false, cadre);
    if (!lecture)
        return std::unexpected(lecture.error());
    auto encodeur = encodeur_h264(outils->ffmpeg);
    if (!encodeur)
        return std::unexpected(std::string("aucun encodeur H.264 sur ce PC"));
    auto dossier = dossier_du_lecteur(lecteur);
    if (!dossier)
        return std::unexpected(std::string("dossier de données introuvable"));
    const auto dossier_montage = *dossier / "montage";
    if (auto r = plateforme::creer_dossiers_prives(dossier_montage); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));

    auto m = std::make_unique<Montage>();
    m->chemin = dossier_montage / (coquille::jeton_hasard() + ".mp4");
    m->source = fichier;
    const auto duree = lecture_duree(**lecture).duree.value_or(0);
    auto enfant = Processus::lancer(
        outils->ffmpeg, montage_arguments(fichier, !(*lecture)->sonde.audio.empty(), *encodeur, chemin_partiel(m->chemin)),
        Flux::tuyau, Flux::nul);
    if (!enfant)
        return std::unexpected("ffmpeg : " + enfant.error());
    m->etat = std::make_shared<plateforme::Verrou<coquille::ProgressionConversion>>();
    const int sortie = std::exchange(enfant->sortie, -1);
    m->processus = std::move(*enfant);
    if (sortie >= 0) {
        auto fil = plateforme::Fil::lancer("montage-progression", [sortie, duree, etat = m->etat] {
            coquille::fil_progression_ffmpeg(sortie, duree, etat);
        });
        if (fil)
            fil->detacher();
        else
            ::close(sortie); // ffmpeg then fails on its progress output, and the montage says so
    }
    std::unique_ptr<Montage> remplace;
    {
        auto g = lecteur.montages.verrouiller();
        remplace = std::exchange((*g)[id], std::move(m));
        // A concurrent first call's montage stops under the lock.
        remplace.reset();
    }
    return EtatMontageReponse{"en_cours", 0, {}};
}

} // namespace zizuze::lecteur
