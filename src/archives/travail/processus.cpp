#include "archives/travail/processus.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "plateforme/enfants.hpp"
#include "plateforme/fichier_atomique.hpp"


namespace zizuze::archives {

namespace {

std::string texte_errno(int e)
{
    return std::system_category().message(e);
}

void fermer(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::optional<int> attendre_pid(pid_t pid)
{
    int statut = 0;
    for (;;) {
        if (::waitpid(pid, &statut, 0) == pid)
            return statut;
        if (errno != EINTR)
            return std::nullopt;
    }
}

std::uint64_t compteur(const nlohmann::json& p, std::size_t i)
{
    if (i < p.size() && p[i].is_number_unsigned())
        return p[i].get<std::uint64_t>();
    if (i < p.size() && p[i].is_number_integer() && p[i].get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(p[i].get<std::int64_t>());
    return 0;
}

} // namespace

ProcessusTravailleur::~ProcessusTravailleur()
{
    fermer(entree_);
    if (statut_)
        return;
    // The worker sees the end of its input and ends by itself; collect it then.
    try {
        std::thread([pid = pid_] { attendre_pid(pid); }).detach();
    } catch (const std::system_error&) {
    }
}

void ProcessusTravailleur::envoyer(std::string_view ligne)
{
    if (entree_ < 0)
        return;
    std::string t(ligne);
    t.push_back('\n');
    (void)plateforme::ecrire_tout(entree_, t);
}

void ProcessusTravailleur::fermer_entree()
{
    fermer(entree_);
}

void ProcessusTravailleur::tuer()
{
    if (!statut_)
        ::kill(pid_, SIGKILL);
}

void ProcessusTravailleur::attendre()
{
    fermer(entree_);
    if (statut_)
        return;
    statut_ = attendre_pid(pid_).value_or(-1);
}

bool ProcessusTravailleur::attendre_pendant(std::chrono::milliseconds delai)
{
    fermer(entree_);
    if (!statut_)
        statut_ = plateforme::attendre_enfant_pendant(pid_, delai);
    return statut_.has_value();
}

std::expected<Travailleur, std::string> lancer_travailleur(const nlohmann::json& requete)
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::unexpected("es:" + ec.message());

    int entree[2], sortie[2];
    if (::pipe2(entree, O_CLOEXEC) != 0)
        return std::unexpected("es:travailleur impossible : " + texte_errno(errno));
    if (::pipe2(sortie, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(entree[0]);
        ::close(entree[1]);
        return std::unexpected("es:travailleur impossible : " + texte_errno(e));
    }
    // The worker dies with the program, even when the program is killed.
    plateforme::DemandeEnfant demande;
    demande.arguments = {exe.string(), std::string(ARGUMENT_TRAVAILLEUR)};
    demande.flux = {plateforme::FluxEnfant::dupliquer(entree[0], STDIN_FILENO),
                    plateforme::FluxEnfant::dupliquer(sortie[1], STDOUT_FILENO),
                    plateforme::FluxEnfant::ouvrir(STDERR_FILENO, "/dev/null", O_WRONLY)};
    auto lance = plateforme::lancer_enfant(demande);
    const int r = lance ? 0 : lance.error();
    const pid_t pid = lance ? *lance : -1;
    ::close(entree[0]);
    ::close(sortie[1]);
    if (r != 0) {
        ::close(entree[1]);
        ::close(sortie[0]);
        return std::unexpected("es:travailleur impossible : " + texte_errno(r));
    }
    auto enfant = std::make_unique<ProcessusTravailleur>(pid, entree[1]);
    LecteurLignes lecteur(sortie[0], 8192);
    // The password travels in this line only, never in the arguments.
    std::string ligne = requete.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ligne.push_back('\n');
    if (int e = plateforme::ecrire_tout(entree[1], ligne); e != 0) {
        enfant->fermer_entree();
        return std::unexpected("es:" + texte_errno(e));
    }
    return Travailleur{std::move(enfant), std::move(lecteur)};
}

void envoyer_ligne_travailleur(ProcessusTravailleur& enfant, std::string_view texte)
{
    enfant.envoyer(texte);
}

std::optional<MessageTravailleur> lire_ligne_travailleur(std::string_view ligne)
{
    auto v = nlohmann::json::parse(ligne, nullptr, false);
    if (v.is_discarded() || !v.is_object())
        return std::nullopt;
    if (auto p = v.find("p"); p != v.end() && p->is_array()) {
        Progression r{compteur(*p, 0), compteur(*p, 1), compteur(*p, 2), compteur(*p, 3), {}};
        if (p->size() >= 5 && (*p)[4].is_string())
            r.nom = (*p)[4].get<std::string>();
        if (auto d = v.find("disque"); d != v.end() && d->is_boolean())
            r.disque = d->get<bool>();
        return r;
    }
    if (auto f = v.find("fin"); f != v.end())
        return Fin{std::move(*f)};
    if (auto e = v.find("erreur"); e != v.end()) {
        Erreur r{"es", ""};
        if (e->is_object()) {
            if (auto c = e->find("code"); c != e->end() && c->is_string())
                r.code = c->get<std::string>();
            if (auto d = e->find("detail"); d != e->end() && d->is_string())
                r.detail = d->get<std::string>();
        }
        return r;
    }
    return std::nullopt;
}

namespace {

// The one message of a short job's reader thread.
struct CanalTravail {
    std::mutex verrou;
    std::condition_variable signal;
    std::optional<std::expected<nlohmann::json, std::string>> message;

    void envoyer(std::expected<nlohmann::json, std::string> m)
    {
        std::lock_guard g(verrou);
        if (!message)
            message = std::move(m);
        signal.notify_all();
    }
};

void lire_sortie_travailleur(LecteurLignes sortie, std::shared_ptr<CanalTravail> canal)
{
    for (;;) {
        auto ligne = sortie.lire();
        if (!ligne || !*ligne)
            break;
        auto m = lire_ligne_travailleur(sans_fin_de_ligne(std::move(**ligne)));
        if (!m)
            continue;
        if (auto* f = std::get_if<Fin>(&*m)) {
            canal->envoyer(std::move(f->valeur));
            return;
        }
        if (auto* e = std::get_if<Erreur>(&*m)) {
            canal->envoyer(std::unexpected(e->code + ":" + e->detail));
            return;
        }
    }
    canal->envoyer(std::unexpected(std::string(TEXTE_TRAVAIL_ARRETE)));
}

} // namespace

std::expected<nlohmann::json, std::string> executer_travail_archives(const nlohmann::json& requete,
                                                                     std::uint64_t secondes)
{
    auto t = lancer_travailleur(requete);
    if (!t)
        return std::unexpected(t.error());
    auto canal = std::make_shared<CanalTravail>();
    bool lance = true;
    try {
        std::thread(lire_sortie_travailleur, std::move(t->sortie), canal).detach();
    } catch (const std::system_error&) {
        lance = false;
    }
    std::expected<nlohmann::json, std::string> reponse = std::unexpected(std::string("corrompue:délai dépassé"));
    if (lance) {
        std::unique_lock g(canal->verrou);
        auto pret = [&] { return canal->message.has_value(); };
        using namespace std::chrono;
        auto maintenant = steady_clock::now();
        auto reste = duration_cast<seconds>(steady_clock::time_point::max() - maintenant).count();
        if (secondes >= static_cast<std::uint64_t>(reste))
            canal->signal.wait(g, pret);
        else
            canal->signal.wait_until(g, maintenant + seconds(secondes), pret);
        if (canal->message)
            reponse = std::move(*canal->message);
    }
    envoyer_ligne_travailleur(*t->enfant, "annuler");
    t->enfant->tuer();
    t->enfant->attendre();
    return reponse;
}

} // namespace zizuze::archives
