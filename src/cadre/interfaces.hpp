// What a lower module needs from the modules above it comes as one interface, handed over at
// start-up by its install function (as a page client is handed to a browser engine). Beside
// each interface its members are marked required or optional; an optional one has its default
// written there. A module expects its interface from the moment it is linked into the program
// (a static InterfaceAttendue in the file that keeps the interface); before its first window
// the program checks that every expected interface was handed over with all its required
// members, and ends start-up otherwise, in every build.
//
// One lifetime rule for the tables that keep these interfaces: they live for the whole process
// and are never destroyed (server and worker threads may still read them while it ends).
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::cadre {

// One required member of an interface, and whether it was given.
struct MembreRequis {
    const char* nom;
    bool donne;
};

// Made at static initialisation in the file that keeps the interface `nom`
// ("fenetre_principale::Crochets"): the program cannot start without it.
class InterfaceAttendue {
public:
    explicit InterfaceAttendue(const char* nom);
};

// Called by the install function each time it stores the interface: the required members as
// given now (the last call tells).
void interface_remise(std::string_view nom, std::initializer_list<MembreRequis> requis);
void interface_remise(std::string_view nom, const std::vector<MembreRequis>& requis);

// Each expected interface not handed over ("nom : jamais remise") or handed over without some
// required members ("nom : membre, membre manquants"), in the order of their names.
std::vector<std::string> interfaces_incompletes();

// The start-up check: nothing, or the French message that lists what is missing.
std::expected<void, std::string> verifier_interfaces();

} // namespace zizuze::cadre
