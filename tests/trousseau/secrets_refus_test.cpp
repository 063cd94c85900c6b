// The store against a Secret Service stand-in (python3-dbusmock, tests/trousseau/faux_secrets.py)
// whose writes can be refused: a refused write leaves every item that was there, an accepted
// one leaves exactly the new item.
#include "support/environnement.hpp"
#include "trousseau/secrets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <libsecret/secret.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

using namespace zizuze;
using namespace std::chrono_literals;

namespace {

bool nom_present()
{
    auto r = test::executer({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    return r.code == 0 && r.sortie.find("boolean true") != std::string::npos;
}

// The stand-in on the test's session bus, with two items under one service and account: the
// one this program wrote, and one a keyring tool wrote under its own schema name.
class FauxSecrets {
public:
    explicit FauxSecrets(const std::filesystem::path& journal)
    {
        const nlohmann::json parametres = {
            {"elements",
             {{{"attributs", {{"service", "zizuze-agenda"}, {"account", "comptes"}, {"xdg:schema", "com.brenza.desktop.Secret"}}},
               {"libelle", "coffre"},
               {"secret", "coffre d'avant"}},
              {{"attributs", {{"service", "zizuze-agenda"}, {"account", "comptes"}, {"xdg:schema", "org.exemple.Outil"}}},
               {"libelle", "outil"},
               {"secret", "copie d'un outil"}}}},
            {"refuser", true}};
        const std::string script = (test::dossier_sources() / "tests/trousseau/faux_secrets.py").string();
        const std::string p = parametres.dump();
        const std::string j = journal.string();
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/bin/python3", "python3", "-m", "dbusmock", "--template", script.c_str(), "-p", p.c_str(),
                  "-l", j.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             (!nom_present()) && std::chrono::steady_clock::now() < limite_attente;)
            std::this_thread::sleep_for(50ms);
    }
    ~FauxSecrets()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    void refuser(bool oui) const
    {
        test::executer({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                        "org.zizuze.Essai.Refuser", oui ? "boolean:true" : "boolean:false"});
    }

private:
    pid_t pid_ = -1;
};

// The secrets of every item with that service and account, whatever wrote them.
std::vector<std::string> secrets_stockes(const std::string& service, const std::string& compte)
{
    std::vector<std::string> r;
    GError* erreur = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &erreur);
    if (!s) {
        g_clear_error(&erreur);
        return r;
    }
    GHashTable* attributs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributs, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributs, const_cast<char*>("account"), const_cast<char*>(compte.c_str()));
    GList* elements = secret_service_search_sync(s, nullptr, attributs, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                                 nullptr, &erreur);
    g_clear_error(&erreur);
    for (GList* e = elements; e; e = e->next)
        if (SecretValue* v = secret_item_get_secret(SECRET_ITEM(e->data))) {
            gsize n = 0;
            const gchar* octets = secret_value_get(v, &n);
            r.emplace_back(octets, n);
            secret_value_unref(v);
        }
    std::sort(r.begin(), r.end());
    g_list_free_full(elements, g_object_unref);
    g_hash_table_unref(attributs);
    g_object_unref(s);
    return r;
}

} // namespace

TEST(TrousseauRefus, EcritureRefuseeGardeLeCoffre)
{
    test::EnvironnementIsole env;
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "pas de bus de session";
    FauxSecrets faux(env.temporaire() / "faux-secrets.log");
    ASSERT_TRUE(nom_present()) << test::lire_fichier(env.temporaire() / "faux-secrets.log");
    const std::vector<std::string> avant{"coffre d'avant", "copie d'un outil"};
    ASSERT_EQ(secrets_stockes("zizuze-agenda", "comptes"), avant);

    auto e = trousseau::secret_ecrire("zizuze-agenda", "comptes", "coffre nouveau", "Zizuze agenda");
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().starts_with("Trousseau : ")) << e.error();
    EXPECT_EQ(secrets_stockes("zizuze-agenda", "comptes"), avant) << "a refused store lost the vault";
    auto lu = trousseau::secret_lire("zizuze-agenda", "comptes");
    ASSERT_TRUE(lu) << lu.error();
    ASSERT_TRUE(*lu);
    EXPECT_NE(std::find(avant.begin(), avant.end(), **lu), avant.end());

    // Accepted: the item is replaced in place and the keyring tool's copy goes.
    faux.refuser(false);
    ASSERT_TRUE(trousseau::secret_ecrire("zizuze-agenda", "comptes", "coffre nouveau", "Zizuze agenda"));
    EXPECT_EQ(secrets_stockes("zizuze-agenda", "comptes"), std::vector<std::string>{"coffre nouveau"});
    EXPECT_EQ(trousseau::secret_lire("zizuze-agenda", "comptes").value(), "coffre nouveau");
}
