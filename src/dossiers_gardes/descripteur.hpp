// A file descriptor that closes itself.
#pragma once

#include <unistd.h>

#include <utility>

namespace zizuze::dossiers_gardes {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}
    Fd& operator=(Fd&& autre) noexcept
    {
        if (this != &autre) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(autre.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int relacher() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace zizuze::dossiers_gardes
