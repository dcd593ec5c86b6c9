/*
 * Carries the port-number command from a sender to the window over a local socket. The sender
 * writes its text ending in a zero byte; the window's server collects bytes until that zero byte,
 * passes the whole buffer to its handler and answers one byte, '1' for taken or '0' followed by
 * the refusal text, then closes the connection. Each connection is answered at most once, whether
 * by the handler, the size limit or the read timeout.
 */
#include "app/port_command_channel.h"

#include <QLocalSocket>
#include <QTimer>

#include <memory>
#include <string>

#include "text/filled_text.h"

namespace {

constexpr char kAccepted = '1';
constexpr char kRefused = '0';
// A sender that has not finished its message within this time is dropped.
constexpr int kReadTimeoutMs = 5000;
constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 2000;
// The window answers before it starts the run, so the answer comes quickly.
constexpr int kAnswerTimeoutMs = 10000;
constexpr int kProbeTimeoutMs = 500;

bool AnotherServerAnswers(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool answers = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return answers;
}

}  // namespace

PortCommandServer::PortCommandServer(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    // Only the same user may connect to the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &PortCommandServer::Accept);
}

bool PortCommandServer::Listen(const QString& name)
{
    if (m_server.listen(name)) {
        return true;
    }
    // A name another window still serves is left alone; one that nobody answers is a leftover
    // socket and is removed before listening again.
    if (AnotherServerAnswers(name)) {
        return false;
    }
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void PortCommandServer::Accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        // Shared by the timeout, the reader and the answer, so whichever replies first makes the
        // others do nothing.
        auto answered = std::make_shared<bool>(false);
        auto answer = [socket, answered](const PortCommandAnswer& reply) {
            if (*answered) {
                return;
            }
            *answered = true;
            QByteArray bytes(1, reply.taken ? kAccepted : kRefused);
            if (!reply.taken) {
                bytes.append(QByteArray::fromStdString(reply.refusal));
            }
            socket->write(bytes);
            socket->flush();
            socket->disconnectFromServer();
        };
        // The timer is tied to the socket, so it never fires for a connection already deleted.
        QTimer::singleShot(kReadTimeoutMs, socket, [answer] {
            answer({false, Text(port_command_refusal::kMalformed)});
        });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, answered, answer] {
            if (*answered) {
                // Bytes arriving after the answer are read and dropped.
                socket->readAll();
                return;
            }
            received->append(socket->readAll());
            const qsizetype end = received->indexOf('\0');
            if (end < 0) {
                // With no zero byte yet, a buffer at or above kMaxPortCommandBytes is refused
                // rather than grown further.
                if (static_cast<std::size_t>(received->size()) >= kMaxPortCommandBytes) {
                    answer({false, Text(port_command_refusal::kMalformed)});  // no zero byte within the limit
                }
                return;
            }
            // The message is complete; the handler refuses it when anything follows its zero byte.
            answer(m_handler(*received));
        });
    }
}

bool SendPortCommand(const QString& serverName, const QByteArray& text, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return fail(QString::fromStdString(
            Filled(TextId::PortCommandNoWindowOfUser, socket.errorString().toStdString().c_str())));
    }
    QByteArray message = text;
    message.append('\0');
    socket.write(message);
    if (!socket.waitForBytesWritten(kWriteTimeoutMs)) {
        return fail(
            QString::fromStdString(Filled(TextId::PortCommandNotSent, socket.errorString().toStdString().c_str())));
    }
    // Each wait may last kAnswerTimeoutMs; a single silent wait fails the send.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs)) {
            return fail(QString::fromUtf8(Text(TextId::PortCommandNoAnswer)));
        }
    }
    char answer = 0;
    socket.read(&answer, 1);
    if (answer == kAccepted) {
        socket.disconnectFromServer();
        return true;
    }
    // The reason follows until the window closes the connection.
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(kAnswerTimeoutMs)) {
    }
    // Any first byte other than '1' counts as refused; an empty reason gets the catalogue's
    // unknown-reason text.
    const QString reason = QString::fromUtf8(socket.readAll());
    socket.disconnectFromServer();
    return fail(QString::fromStdString(Filled(
        TextId::PortCommandRefused,
        (reason.isEmpty() ? std::string(Text(TextId::PortCommandRefusedUnknown)) : reason.toStdString()).c_str())));
}
