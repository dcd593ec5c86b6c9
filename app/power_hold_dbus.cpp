/*
 * Holds logind's sleep and shutdown inhibitor. Acquire sends Inhibit without waiting and returns;
 * the reply goes to a lambda that hands the descriptor to TakeAnswer, which keeps it only while
 * the hold is still wanted and the reply is for the latest Acquire. Release drops the wish and the
 * descriptor. Warn writes at most one line per object.
 */
#include "app/power_hold_dbus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cstdio>

#include "app/system_power_hold.h"

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr const char* kMethod = "Inhibit";
constexpr const char* kWhat = "sleep:shutdown";
constexpr const char* kWho = "VekUtility";
// Delays the system until the lock is closed, rather than only for a moment ("delay").
constexpr const char* kMode = "block";
// logind answers at once; a bus that keeps the call longer is taken to have no logind.
constexpr int kInhibitTimeoutMs = 5000;

}  // namespace

LogindPowerHold::LogindPowerHold(const QDBusConnection& bus) : m_bus(bus) {}

LogindPowerHold::~LogindPowerHold() = default;

bool LogindPowerHold::Acquire(const std::string& reason)
{
    if (!m_bus.isConnected()) {
        Warn(QStringLiteral("no system bus"));
        return false;
    }
    m_bWanted = true;
    // Numbers this call: after Acquire (1) and Acquire (2), a late reply to 1 finds m_request at 2
    // and is dropped.
    const unsigned request = ++m_request;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, kMethod);
    call << QString::fromLatin1(kWhat) << QString::fromLatin1(kWho) << QString::fromStdString(reason)
         << QString::fromLatin1(kMode);
    // The watcher and the connection belong to m_pending, so destroying the hold destroys them,
    // and the lambda, which uses this, cannot run afterwards.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kInhibitTimeoutMs), &m_pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_pending,
                     [this, request](QDBusPendingCallWatcher* answered) {
                         // The watcher is still emitting finished, so it is deleted later, not
                         // here.
                         answered->deleteLater();
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answered;
                         // A logind error or the timeout only warns; Acquire has already returned
                         // true.
                         if (reply.isError()) {
                             Warn(reply.error().message());
                             return;
                         }
                         TakeAnswer(request, reply.value());
                     });
    // True means the call was sent, not that the lock is held; Locked tells that.
    return true;
}

void LogindPowerHold::TakeAnswer(unsigned request, const QDBusUnixFileDescriptor& lock)
{
    // Otherwise the descriptor is not kept and closes once the reply's copies are gone.
    if (m_bWanted && request == m_request) {
        m_lock = lock;
    }
}

void LogindPowerHold::Release()
{
    m_bWanted = false;
    // The last copy of the descriptor closes it, which ends the inhibitor.
    m_lock = QDBusUnixFileDescriptor();
}

void LogindPowerHold::Warn(const QString& why)
{
    if (m_bWarned) {
        return;
    }
    m_bWarned = true;
    std::fprintf(stderr, "VekUtility: cannot keep the computer from sleeping during device work (%s)\n",
                 why.toLocal8Bit().constData());
}

std::unique_ptr<SystemPowerHold> MakeSystemPowerHold()
{
    return std::make_unique<LogindPowerHold>(QDBusConnection::systemBus());
}
