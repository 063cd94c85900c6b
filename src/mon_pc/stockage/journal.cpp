#include "mon_pc/stockage/journal.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::mon_pc {

namespace {

constexpr const char* NOM_JOURNAL = "mon-pc-journal.jsonl";

// An append and the trim that may follow go together, so that a line written between the
// trim's read and its rename is never lost.
std::mutex& verrou_journal()
{
    static std::mutex m;
    return m;
}

} // namespace

std::vector<std::string_view> lignes_journal(std::string_view texte)
{
    std::vector<std::string_view> l;
    std::size_t debut = 0;
    while (debut < texte.size()) {
        auto fin = texte.find('\n', debut);
        const bool lf = fin != std::string_view::npos;
        if (!lf)
            fin = texte.size();
        auto ligne = texte.substr(debut, fin - debut);
        if (lf && ligne.ends_with('\r'))
            ligne.remove_suffix(1);
        l.push_back(ligne);
        debut = fin + 1;
    }
    return l;
}

std::string dernieres_lignes(std::string_view texte, std::size_t n)
{
    const auto l = lignes_journal(texte);
    const std::size_t premier = l.size() > n ? l.size() - n : 0;
    std::string r;
    for (std::size_t i = premier; i < l.size(); ++i) {
        r.append(l[i]);
        r.push_back('\n');
    }
    return r;
}

void journal_mon_pc(const std::filesystem::path& dossier_appli, std::string_view tel, std::string_view action,
                    std::string_view detail)
{
    nlohmann::json o{{"action", std::string(action)},
                     {"detail", std::string(detail)},
                     {"t", coquille::maintenant_ms()},
                     {"tel", std::string(tel)}};
    const std::string ligne = o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::lock_guard garde(verrou_journal());
    (void)plateforme::creer_dossiers_prives(dossier_appli);
    const auto chemin = dossier_appli / NOM_JOURNAL;
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const int e = plateforme::ecrire_tout(fd, ligne);
    struct stat st {};
    const bool taille_lue = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (e != 0 || !taille_lue || static_cast<std::uint64_t>(st.st_size) <= JOURNAL_OCTETS_MAX)
        return;
    const auto texte = plateforme::lire_fichier(chemin);
    if (!texte || !coquille::utf8_valide(*texte))
        return;
    (void)plateforme::remplacer_fichier_ou_signaler(chemin, dernieres_lignes(*texte, JOURNAL_LIGNES_GARDEES));
}

std::vector<std::string> journal_recent(const std::filesystem::path& dossier_appli, std::size_t n)
{
    std::vector<std::string> r;
    std::optional<std::string> texte;
    {
        std::lock_guard garde(verrou_journal());
        texte = plateforme::lire_fichier(dossier_appli / NOM_JOURNAL);
    }
    if (!texte || !coquille::utf8_valide(*texte))
        return r;
    const auto l = lignes_journal(*texte);
    n = std::min<std::size_t>(n, 500);
    for (std::size_t i = l.size(); i > 0 && r.size() < n; --i)
        r.emplace_back(l[i - 1]);
    return r;
}

} // namespace zizuze::mon_pc
