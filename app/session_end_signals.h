#pragma once
#include <QObject>

class QSocketNotifier;

// The signals that end the program's terminal or desktop session, delivered on the window's
// thread as Received(): SIGTERM (the session manager, a shutdown, `kill`), SIGINT (Ctrl-C in the
// terminal that started it) and SIGHUP (that terminal closed). The first one is reported once; a
// second SIGTERM or SIGINT ends the program at once, as a second Ctrl-C does in the command line (a
// hang-up comes twice by itself, from the shell and from the kernel, and is not counted twice).
// SIGPIPE and SIGXFSZ are ignored: a write to a reader that went away, or beyond a file size limit,
// fails as a write instead of ending the program in the middle of a transfer.
//
// One object at a time; it takes the signals while it lives and gives them back as they were. The
// platform's calls live in session_end_signals_posix.cpp.
class SessionEndSignals : public QObject {
    Q_OBJECT
public:
    explicit SessionEndSignals(QObject* parent = nullptr);
    ~SessionEndSignals() override;
    SessionEndSignals(const SessionEndSignals&) = delete;
    SessionEndSignals& operator=(const SessionEndSignals&) = delete;

    // Whether the signals are taken (false when the self-pipe could not be made).
    bool Watching() const { return m_notifier != nullptr; }

signals:
    void Received();

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};
