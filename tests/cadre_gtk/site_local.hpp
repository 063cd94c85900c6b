// A small plain-HTTP site on 127.0.0.1 for the window tests: fixed pages by path (with its
// query, else by the path alone), and the bodies the pages POST back, handed to a callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zizuze::test {

class SiteLocal {
public:
    using Reception = std::function<void(const std::string& chemin, const std::string& corps)>;
    // On a free port, or on the given one.
    SiteLocal(std::map<std::string, std::string> pages, Reception reception, std::uint16_t port = 0);
    ~SiteLocal();

    std::uint16_t port() const { return port_; }
    std::string origine() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void servir(int client);
    std::map<std::string, std::string> pages_;
    Reception reception_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> arret_{false};
    std::thread fil_;
    std::mutex clients_m_;
    std::set<int> clients_;
    std::vector<std::thread> clients_fils_;
};

} // namespace zizuze::test
