/*
 * Creates the pseudo-terminal pair step by step. Any step that fails reports the failing call with
 * errno's text and closes whatever was already open, so a failed Open leaves the pair closed and
 * IsOpen false.
 */
#include "tools/sim/pty_pair.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vsim {
namespace {

// Returns false so callers can return its result directly. With a null error only false comes
// back.
bool Fail(std::string* error, const char* what)
{
    if (error) {
        *error = std::string(what) + ": " + std::strerror(errno);
    }
    return false;
}

}  // namespace

bool PtyPair::Open(std::string* error)
{
    // Reopening first releases the descriptors of an earlier pair.
    Close();
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        return Fail(error, "posix_openpt");
    }
    char name[128];
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
        // The message is built before Close runs, so it reports errno from the failed call.
        const bool result = Fail(error, "preparing the pseudo-terminal");
        Close();
        return result;
    }
    m_slavePath = name;
    m_heldSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_heldSlave < 0) {
        const bool result = Fail(error, "opening the slave side");
        Close();
        return result;
    }
    // Without raw mode the line discipline would echo the unit's replies back to it and hold
    // requests until a line end, which breaks the raw blocks and frames.
    termios tio{};
    if (tcgetattr(m_heldSlave, &tio) != 0) {
        const bool result = Fail(error, "tcgetattr");
        Close();
        return result;
    }
    cfmakeraw(&tio);
    // CLOCAL ignores modem control lines; CREAD enables receiving.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(m_heldSlave, TCSANOW, &tio) != 0) {
        const bool result = Fail(error, "tcsetattr");
        Close();
        return result;
    }
    // On the non-blocking master, reads and writes return at once instead of waiting for the PC.
    const int flags = fcntl(m_master, F_GETFL);
    if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        const bool result = Fail(error, "fcntl");
        Close();
        return result;
    }
    return true;
}

void PtyPair::Close()
{
    // Each descriptor is reset to -1, so Close may run again, as the destructor does after an
    // explicit Close.
    if (m_heldSlave >= 0) {
        ::close(m_heldSlave);
        m_heldSlave = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

}  // namespace vsim
