// Zip members deflated ahead on a few threads: each member is an independent deflate
// stream, so whole small files are compressed in memory while earlier ones are written.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace zizuze::archives {

// A file read whole and deflated (raw stream), with the CRC and size of what was read.
struct MembreCompresse {
    std::vector<std::uint8_t> flux;
    std::uint32_t crc = 0;
    std::uint64_t taille = 0;
    bool trop_grand = false;  // grew past the maximum while read: nothing kept
};

// Reads `chemin` (pause, cancel and progress counted as creation does) and deflates it;
// a file longer than `maximum` is left to the streaming writer.
ResultatEs<MembreCompresse> compresser_membre(const std::filesystem::path& chemin, int niveau,
                                              std::uint64_t maximum, ControleTache& controle);

// The number of threads worth using: the processors this process may run on, at most 8.
unsigned fils_disponibles();

// A small pool of threads running tasks in the order given; joined on destruction. A thread
// that cannot start fails the construction (std::system_error) with none left running.
class PoolTaches {
public:
    explicit PoolTaches(unsigned fils);
    ~PoolTaches();
    PoolTaches(const PoolTaches&) = delete;
    PoolTaches& operator=(const PoolTaches&) = delete;
    void soumettre(std::function<void()> tache);

private:
    void boucle();
    std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> file_;
    bool fin_ = false;
    std::vector<std::thread> fils_;
};

} // namespace zizuze::archives
