// Lines gathered from other threads (pages' messages, the program's log), read by the test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace zizuze::test {

class Journal {
public:
    void ajouter(const std::string& ligne)
    {
        std::lock_guard g(m_);
        lignes_.push_back(ligne);
    }
    bool contient(const std::string& ligne) const { return compter(ligne) > 0; }
    bool commence(const std::string& debut) const { return compter_debut(debut) > 0; }
    std::size_t compter(const std::string& ligne) const
    {
        std::lock_guard g(m_);
        return static_cast<std::size_t>(std::count(lignes_.begin(), lignes_.end(), ligne));
    }
    std::size_t compter_debut(const std::string& debut) const
    {
        std::lock_guard g(m_);
        return static_cast<std::size_t>(
            std::count_if(lignes_.begin(), lignes_.end(), [&](const std::string& l) { return l.starts_with(debut); }));
    }
    std::vector<std::string> copie() const
    {
        std::lock_guard g(m_);
        return lignes_;
    }
    // Every line, each followed by a line feed (for failure messages).
    std::string tout() const
    {
        std::string r;
        for (const auto& l : copie())
            r += l + "\n";
        return r;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lignes_;
};

} // namespace zizuze::test
