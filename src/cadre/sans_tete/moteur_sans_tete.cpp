#include "cadre/sans_tete/moteur_sans_tete.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "cadre/application.hpp"
#include "cadre/sans_tete/references.hpp"
#include "cadre/pont.hpp"
#include "cadre/url.hpp"
#include "plateforme/enfants.hpp"

extern char** environ;

namespace zizuze::cadre {

MoteurSansTete::MoteurSansTete() : principal_(std::this_thread::get_id()) {}

MoteurSansTete::MoteurSansTete(Pages pages) : principal_(std::this_thread::get_id()), pages_(std::move(pages)) {}

MoteurSansTete::~MoteurSansTete() = default;

void MoteurSansTete::journaliser(const std::string& ligne)
{
    std::lock_guard l(m_);
    journal_.push_back(ligne);
}

void MoteurSansTete::executer(RappelsMoteur& rappels)
{
    // Read before the loop says it is ready: whoever waits for that may change the environment.
    const char* lu = std::getenv("ZIZUZE_SANS_TETE_SCENARIO");
    const std::string scenario_lu = lu ? lu : "";
    {
        std::lock_guard l(m_);
        principal_ = std::this_thread::get_id();
        rappels_ = &rappels;
        arret_ = false;
    }
    rappels.pret();
    {
        std::lock_guard l(m_);
        pret_ = true;
    }
    cv_.notify_all();

    std::vector<Etape> etapes;
    if (lu) {
        std::istringstream lignes(scenario_lu);
        std::string ligne;
        while (std::getline(lignes, ligne)) {
            std::istringstream mots(ligne);
            std::string action;
            mots >> action;
            int code = 0;
            std::string reste;
            if (action == "quitter" && (mots >> code)) {
                etapes.push_back({Etape::Sorte::quitter, {}, {}, {}, code});
            } else if (action == "dossier-choisi" && std::getline(mots >> std::ws, reste)) {
                repondre_dialogues([reste](const DemandeDialogue&) { return ReponseDialogue{true, {reste}}; });
            } else if (action == "navigateur" && std::getline(mots >> std::ws, reste)) {
                std::lock_guard l(m_);
                navigateur_ = reste;
            } else if (action == "appeler" && std::getline(mots >> std::ws, reste)) {
                auto n = sans_tete::separer_nom(reste);
                etapes.push_back({Etape::Sorte::appel, std::move(n.ligne), {}, std::move(n.nom), 0});
            } else if (int ms = 0; action == "toutes" && (mots >> ms) && ms > 0 &&
                                   std::getline(mots >> std::ws, reste)) {
                etapes.push_back({Etape::Sorte::fond, reste, {}, {}, ms});
            } else if (action == "entetes" && std::getline(mots >> std::ws, reste)) {
                etapes.push_back({Etape::Sorte::entetes, reste, {}, {}, 0});
            } else if (std::string appel; action == "jusqu-a" && (mots >> reste) &&
                                          std::getline(mots >> std::ws, appel)) {
                auto n = sans_tete::separer_nom(appel);
                etapes.push_back({Etape::Sorte::appel, std::move(n.ligne), reste, std::move(n.nom), 0});
            }
        }
    }
    if (!etapes.empty())
        scenario_ = std::thread([this, etapes] { derouler(etapes); });

    for (;;) {
        std::function<void()> travail;
        {
            std::unique_lock l(m_);
            cv_.wait(l, [&] { return arret_ || !file_.empty(); });
            if (arret_)
                break;
            travail = std::move(file_.front());
            file_.pop_front();
        }
        travail();
    }

    std::deque<std::function<void()>> restes;
    {
        std::lock_guard l(m_);
        restes.swap(file_);
        rappels_ = nullptr;
    }
    restes.clear(); // dropped work answers its callers as abandoned
    if (scenario_.joinable())
        scenario_.join(); // it sees the loop's end within 100 ms
    for (auto& f : fonds_)
        f.join();
    fonds_.clear();

    if (const char* chemin = std::getenv("ZIZUZE_SANS_TETE_JOURNAL")) {
        std::ofstream f(chemin, std::ios::trunc);
        for (auto& l : rappels.journal_construction())
            f << l << '\n';
        std::lock_guard l(m_);
        for (auto& ligne : journal_)
            f << ligne << '\n';
        f << "sortie\n";
    }
}

namespace {

void ecrire_reponse(const char* sortie, const nlohmann::json& j)
{
    if (!sortie)
        return;
    const int fd = ::open(sortie, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const auto texte = j.dump() + "\n";
    (void)!::write(fd, texte.data(), texte.size());
    ::close(fd);
}

} // namespace

// The ordered lines of a scripted run. Each call is made as the page that window was opened
// on would make it, once the previous one has answered; the answers go, one JSON line each, to
// the file named by ZIZUZE_SANS_TETE_REPONSES (0600: they may hold secrets).
// An "entetes <JSON object of texts>" line gives the request headers of the next call; a
// "jusqu-a <text> <window> <command> <JSON body>" line repeats its call until the answer
// holds the text (no spaces in it), for states that work threads fill in the background.
// "quitter <code>" ends the program once everything before it has answered.
void MoteurSansTete::derouler(const std::vector<Etape>& etapes)
{
    const char* sortie = std::getenv("ZIZUZE_SANS_TETE_REPONSES");
    coquille::EntetesIpc entetes;
    sans_tete::Nommees nommees;
    for (const auto& e : etapes) {
        if (e.sorte == Etape::Sorte::quitter) {
            const int code = e.code;
            poster([this, code] {
                if (rappels_)
                    rappels_->quitter_code(code);
            });
            return;
        }
        if (e.sorte == Etape::Sorte::fond) {
            fonds_.emplace_back([this, texte = e.texte, periode = std::chrono::milliseconds(e.code)] {
                std::istringstream mots(texte);
                std::string label, commande, corps;
                mots >> label >> commande;
                std::getline(mots >> std::ws, corps);
                for (;;) {
                    auto j = nlohmann::json::parse(corps.empty() ? "{}" : corps, nullptr, false);
                    if (!appeler_une(label, commande, std::move(j), {}))
                        return;
                    for (auto attente = periode; attente.count() > 0; attente -= std::chrono::milliseconds(50)) {
                        {
                            std::lock_guard l(m_);
                            if (arret_)
                                return;
                        }
                        std::this_thread::sleep_for(std::min(attente, std::chrono::milliseconds(50)));
                    }
                }
            });
            continue;
        }
        if (e.sorte == Etape::Sorte::entetes) {
            entetes.clear();
            auto j = nlohmann::json::parse(e.texte, nullptr, false);
            if (j.is_object())
                for (const auto& [nom, valeur] : j.items())
                    if (valeur.is_string()) {
                        auto v = sans_tete::remplacer_dans_texte(valeur.get<std::string>(), nommees);
                        entetes.emplace_back(nom, v ? *v : valeur.get<std::string>());
                    }
            continue;
        }
        const auto entetes_appel = std::exchange(entetes, {});
        std::istringstream mots(e.texte);
        std::string label, commande, corps_lu;
        mots >> label >> commande;
        std::getline(mots >> std::ws, corps_lu);
        // Earlier answers the line refers to; a missing one is this call's answer, not a call.
        auto fenetre_remplacee = sans_tete::remplacer_dans_texte(label, nommees);
        auto attendu = sans_tete::remplacer_dans_texte(e.attendu, nommees);
        auto corps = sans_tete::remplacer_dans_json(
            nlohmann::json::parse(corps_lu.empty() ? "{}" : corps_lu, nullptr, false), nommees);
        std::string erreur = !fenetre_remplacee ? fenetre_remplacee.error()
                             : !attendu         ? attendu.error()
                             : !corps           ? corps.error()
                                                : std::string();
        if (!erreur.empty()) {
            ecrire_reponse(sortie, {{"commande", commande}, {"erreur", erreur}});
            continue;
        }
        // "jusqu-a": the call again every 100 ms (300 s at most) until its answer holds the
        // text; only the last answer is written.
        std::optional<nlohmann::json> reponse_ecrite;
        for (int essai = 0; essai < 3000; ++essai) {
            auto j = appeler_une(*fenetre_remplacee, commande, *corps, entetes_appel);
            if (!j) {
                ecrire_reponse(sortie, {{"commande", commande}, {"erreur", "appel abandonné : le programme s'arrête"}});
                return;
            }
            reponse_ecrite = std::move(j);
            if (attendu->empty() || reponse_ecrite->dump().find(*attendu) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto& j = *reponse_ecrite;
        if (!e.nom.empty()) {
            if (j.contains("valeur"))
                nommees[e.nom] = j["valeur"];
            else if (j.contains("octets"))
                nommees[e.nom] = j["octets"];
            else // a failed call keeps nothing: later references say so
                nommees[e.nom] = nlohmann::json(nlohmann::json::value_t::discarded);
        }
        ecrire_reponse(sortie, j);
    }
}

std::optional<nlohmann::json> MoteurSansTete::appeler_une(const std::string& label, const std::string& commande,
                                                          nlohmann::json corps, const coquille::EntetesIpc& entetes)
{
    RequeteIpc r;
    r.fenetre = label;
    r.commande = commande;
    // "<prefix>*": the first window whose label has that prefix (labels made at run time,
    // such as "video-<id>"), waited for up to 20 s.
    if (r.fenetre.ends_with('*')) {
        const std::string prefixe = r.fenetre.substr(0, r.fenetre.size() - 1);
        for (int essai = 0; essai < 200; ++essai) {
            {
                std::lock_guard l(m_);
                if (arret_)
                    return std::nullopt;
                auto it = fenetres_.lower_bound(prefixe);
                if (it != fenetres_.end() && it->first.starts_with(prefixe)) {
                    r.fenetre = it->first;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    r.webview = r.fenetre;
    r.entetes = entetes;
    r.corps = std::move(corps);
    // As the page the window was opened on: a later local screen (offline) does not change it.
    if (auto f = fenetre(r.fenetre))
        r.origine = OriginePage{f->description.options.page_propre, f->description.url_complete};
    nlohmann::json j{{"commande", r.commande}};
    auto futur = invoquer(std::move(r));
    while (futur.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        std::lock_guard l(m_);
        if (arret_)
            return std::nullopt;
    }
    // A call the loop dropped when it ended (queued behind the quit) has no answer.
    ReponseIpc reponse;
    try {
        reponse = futur.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
    if (reponse.sorte == ReponseIpc::Sorte::erreur)
        j["erreur"] = reponse.erreur;
    else if (reponse.sorte == ReponseIpc::Sorte::texte_json)
        j["valeur"] = nlohmann::json::parse(reponse.texte_json, nullptr, false);
    else if (reponse.sorte == ReponseIpc::Sorte::octets)
        j["octets"] = base64(reponse.octets);
    else
        j["valeur"] = reponse.valeur;
    return j;
}

void MoteurSansTete::arreter()
{
    {
        std::lock_guard l(m_);
        arret_ = true;
    }
    cv_.notify_all();
}

void MoteurSansTete::poster(std::function<void()> travail)
{
    {
        std::lock_guard l(m_);
        file_.push_back(std::move(travail));
    }
    cv_.notify_all();
}

bool MoteurSansTete::sur_fil_principal() const
{
    std::lock_guard l(m_);
    return std::this_thread::get_id() == principal_;
}

std::expected<void, std::string> MoteurSansTete::enregistrer_schema(const std::string& nom)
{
    std::lock_guard l(m_);
    schemas_.push_back(nom);
    return {};
}

std::expected<void, std::string> MoteurSansTete::creer_fenetre(const DescriptionFenetre& d)
{
    FenetreEnregistree f;
    f.description = d;
    const auto& o = d.options;
    f.etat.visible = o.visible;
    f.etat.focus = o.visible && o.focus;
    f.etat.decoree = o.decoree;
    f.etat.plein_ecran = o.plein_ecran;
    f.etat.taille = o.taille.value_or(Taille{800, 600});
    f.etat.position = o.position.value_or(Position{});
    f.etat.url = d.url_complete;
    f.etat.titre = o.titre;
    f.theme = o.theme;
    f.toujours_devant = o.toujours_devant;
    {
        std::lock_guard l(m_);
        if (fenetres_.contains(o.label))
            return std::unexpected("fenêtre déjà créée : " + o.label);
        fenetres_.emplace(o.label, std::move(f));
        journal_.push_back("fenetre " + o.label);
    }
    return {};
}

std::expected<void, std::string> MoteurSansTete::appliquer(const std::string& label, const OperationFenetre& o)
{
    RappelsMoteur* rappels = nullptr;
    {
        std::lock_guard l(m_);
        auto it = fenetres_.find(label);
        if (it == fenetres_.end())
            return std::unexpected("fenêtre introuvable : " + label);
        auto& f = it->second;
        auto& e = f.etat;
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, op::Montrer>)
                    e.visible = true;
                else if constexpr (std::is_same_v<T, op::Cacher>)
                    e.visible = e.focus = false;
                else if constexpr (std::is_same_v<T, op::Focus>) {
                    for (auto& [autre, g] : fenetres_)
                        g.etat.focus = false;
                    e.focus = e.visible;
                } else if constexpr (std::is_same_v<T, op::Reduire>)
                    e.reduite = true;
                else if constexpr (std::is_same_v<T, op::Restaurer>)
                    e.reduite = false;
                else if constexpr (std::is_same_v<T, op::Maximiser>)
                    e.maximisee = true;
                else if constexpr (std::is_same_v<T, op::Demaximiser>)
                    e.maximisee = false;
                else if constexpr (std::is_same_v<T, op::PleinEcran>)
                    e.plein_ecran = x.actif;
                else if constexpr (std::is_same_v<T, op::Titre>)
                    e.titre = x.texte;
                else if constexpr (std::is_same_v<T, op::Redimensionner>)
                    e.taille = x.taille;
                else if constexpr (std::is_same_v<T, op::Deplacer>)
                    e.position = x.position;
                else if constexpr (std::is_same_v<T, op::ToujoursDevant>)
                    f.toujours_devant = x.actif;
                else if constexpr (std::is_same_v<T, op::ChoisirTheme>)
                    f.theme = x.theme;
                else if constexpr (std::is_same_v<T, op::ProtegerContenu>)
                    f.protegee = x.actif;
                else if constexpr (std::is_same_v<T, op::Naviguer>)
                    e.url = x.url;
                else if constexpr (std::is_same_v<T, op::Attention>)
                    ++f.attentions;
                else if constexpr (std::is_same_v<T, op::Badge>)
                    f.badge = x.nombre;
                else if constexpr (std::is_same_v<T, op::IgnorerCurseur>)
                    f.ignore_curseur = x.actif;
                else if constexpr (std::is_same_v<T, op::Decorations>)
                    e.decoree = x.actif;
                else if constexpr (std::is_same_v<T, op::GlisserFichiers>)
                    f.glisses.push_back(x.chemins);
            },
            o);
        if (std::holds_alternative<op::Detruire>(o) || std::holds_alternative<op::Fermer>(o)) {
            fenetres_.erase(it);
            rappels = rappels_;
        }
    }
    if (rappels)
        rappels->fenetre_detruite(label);
    return {};
}

std::expected<EtatFenetre, std::string> MoteurSansTete::etat(const std::string& label)
{
    std::lock_guard l(m_);
    auto it = fenetres_.find(label);
    if (it == fenetres_.end())
        return std::unexpected("fenêtre introuvable : " + label);
    return it->second.etat;
}

std::expected<void, std::string> MoteurSansTete::evaluer(const std::string& label, const std::string& script)
{
    std::lock_guard l(m_);
    auto it = fenetres_.find(label);
    if (it == fenetres_.end())
        return std::unexpected("fenêtre introuvable : " + label);
    it->second.scripts.push_back(script);
    if (const char* f = std::getenv("ZIZUZE_SANS_TETE_SCRIPTS"))
        ecrire_reponse(f, {{"fenetre", label}, {"script", script}});
    return {};
}

std::expected<void, std::string> MoteurSansTete::poser_menu_application(const Menu& menu)
{
    std::lock_guard l(m_);
    menu_ = menu;
    return {};
}

std::expected<void, std::string> MoteurSansTete::poser_icone_barre(const IconeBarre& icone)
{
    std::lock_guard l(m_);
    IconeBarre copie;
    copie.id = icone.id;
    copie.image = icone.image;
    copie.infobulle = icone.infobulle;
    copie.menu = icone.menu;
    copie.menu_clic_gauche = icone.menu_clic_gauche;
    icones_[icone.id] = std::move(copie);
    return {};
}

std::expected<void, std::string> MoteurSansTete::retirer_icone_barre(const std::string& id)
{
    std::lock_guard l(m_);
    icones_.erase(id);
    return {};
}

std::expected<void, std::string> MoteurSansTete::infobulle_icone_barre(const std::string& id, const std::string& texte)
{
    std::lock_guard l(m_);
    auto it = icones_.find(id);
    if (it == icones_.end())
        return std::unexpected("icône introuvable : " + id);
    it->second.infobulle = texte;
    return {};
}

std::expected<void, std::string> MoteurSansTete::element_change(const ElementMenu& element)
{
    std::lock_guard l(m_);
    ElementMenu* e = menu_ ? menu_->trouver(element.id) : nullptr;
    for (auto it = icones_.begin(); !e && it != icones_.end(); ++it)
        e = it->second.menu.trouver(element.id);
    if (!e)
        return std::unexpected("élément de menu introuvable : " + element.id);
    *e = element;
    return {};
}

std::expected<void, std::string> MoteurSansTete::menu_icone_change(const std::string& id, const Menu& menu)
{
    std::lock_guard l(m_);
    auto it = icones_.find(id);
    if (it == icones_.end())
        return std::unexpected("icône introuvable : " + id);
    it->second.menu = menu;
    return {};
}

void MoteurSansTete::dialogue(const DemandeDialogue& d, std::function<void(ReponseDialogue)> fin)
{
    std::function<ReponseDialogue(const DemandeDialogue&)> f;
    {
        std::lock_guard l(m_);
        dialogues_.push_back(d);
        f = reponses_dialogue_;
        // The journal of a run (ZIZUZE_SANS_TETE_JOURNAL) tells what the user was shown.
        std::string texte = d.texte;
        std::replace(texte.begin(), texte.end(), '\n', ' ');
        journal_.push_back("dialogue " + texte);
    }
    ReponseDialogue r = f ? f(d) : ReponseDialogue{};
    // Answered later, as a real dialog would be.
    poster([fin = std::move(fin), r = std::move(r)]() mutable { fin(std::move(r)); });
}

std::expected<void, std::string> MoteurSansTete::notifier(const Notification& n)
{
    std::lock_guard l(m_);
    notifications_.push_back(n);
    // In the journal too: a test of the whole program reads what the user was told there.
    journal_.push_back("notification " + n.titre + " : " + n.corps);
    return {};
}

std::expected<void, std::string> MoteurSansTete::ouvrir_dehors(const std::string& cible)
{
    std::string navigateur;
    {
        std::lock_guard l(m_);
        ouvertures_.push_back(cible);
        navigateur = navigateur_;
    }
    if (navigateur.empty())
        return {};
    // The scripted browser runs on its own, as a default browser would: the shell only puts
    // it in the background (its two arguments are never read as shell text).
    std::string sh = "/bin/sh", script = "\"$0\" \"$1\" </dev/null &";
    std::string option = "-c";
    std::string cible_copie = cible;
    char* argv[] = {sh.data(), option.data(), script.data(), navigateur.data(), cible_copie.data(), nullptr};
    pid_t pid = 0;
    const plateforme::AttributsSignauxPropres attributs;
    if (::posix_spawn(&pid, sh.c_str(), nullptr, attributs.get(), argv, environ) != 0)
        return std::unexpected("navigateur introuvable : " + navigateur);
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    return {};
}

std::expected<void, std::string> MoteurSansTete::reveler(const std::string& chemin)
{
    std::lock_guard l(m_);
    revelations_.push_back(chemin);
    return {};
}

// ---- driving ----

void MoteurSansTete::attendre_pret()
{
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return pret_; });
}

void MoteurSansTete::sur_boucle(std::function<void()> f)
{
    std::promise<void> fait;
    auto futur = fait.get_future();
    poster([&] {
        f();
        fait.set_value();
    });
    futur.wait();
}

namespace {

template <class R, class F>
std::future<R> poster_futur(MoteurSansTete& m, F f)
{
    auto p = std::make_shared<std::promise<R>>();
    auto futur = p->get_future();
    m.poster([p, f = std::move(f)]() mutable { p->set_value(f()); });
    return futur;
}

} // namespace

std::future<ReponseIpc> MoteurSansTete::invoquer(RequeteIpc requete)
{
    auto p = std::make_shared<std::promise<ReponseIpc>>();
    auto futur = p->get_future();
    poster([this, p, requete = std::move(requete)]() mutable {
        if (rappels_)
            rappels_->message_ipc(std::move(requete), [p](ReponseIpc r) { p->set_value(std::move(r)); });
    });
    return futur;
}

std::future<bool> MoteurSansTete::demander_fermeture(const std::string& label)
{
    return poster_futur<bool>(*this, [this, label] {
        if (!rappels_ || !fenetre(label))
            return false;
        if (!rappels_->fermeture_demandee(label))
            return false;
        (void)appliquer(label, op::Detruire{});
        return true;
    });
}

void MoteurSansTete::donner_focus(const std::string& label, bool focus)
{
    poster([this, label, focus] {
        {
            std::lock_guard l(m_);
            if (auto it = fenetres_.find(label); it != fenetres_.end())
                it->second.etat.focus = focus;
        }
        if (rappels_)
            rappels_->focus_change(label, focus);
    });
}

void MoteurSansTete::cliquer_menu(const std::string& id)
{
    poster([this, id] {
        if (rappels_)
            rappels_->menu(id);
    });
}

void MoteurSansTete::cliquer_icone(const std::string& id, EvenementIcone e)
{
    poster([this, id, e] {
        if (rappels_)
            rappels_->icone_barre(id, e);
    });
}

std::future<bool> MoteurSansTete::naviguer(const std::string& label, const std::string& url)
{
    return poster_futur<bool>(*this, [this, label, url] {
        if (!rappels_ || !rappels_->navigation(label, url))
            return false;
        std::lock_guard l(m_);
        if (auto it = fenetres_.find(label); it != fenetres_.end())
            it->second.etat.url = url;
        return true;
    });
}

void MoteurSansTete::page_chargee(const std::string& label, Chargement c, const std::string& url)
{
    poster([this, label, c, url] {
        if (rappels_)
            rappels_->chargement(label, c, url);
    });
}

void MoteurSansTete::titre_page(const std::string& label, const std::string& titre)
{
    poster([this, label, titre] {
        if (rappels_)
            rappels_->titre_change(label, titre);
    });
}

void MoteurSansTete::echec_chargement(const std::string& label, EchecChargement e)
{
    poster([this, label, e = std::move(e)] {
        if (rappels_)
            (void)rappels_->echec_chargement(label, e);
    });
}

void MoteurSansTete::quitter_utilisateur()
{
    poster([this] {
        if (rappels_)
            rappels_->quitter_demande();
    });
}

std::future<coquille::ReponseLocale> MoteurSansTete::requete_schema(const std::string& schema,
                                                                    const std::string& webview, RequeteHttp requete)
{
    auto p = std::make_shared<std::promise<coquille::ReponseLocale>>();
    auto futur = p->get_future();
    RappelsMoteur* rappels;
    {
        std::lock_guard l(m_);
        rappels = rappels_;
    }
    if (!rappels) {
        p->set_value(coquille::ReponseLocale{503, {}, {}});
        return futur;
    }
    if (schema == SCHEMA_LOCAL && pages_) {
        // Embedded pages are answered before the application sees the request, as on GTK.
        auto a = analyser_url(requete.uri);
        if (a && a->hote == HOTE_LOCAL) {
            std::string chemin = a->chemin.empty() ? "/" : a->chemin;
            if (chemin.ends_with('/'))
                chemin += "index.html";
            if (auto page = pages_(chemin)) {
                p->set_value(coquille::ReponseLocale{200, {{"Content-Type", page->type_mime}}, std::move(page->contenu)});
                return futur;
            }
        }
    }
    // Like a webview, the request is delivered on the main thread.
    poster([this, p, schema, webview, requete = std::move(requete)]() mutable {
        if (rappels_)
            rappels_->requete_schema(schema, webview, std::move(requete),
                                     RepondeurSchema([p](coquille::ReponseLocale r) { p->set_value(std::move(r)); }));
    });
    return futur;
}

void MoteurSansTete::repondre_dialogues(std::function<ReponseDialogue(const DemandeDialogue&)> f)
{
    std::lock_guard l(m_);
    reponses_dialogue_ = std::move(f);
}

std::optional<MoteurSansTete::FenetreEnregistree> MoteurSansTete::fenetre(const std::string& label) const
{
    std::lock_guard l(m_);
    auto it = fenetres_.find(label);
    if (it == fenetres_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> MoteurSansTete::labels() const
{
    std::lock_guard l(m_);
    std::vector<std::string> r;
    for (auto& [label, f] : fenetres_)
        r.push_back(label);
    return r;
}

std::vector<std::string> MoteurSansTete::schemas() const
{
    std::lock_guard l(m_);
    return schemas_;
}

std::optional<Menu> MoteurSansTete::menu_application() const
{
    std::lock_guard l(m_);
    return menu_;
}

std::optional<IconeBarre> MoteurSansTete::icone(const std::string& id) const
{
    std::lock_guard l(m_);
    auto it = icones_.find(id);
    if (it == icones_.end())
        return std::nullopt;
    return it->second;
}

std::vector<DemandeDialogue> MoteurSansTete::dialogues() const
{
    std::lock_guard l(m_);
    return dialogues_;
}

std::vector<Notification> MoteurSansTete::notifications() const
{
    std::lock_guard l(m_);
    return notifications_;
}

std::vector<std::string> MoteurSansTete::ouvertures() const
{
    std::lock_guard l(m_);
    return ouvertures_;
}

std::vector<std::string> MoteurSansTete::revelations() const
{
    std::lock_guard l(m_);
    return revelations_;
}

} // namespace zizuze::cadre
