#pragma once
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <string>

#include "run/power_hold.h"

// logind's inhibitor lock: org.freedesktop.login1.Manager.Inhibit("sleep:shutdown", "VekUtility",
// reason, "block") answers with a file descriptor; while the program keeps it open, the system
// neither sleeps nor shuts down (a user may still override it). The call does not block the
// window: the answer is taken when it comes, and dropped at once if the work has ended by then.
// Without a system bus or logind the work goes on without it, and one line on stderr says so.
class LogindPowerHold final : public SystemPowerHold {
public:
    // The bus logind is on: the system bus, a private one in tests.
    explicit LogindPowerHold(const QDBusConnection& bus);
    ~LogindPowerHold() override;
    LogindPowerHold(const LogindPowerHold&) = delete;
    LogindPowerHold& operator=(const LogindPowerHold&) = delete;

    bool Acquire(const std::string& reason) override;
    void Release() override;

    // logind's answer has come and its lock is held.
    bool Locked() const { return m_lock.isValid(); }

private:
    void TakeAnswer(unsigned request, const QDBusUnixFileDescriptor& lock);
    void Warn(const QString& why);

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    // Each Acquire's number; an answer that is not for the latest one, or comes after Release, is
    // dropped, which closes its descriptor.
    unsigned m_request = 0;
    bool m_bWanted = false;
    bool m_bWarned = false;
    // Owns the watchers of answers still on their way: they go with the hold.
    QObject m_pending;
};
