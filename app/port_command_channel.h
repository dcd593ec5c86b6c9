#pragma once
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

#include "shell/port_command.h"

// The local socket over which another program asks the running window for an update: it sends
// the port-number command's bytes ("path,port" and a zero byte) and reads the answer: '1' when
// the window started the update; '0' and the reason in UTF-8 up to the end of the connection when
// it refused. The socket lies in a folder that is the user's alone (CommandChannelName), so each
// user's window has its own and no one else can take it.

class PortCommandServer : public QObject {
    Q_OBJECT
public:
    // Gets the message, zero byte included, and says whether it was taken and why not. It must
    // not wait for the user (the sender waits for the answer): work that may show a box is
    // started later.
    using Handler = std::function<PortCommandAnswer(const QByteArray& message)>;

    explicit PortCommandServer(Handler handler, QObject* parent = nullptr);

    // False when the name is taken by a window that still answers, or the socket cannot be made.
    // A socket left behind by a window that is gone is replaced.
    bool Listen(const QString& name);
    QString ServerName() const { return m_server.serverName(); }

private:
    void Accept();

    Handler m_handler;
    QLocalServer m_server;
};

// The sender (`VekUtility --send "path,port"`): connects to the window of this user, sends the
// command and waits for its answer. True when the window started the update; otherwise `error`
// says why not, with the window's reason when it refused.
bool SendPortCommand(const QString& serverName, const QByteArray& text, QString* error);
