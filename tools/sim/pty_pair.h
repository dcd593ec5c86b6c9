#pragma once
#include <string>

namespace vsim {

// A pseudo-terminal standing in for the unit's USB serial port. The PC side opens the slave path;
// the unit reads and writes the master. One slave descriptor stays open here for the pair's whole
// life, so the master never sees a hang-up when the PC side closes the port and opens it again.
class PtyPair {
public:
    PtyPair() = default;
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair() { Close(); }

    // Raw line (no echo, no line editing, no character translation) and a non-blocking master.
    bool Open(std::string* error);
    void Close();

    bool IsOpen() const { return m_master >= 0; }
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_heldSlave = -1;
    std::string m_slavePath;
};

}  // namespace vsim
