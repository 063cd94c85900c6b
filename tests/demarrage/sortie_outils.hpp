// What the program-ending tests look at: a process's descendants in /proc, whether they
// ended, the part files left in a folder and the JSON files that no longer parse.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/environnement.hpp"

namespace zizuze::test {

// The live processes of the machine with their parents, as /proc showed them when it was made.
class ArbreProcessus {
public:
    ArbreProcessus();
    // Every process below `pid` (children, their children...).
    std::vector<int> descendants(int pid) const;

private:
    std::vector<std::pair<int, int>> tous_; // pid, parent
};

// Every live process below `pid` (children, their children...).
std::vector<int> descendants(int pid);
std::string ligne_de_commande(int pid);
// Gone, or a zombie waiting for its reaper.
bool fini(int pid);
bool tous_finis(const std::set<int>& pids);
// "pid command" a line for the processes still running.
std::string decrire(const std::set<int>& pids);
// Collects those that became this process's children (it is their reaper).
void recolter(const std::set<int>& pids);
// The "*.part*" files under the folder.
std::vector<std::filesystem::path> partiels(const std::filesystem::path& dossier);
// The headless program's environment with nothing scripted and no site set.
void preparer_sans_tete(EnvironnementIsole& env);
// The ".json" files under the folder that do not parse.
std::vector<std::string> json_abimes(const std::filesystem::path& dossier);

} // namespace zizuze::test
