// X errors on the capture's own connections are counted instead of ending the process
// (Xlib's default handler exits; a monitor that shrinks mid-grab is enough to raise one).
// Errors on every other connection go to the handler that was there before.
#pragma once

#include <cstdint>

typedef struct _XDisplay Display;

namespace zizuze::capture_native {

class ConnexionProtegee {
public:
    explicit ConnexionProtegee(Display* d);
    ~ConnexionProtegee();
    ConnexionProtegee(const ConnexionProtegee&) = delete;
    ConnexionProtegee& operator=(const ConnexionProtegee&) = delete;

    // Errors seen on the connection so far.
    std::uint64_t erreurs() const;

private:
    Display* d_;
};

} // namespace zizuze::capture_native
