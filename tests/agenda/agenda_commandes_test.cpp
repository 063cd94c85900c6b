// The calendar commands through the dispatcher of a headless application, with a real
// gnome-keyring and a fake OAuth provider over TLS on loopback. The default browser is a
// script that follows the sign-in with curl.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "../cadre/essai.hpp"
#include "agenda/coffre.hpp"
#include "agenda/connexion.hpp"
#include "agenda/etat.hpp"
#include "agenda/reglages.hpp"
#include "appli/aiguilleur.hpp"
#include "coquille/texte.hpp"
#include "faux/faux.hpp"
#include "faux/trousseau_essai.hpp"

using namespace zizuze;
using json = nlohmann::json;

namespace {

std::string reponse(const cadre::ReponseIpc& r)
{
    if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
        return "erreur : " + r.erreur;
    return r.sorte == cadre::ReponseIpc::Sorte::texte_json ? r.texte_json : r.valeur.dump();
}

json jeton(const std::string& acces, const std::optional<std::string>& renouvellement)
{
    json j{{"access_token", acces}, {"expires_in", 3600}, {"token_type", "Bearer"}};
    if (renouvellement)
        j["refresh_token"] = *renouvellement;
    return {{"statut", 200}, {"entetes", json::array({json::array({"Content-Type", "application/json"})})}, {"corps", j.dump()}};
}

json statut(int s, const json& corps = json::object())
{
    return {{"statut", s}, {"entetes", json::array({json::array({"Content-Type", "application/json"})})}, {"corps", corps.dump()}};
}

std::string parametre(const std::string& adresse, const std::string& cle)
{
    auto q = adresse.find('?');
    auto v = agenda::agenda_valeur_parametre(agenda::decoder_formulaire(adresse.substr(q + 1)), cle);
    return v.value_or("");
}

// One keyring daemon for the whole run: the secret-store client keeps its connection.
class TrousseauCommun : public ::testing::Environment {
public:
    void SetUp() override
    {
        env_.emplace();
        trousseau_.emplace();
    }
    void TearDown() override
    {
        trousseau_.reset();
        env_.reset();
    }

private:
    std::optional<test::EnvironnementIsole> env_;
    std::optional<test::TrousseauEssai> trousseau_;
};
[[maybe_unused]] auto* const trousseau_commun = ::testing::AddGlobalTestEnvironment(new TrousseauCommun);

struct Banc {
    test::AppliEssai essai{{[](cadre::Constructeur& c) { c.gerer<agenda::EtatAgenda>(); }, {}, {}, true}};
    test::AutoriteEssai ac;
    test::ServeurFaux serveur{ac.emettre({"faux.zizuze.test"})};
    std::string base;

    Banc()
    {
        test::executer({"secret-tool", "clear", "service", "zizuze-agenda", "account", "comptes"});
        essai.fenetre("main");
        essai.fenetre("mini-agenda");
        essai.env().definir("SSL_CERT_FILE", ac.certificat().string());
        base = "https://127.0.0.1:" + std::to_string(serveur.port());
        agenda::reglages_agenda_essai({"gid.apps.exemple", "GOCSPX-essai", "mid-essai", base, base, base, base, base, base});
    }

    std::string appeler(const std::string& commande, const json& corps, const std::string& fenetre = "main")
    {
        if (fenetre == "main")
            return reponse(essai.appeler(fenetre, commande, corps));
        // Straight to the dispatcher: the commands' own window check, past the access check.
        std::promise<cadre::ReponseIpc> promesse;
        auto futur = promesse.get_future();
        cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { promesse.set_value(r); }), {}};
        appel.requete.commande = commande;
        appel.requete.fenetre = fenetre;
        appel.requete.webview = fenetre;
        appel.requete.corps = corps;
        EXPECT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
        return reponse(futur.get());
    }

    // The default browser: waits for the opened address, then plays the user's part.
    std::thread navigateur(std::function<void(const std::string&)> jouer)
    {
        auto deja = essai.moteur().ouvertures().size();
        return std::thread([this, deja, jouer] {
            for (int i = 0; i < 200; ++i) {
                auto o = essai.moteur().ouvertures();
                if (o.size() > deja)
                    return jouer(o.back());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    test::ResultatCommande curl(const std::string& adresse)
    {
        return test::executer({"curl", "-sS", "--max-time", "10", "--cacert", ac.certificat().string(), "-o",
                               "/dev/null", "-w", "%{http_code}", adresse});
    }
};

} // namespace

TEST(AgendaCommandes, ConnexionGoogleLectureRenouvellementEtRefus)
{
    Banc b;
    const std::string liste = "/calendar/v3/users/me/calendarList";
    b.serveur.scenario({{"routes",
                         {{{"chemin", "/token"},
                           {"suite",
                            {jeton("a1", "r1"), jeton("a2", std::nullopt),
                             statut(400, {{"error", "invalid_client"}}), statut(400, {{"error", "invalid_grant"}})}}},
                          {{"chemin", liste + "/primary"}, {"action", statut(200, {{"id", "Lea@Exemple.com"}})}},
                          {{"chemin", liste},
                           {"suite", {statut(401), statut(200, {{"items", json::array()}}), statut(401), statut(401)}}},
                          {{"prefixe", "/o/oauth2/v2/auth"}, {"action", {{"statut", 200}, {"corps", "connexion"}}}}}}});

    EXPECT_EQ(b.appeler("agenda_etat", {{"utilisateur", "ab-12"}}),
              R"({"comptes":[],"google":true,"ics":true,"microsoft":true})");

    std::string autorisation, refus_etat, retour;
    auto nav = b.navigateur([&](const std::string& adresse) {
        autorisation = adresse;
        b.curl(adresse); // the provider's page
        auto redirection = parametre(adresse, "redirect_uri");
        auto etat = parametre(adresse, "state");
        // A stale state and the site icon are turned away; the right redirect follows.
        refus_etat = b.curl(redirection + "/?state=autre&code=x").sortie + " " + b.curl(redirection + "/favicon.ico").sortie;
        retour = b.curl(redirection + "/?state=" + coquille::encoder_url(etat) + "&code=c0de&scope=" +
                        coquille::encoder_url(agenda::PORTEE_GOOGLE))
                     .sortie;
    });
    auto vue = b.appeler("agenda_connecter", {{"utilisateur", "ab-12"}, {"fournisseur", "google"}});
    nav.join();
    EXPECT_EQ(vue, R"({"fournisseur":"google","id":"google:lea@exemple.com","libelle":"Lea@Exemple.com"})");
    EXPECT_EQ(refus_etat, "404 404");
    EXPECT_EQ(retour, "200");
    ASSERT_TRUE(autorisation.starts_with(b.base + "/o/oauth2/v2/auth?client_id=gid.apps.exemple&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
        << autorisation;
    EXPECT_EQ(parametre(autorisation, "code_challenge_method"), "S256");
    EXPECT_EQ(parametre(autorisation, "code_challenge").size(), 43u);
    EXPECT_EQ(parametre(autorisation, "state").size(), 32u);
    EXPECT_EQ(parametre(autorisation, "prompt"), "consent select_account");
    EXPECT_NE(autorisation.find("&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.calendarlist.readonly+https"),
              std::string::npos);

    // The vault item, as a keyring tool sees it.
    auto coffre = test::executer({"secret-tool", "lookup", "service", "zizuze-agenda", "account", "comptes"});
    ASSERT_EQ(coffre.code, 0) << coffre.erreurs;
    auto stocke = json::parse(coffre.sortie);
    ASSERT_EQ(stocke["comptes"].size(), 1u);
    EXPECT_EQ(stocke["comptes"][0]["renouvellement"], "r1");
    EXPECT_EQ(stocke["comptes"][0]["acces"], "a1");

    // 401, refresh, then 200: the new access token is kept, the refresh token too.
    json lire{{"utilisateur", "ab-12"}, {"compte", "google:lea@exemple.com"}, {"url", b.base + liste}};
    EXPECT_EQ(b.appeler("agenda_lire", lire), R"({"items":[]})");
    stocke = json::parse(test::executer({"secret-tool", "lookup", "service", "zizuze-agenda", "account", "comptes"}).sortie);
    EXPECT_EQ(stocke["comptes"][0]["acces"], "a2");
    EXPECT_EQ(stocke["comptes"][0]["renouvellement"], "r1");
    std::vector<std::string> bearer;
    for (const auto& l : b.serveur.journal())
        if (l["chemin"] == liste)
            bearer.push_back(l["entetes"].value("authorization", ""));
    EXPECT_EQ(bearer, (std::vector<std::string>{"Bearer a1", "Bearer a2"}));

    // A refused client keeps the account; only a refused grant removes it.
    EXPECT_EQ(b.appeler("agenda_lire", lire), "erreur : http_400");
    EXPECT_NE(b.appeler("agenda_etat", {{"utilisateur", "ab-12"}}).find("google:lea@exemple.com"), std::string::npos);
    EXPECT_EQ(b.appeler("agenda_lire", lire), "erreur : acces_expire");
    EXPECT_EQ(b.appeler("agenda_etat", {{"utilisateur", "ab-12"}}),
              R"({"comptes":[],"google":true,"ics":true,"microsoft":true})");
}

TEST(AgendaCommandes, AnnulationEtRefusDuFournisseur)
{
    Banc b;
    b.serveur.scenario({{"routes", {{{"prefixe", "/common/"}, {"action", {{"statut", 200}, {"corps", "x"}}}}}}});
    // The user declines at the provider: "annulee"; another error: "refusee".
    for (auto [erreur, attendu] : {std::pair{"access_denied", "erreur : annulee"}, {"server_error", "erreur : refusee"}}) {
        auto nav = b.navigateur([&, erreur](const std::string& adresse) {
            EXPECT_TRUE(parametre(adresse, "redirect_uri").starts_with("http://localhost:"));
            b.curl("http://127.0.0.1:" + parametre(adresse, "redirect_uri").substr(17) + "/?state=" +
                   coquille::encoder_url(parametre(adresse, "state")) + "&error=" + erreur);
        });
        EXPECT_EQ(b.appeler("agenda_connecter", {{"utilisateur", "ab-12"}, {"fournisseur", "microsoft"}}), attendu);
        nav.join();
    }
    // Accepted: the label comes from the id token (no address: "Outlook " and the object id).
    auto charge = coquille::base64url_sans_bourrage(R"({"oid":"AbCdEf0123456789","name":"Léa"})");
    json reponse = jeton("m1", "mr1");
    reponse["corps"] = json{{"access_token", "m1"}, {"refresh_token", "mr1"}, {"id_token", "e30." + charge + ".sig"}}.dump();
    b.serveur.scenario({{"routes",
                         {{{"chemin", "/common/oauth2/v2.0/token"}, {"action", reponse}},
                          {{"prefixe", "/common/"}, {"action", {{"statut", 200}, {"corps", "x"}}}}}}});
    auto accepte = b.navigateur([&](const std::string& adresse) {
        b.curl("http://127.0.0.1:" + parametre(adresse, "redirect_uri").substr(17) + "/?state=" +
               coquille::encoder_url(parametre(adresse, "state")) + "&code=c0de");
    });
    EXPECT_EQ(b.appeler("agenda_connecter", {{"utilisateur", "ab-12"}, {"fournisseur", "microsoft"}}),
              R"({"fournisseur":"microsoft","id":"microsoft:outlook abcdef01","libelle":"Outlook AbCdEf01"})");
    accepte.join();

    // agenda_annuler ends a waiting sign-in; with none waiting it answers null.
    auto nav = b.navigateur([&](const std::string&) { EXPECT_EQ(b.appeler("agenda_annuler", json::object()), "null"); });
    EXPECT_EQ(b.appeler("agenda_connecter", {{"utilisateur", "ab-12"}, {"fournisseur", "microsoft"}}), "erreur : annulee");
    nav.join();
    EXPECT_EQ(b.appeler("agenda_annuler", json::object()), "null");
}

TEST(AgendaCommandes, ControlesLiensIcsEtDeconnexion)
{
    Banc b;
    struct Cas {
        std::string commande;
        json corps;
        std::string fenetre;
        std::string attendu;
    } cas[] = {
        {"agenda_etat", {{"utilisateur", "ab-12"}}, "mini-agenda", "erreur : fenetre_interdite"},
        {"agenda_etat", {{"utilisateur", "ab_12"}}, "main", "erreur : utilisateur_invalide"},
        {"agenda_connecter", {{"utilisateur", "ab-12"}, {"fournisseur", "yahoo"}}, "main", "erreur : indisponible"},
        {"agenda_lire", {{"utilisateur", "ab-12"}, {"compte", std::string(401, 'a')}, {"url", "https://x"}}, "main",
         "erreur : compte_inconnu"},
        {"agenda_ics_ajouter", {{"utilisateur", "ab-12"}, {"url", "https://localhost/cal.ics"}}, "main",
         "erreur : lien_invalide"},
        {"agenda_ics_ajouter", {{"utilisateur", "ab-12"}, {"url", b.base + "/cal.ics"}}, "main", "erreur : lien_invalide"},
        {"agenda_ics_ajouter", {{"utilisateur", "ab-12"}, {"url", "http://cal.exemple.com/cal.ics"}}, "main",
         "erreur : lien_invalide"},
        {"agenda_ics_lire", {{"utilisateur", "ab-12"}, {"compte", "ics:0000000000000000"}}, "main",
         "erreur : compte_inconnu"},
        {"agenda_deconnecter", {{"utilisateur", "ab-12"}, {"compte", "google:personne"}}, "main", "null"},
        {"agenda_annuler", json::object(), "mini-agenda", "erreur : fenetre_interdite"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(b.appeler(c.commande, c.corps, c.fenetre), c.attendu) << c.commande << " " << c.corps.dump();
    // The sign-out wrote the (empty) vault.
    EXPECT_EQ(test::executer({"secret-tool", "lookup", "service", "zizuze-agenda", "account", "comptes"}).sortie,
              R"({"comptes":[]})");
}

TEST(CleE2e, LireStockerRemplacer)
{
    Banc b;
    const std::string compte = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    test::executer({"secret-tool", "clear", "service", "zizuze-e2e", "account", compte});
    EXPECT_EQ(b.appeler("cle_e2e_coffre", {{"compte", compte}}), "null");
    EXPECT_EQ(b.appeler("cle_e2e_coffre", {{"compte", compte}, {"valeur", "clé-1"}}), "null");
    EXPECT_EQ(b.appeler("cle_e2e_coffre", {{"compte", compte}, {"valeur", nullptr}}), "\"clé-1\"");
    EXPECT_EQ(b.appeler("cle_e2e_coffre", {{"compte", compte}, {"valeur", std::string(65536, 'k')}}), "null");
    EXPECT_EQ(b.appeler("cle_e2e_coffre", {{"compte", compte}}), "\"" + std::string(65536, 'k') + "\"");
    EXPECT_EQ(test::executer({"secret-tool", "lookup", "service", "zizuze-e2e", "account", compte}).sortie,
              std::string(65536, 'k'));
    struct Cas {
        json corps;
        std::string fenetre;
        std::string attendu;
    } cas[] = {
        {{{"compte", std::string(65, 'a')}}, "main", "erreur : compte invalide"},
        {{{"compte", "abcg"}}, "main", "erreur : compte invalide"},
        {{{"compte", "ab_c"}}, "main", "erreur : compte invalide"},
        {{{"compte", ""}}, "main", "erreur : compte invalide"},
        {{{"compte", "ab"}, {"valeur", ""}}, "main", "erreur : copie de la clé : taille invalide"},
        {{{"compte", "ab"}, {"valeur", std::string(65537, 'k')}}, "main", "erreur : copie de la clé : taille invalide"},
        {{{"compte", compte}}, "mini-agenda", "erreur : réservé à la fenêtre principale"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(b.appeler("cle_e2e_coffre", c.corps, c.fenetre), c.attendu) << c.corps.dump().substr(0, 80);
    // Stored bytes that are not UTF-8.
    test::executer({"secret-tool", "store", "--label=x", "service", "zizuze-e2e", "account", "abc"}, std::string("\xff\xfe", 2));
    EXPECT_EQ(b.appeler("cle_e2e_coffre", {{"compte", "abc"}}), "erreur : copie de la clé abîmée");
}

TEST(AgendaCoffre, LimiteParUtilisateurEtCoffreIllisible)
{
    Banc b;
    agenda::EtatAgenda etat;
    auto compte = [](const std::string& u, int i) {
        return agenda::Compte{u, "ics:" + std::to_string(i), "ics", "h", "", std::nullopt, 0, "https://h/" + std::to_string(i)};
    };
    // An entry without owner, written by an older program: never listed, gone at the next change.
    ASSERT_EQ(test::executer({"secret-tool", "store", "--label=x", "service", "zizuze-agenda", "account", "comptes"},
                             R"({"comptes":[{"id":"x","fournisseur":"ics","libelle":"l"}]})").code, 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(agenda::ajouter_compte(etat, compte("aa", i)));
    EXPECT_EQ(agenda::ajouter_compte(etat, compte("aa", 20)).error(), "trop_de_comptes");
    ASSERT_TRUE(agenda::ajouter_compte(etat, compte("bb", 0))); // each user has a limit of his own
    ASSERT_TRUE(agenda::ajouter_compte(etat, compte("aa", 3)));  // signed in again: moved last
    auto comptes = agenda::agenda_lire_coffre().value();
    ASSERT_EQ(comptes.size(), 21u);
    EXPECT_EQ(comptes.back().id, "ics:3");
    EXPECT_EQ(comptes[19].utilisateur, "bb");
    auto vue = json::parse(b.appeler("agenda_etat", {{"utilisateur", "aa"}}));
    EXPECT_EQ(vue["comptes"].size(), 20u);
    EXPECT_EQ(vue["comptes"][19], (json{{"fournisseur", "ics"}, {"id", "ics:3"}, {"libelle", "h"}}));

    // An item that is not a vault: listed as empty, every change refused, nothing overwritten.
    ASSERT_EQ(test::executer({"secret-tool", "store", "--label=x", "service", "zizuze-agenda", "account", "comptes"},
                             "pas du json").code, 0);
    EXPECT_EQ(b.appeler("agenda_etat", {{"utilisateur", "aa"}}), R"({"comptes":[],"google":true,"ics":true,"microsoft":true})");
    EXPECT_EQ(b.appeler("agenda_deconnecter", {{"utilisateur", "aa"}, {"compte", "ics:3"}}), "erreur : coffre_illisible");
    EXPECT_EQ(test::executer({"secret-tool", "lookup", "service", "zizuze-agenda", "account", "comptes"}).sortie,
              "pas du json");
}

TEST(AgendaCommandes, DeconnexionEtRevocation)
{
    Banc b;
    b.serveur.scenario({{"routes", {{{"chemin", "/revoke"}, {"action", {{"statut", 200}, {"corps", ""}}}}}}});
    agenda::EtatAgenda etat;
    ASSERT_TRUE(agenda::ajouter_compte(etat, {"ab", "google:a", "google", "a", "acces", "renouv", 9, std::nullopt}));
    ASSERT_TRUE(agenda::ajouter_compte(etat, {"ab", "microsoft:m", "microsoft", "m", "acces", "renouv", 9, std::nullopt}));
    EXPECT_EQ(b.appeler("agenda_deconnecter", {{"utilisateur", "ab"}, {"compte", "microsoft:m"}}), "null");
    EXPECT_TRUE(b.serveur.journal().empty()); // Microsoft accounts are only removed
    EXPECT_EQ(b.appeler("agenda_deconnecter", {{"utilisateur", "ab"}, {"compte", "google:a"}}), "null");
    auto journal = b.serveur.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["chemin"], "/revoke");
    EXPECT_EQ(journal[0]["entetes"]["content-length"], "12"); // "token=renouv"
    EXPECT_EQ(b.appeler("agenda_etat", {{"utilisateur", "ab"}}), R"({"comptes":[],"google":true,"ics":true,"microsoft":true})");
    // An unreachable revocation endpoint still answers null, the account gone.
    ASSERT_TRUE(agenda::ajouter_compte(etat, {"ab", "google:b", "google", "b", "acces", std::nullopt, 9, std::nullopt}));
    auto r = agenda::reglages_agenda();
    r.google_revocation = "https://127.0.0.1:1";
    agenda::reglages_agenda_essai(r);
    EXPECT_EQ(b.appeler("agenda_deconnecter", {{"utilisateur", "ab"}, {"compte", "google:b"}}), "null");
    EXPECT_EQ(agenda::agenda_lire_coffre().value().size(), 0u);
}

// A provider whose sign-in settings the build lacks is neither offered nor started: its
// sign-in page would only show the user an error.
TEST(AgendaCommandes, FournisseurProposeSeulementAvecSesReglages)
{
    Banc b;
    struct Cas {
        const char* google_id;
        const char* google_secret;
        const char* microsoft_id;
        bool google;
        bool microsoft;
    };
    const Cas cas[] = {
        {"gid", "secret", "mid", true, true},
        {"gid", "", "mid", false, true},
        {"", "secret", "mid", false, true},
        {"gid", "secret", "", true, false},
        {" ", " ", "  ", false, false},
        {"", "", "", false, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::Message() << c.google_id << "|" << c.google_secret << "|" << c.microsoft_id);
        auto r = agenda::reglages_agenda();
        r.google_client_id = c.google_id;
        r.google_client_secret = c.google_secret;
        r.microsoft_client_id = c.microsoft_id;
        agenda::reglages_agenda_essai(r);
        auto etat = json::parse(b.appeler("agenda_etat", {{"utilisateur", "ab-12"}}));
        EXPECT_EQ(etat["google"], c.google);
        EXPECT_EQ(etat["microsoft"], c.microsoft);
        const auto ouvertes = b.essai.moteur().ouvertures().size();
        for (const auto& [fournisseur, propose] : {std::pair{"google", c.google}, std::pair{"microsoft", c.microsoft}})
            if (!propose) {
                EXPECT_EQ(b.appeler("agenda_connecter", {{"utilisateur", "ab-12"}, {"fournisseur", fournisseur}}),
                          "erreur : indisponible")
                    << fournisseur;
            }
        EXPECT_EQ(b.essai.moteur().ouvertures().size(), ouvertes) << "no sign-in page opened";
    }
}
