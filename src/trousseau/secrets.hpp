// The secret store: generic secrets named by a service and an account, kept by the session's
// Secret Service (libsecret). A missing, unreachable or locked store is "unavailable": calls
// then fail with a text and never prompt the user.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace zizuze::trousseau {

// The secret's bytes as stored; none when no item has that service and account.
std::expected<std::optional<std::string>, std::string> secret_lire(const std::string& service, const std::string& compte);

// Creates or replaces the item (label shown by keyring tools); the other items with the same
// service and account, whoever stored them, go once the new one is stored. A failed store
// leaves every item as it was.
std::expected<void, std::string> secret_ecrire(const std::string& service, const std::string& compte,
                                               const std::string& valeur, const std::string& libelle);

// Removes the item; removing a missing item is no failure.
std::expected<void, std::string> secret_effacer(const std::string& service, const std::string& compte);

} // namespace zizuze::trousseau
