#include "musique/partage/envoi.hpp"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <fmt/core.h>

#include "coquille/fils/sorties.hpp"
#include "coquille/texte.hpp"
#include "musique/commandes/enfant_conversion.hpp"
#include "musique/fichiers/verification.hpp"
#include "plateforme/ascii.hpp"

#include <sys/wait.h>

namespace zizuze::musique::partage {

using namespace std::chrono;

namespace {

constexpr std::string_view FORMATS_PAR_DEFAUT[] = {"mp3", "m4a", "m4b", "aac", "flac", "ogg", "opus", "wav"};

} // namespace

PlanEnvoi choix_conversion_morceau(const MorceauMusique& m, NatureReseau reseau, bool telecharger,
                                   const std::optional<std::vector<std::string>>& formats)
{
    const auto format = plateforme::minuscules_ascii(m.format);
    bool jouable = false;
    if (formats) {
        for (const auto& f : *formats)
            jouable = jouable || plateforme::egal_sans_casse_ascii(f, format);
    } else {
        for (auto f : FORMATS_PAR_DEFAUT)
            jouable = jouable || f == format;
    }
    bool opus = false;
    if (formats)
        for (const auto& f : *formats)
            opus = opus || plateforme::egal_sans_casse_ascii(f, "opus");
    PlanEnvoi plan;
    plan.aac_seul = !opus;
    if (telecharger || reseau == NatureReseau::Maison) {
        if (!jouable) {
            plan.convertir = true;
            plan.debit_kbps = 320;
        }
        return plan;
    }
    const std::uint32_t plafond = reseau == NatureReseau::Faible ? 128 : 256;
    if (jouable && m.debitKbps >= 1 && m.debitKbps <= plafond)
        return plan;
    plan.convertir = true;
    plan.debit_kbps = plafond;
    return plan;
}

std::optional<std::vector<std::string>> lire_liste_codes(std::optional<std::string_view> texte)
{
    if (!texte)
        return std::nullopt;
    std::vector<std::string> codes;
    auto reste = *texte;
    while (codes.size() < 16)
        if (auto c = code_de_liste(reste))
            codes.push_back(std::move(*c));
        else
            break;
    if (codes.empty())
        return std::nullopt;
    return codes;
}

std::variant<MorceauResolu, bool> chemin_morceau_partage(EtatPartageMusique& etat, std::string_view id,
                                                         const AccesMusique& acces, bool telecharger,
                                                         NatureReseau reseau,
                                                         const std::optional<std::vector<std::string>>& formats)
{
    auto c = catalogue_partage_musique(etat);
    if (!c)
        return false;
    const auto* m = morceau_par_id_partage(**c, id);
    if (!m || !partage_couvre_morceau(*m, acces))
        return false;
    if (telecharger && !acces_telechargement(acces))
        return true;
    std::error_code ec;
    const auto canonique = std::filesystem::canonical(m->chemin, ec);
    if (ec)
        return false;
    bool dans_bibliotheque = false;
    for (const auto& r : (*c)->racines())
        dans_bibliotheque = dans_bibliotheque || dossier_contient(canonique, r);
    if (!dans_bibliotheque) {
        fmt::print(stderr, "musique (réseau) : un morceau mène hors de la bibliothèque, refusé\n");
        return false;
    }
    if (const auto* d = std::get_if<AccesDossier>(&acces.sorte)) {
        const auto dossier = std::filesystem::canonical(d->dossier, ec);
        if (ec)
            return false;
        if (!dossier_contient(canonique, dossier)) {
            fmt::print(stderr, "musique (réseau) : un morceau mène hors du dossier partagé, refusé\n");
            return false;
        }
    }
    auto accepte = accepter_fichier_musique(canonique);
    if (!accepte)
        return false;
    // No link is followed here: the canonical path holds none, and one swapped in since is refused.
    const int fd = ::open(canonique.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    return MorceauResolu{canonique, choix_conversion_morceau(*m, reseau, telecharger, formats),
                         type_mime_audio(accepte->extension), m->dureeMs, fd};
}

std::optional<std::pair<std::filesystem::path, bool>> ffmpeg_a_libopus(EtatPartageMusique& etat)
{
    std::lock_guard l(etat.verrou_sonde);
    auto& s = etat.sonde;
    if (s.trouve)
        return s.trouve;
    const auto maintenant = etat.maintenant();
    if (s.absent_depuis && duration_cast<seconds>(maintenant - *s.absent_depuis).count() <= 59)
        return std::nullopt;
    auto chemin = etat.fournisseur.chemin_ffmpeg ? etat.fournisseur.chemin_ffmpeg() : std::nullopt;
    if (!chemin) {
        s.absent_depuis = maintenant;
        return std::nullopt;
    }
    bool opus = false;
    auto enfant = lancer_enfant_conversion(chemin->string(), {"-hide_banner", "-loglevel", "error", "-h", "encoder=libopus"});
    if (enfant) {
        const int sortie = enfant->sortie, erreurs = enfant->erreurs;
        enfant->sortie = enfant->erreurs = -1;
        std::string texte_sortie;
        std::thread vidange([erreurs] { (void)coquille::fil_garder_debut(erreurs, 0); });
        texte_sortie = coquille::texte_depuis_octets(coquille::fil_garder_debut(sortie, 1 << 20));
        vidange.join();
        siginfo_t info{};
        int r;
        do
            r = ::waitid(P_PID, static_cast<id_t>(enfant->pid), &info, WEXITED | WNOWAIT);
        while (r < 0 && errno == EINTR);
        opus = r == 0 && info.si_code == CLD_EXITED && info.si_status == 0 &&
               texte_sortie.find("libopus") != std::string::npos;
        GardeConversionMusique garde(*enfant); // reaps it
    }
    s.trouve = std::make_pair(*chemin, opus);
    return s.trouve;
}

} // namespace zizuze::musique::partage
