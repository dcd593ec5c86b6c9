// logind's inhibitor lock as the Qt program takes it, against a private bus (a dbus-daemon of the
// test's own) with a stand-in for logind's Manager that hands out the read end of a pipe's
// partner: the lock is held while the write end is open somewhere.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/power_hold_dbus.h"
#include "text/catalogue.h"

namespace {

// Bounds on waits, so a broken bus fails the test instead of hanging it.
constexpr int kBusStartMs = 10000;
constexpr int kAnswerMs = 10000;

class FakeLogind : public QDBusVirtualObject {
public:
    ~FakeLogind() override
    {
        for (int fd : readEnds) {
            ::close(fd);
        }
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.login1.Manager" || message.member() != "Inhibit") {
            return false;
        }
        arguments = message.arguments();
        int fds[2];
        if (::pipe(fds) != 0) {
            return false;
        }
        const QDBusUnixFileDescriptor lock(fds[1]);  // a copy of its own
        ::close(fds[1]);
        readEnds.push_back(fds[0]);
        connection.send(message.createReply(QVariant::fromValue(lock)));
        return true;
    }

    QList<QVariant> arguments;
    std::vector<int> readEnds;  // one per lock handed out
};

// Every copy of the lock's write end is closed: logind would end the inhibitor.
bool LockEnded(int readEnd)
{
    pollfd poll{readEnd, POLLIN, 0};
    return ::poll(&poll, 1, 0) == 1 && (poll.revents & POLLHUP) != 0;
}

class LogindPowerHoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) {
            GTEST_SKIP() << "no dbus-daemon (scripts/setup.sh installs it)";
        }
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(StartBus(daemon.toStdString(), "--address=unix:dir=" + m_dir.path().toStdString()));
        m_client = QDBusConnection::connectToBus(m_address, "vek-test-client");
        ASSERT_TRUE(m_client.isConnected()) << m_address.toStdString();
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus("vek-test-client");
        QDBusConnection::disconnectFromBus("vek-test-logind");
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            ::waitpid(m_daemon, nullptr, 0);
        }
    }

    // The bus daemon, started with posix_spawn rather than a fork of this threaded process (which
    // ThreadSanitizer cannot follow); its first line of output is the bus's address.
    bool StartBus(const std::string& daemon, const std::string& addressOption)
    {
        int out[2];
        if (::pipe(out) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{daemon, "--session", "--nofork", "--print-address=1", addressOption};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_daemon, daemon.c_str(), &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            m_daemon = 0;
            ::close(out[0]);
            return false;
        }
        std::string line;
        char c = 0;
        pollfd readable{out[0], POLLIN, 0};
        while (::poll(&readable, 1, kBusStartMs) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(out[0]);
        m_address = QString::fromStdString(line).trimmed();
        return !m_address.isEmpty();
    }

    void StartLogind()
    {
        QDBusConnection service = QDBusConnection::connectToBus(m_address, "vek-test-logind");
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/login1", &m_logind));
        ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
    }

    QTemporaryDir m_dir;
    pid_t m_daemon = 0;
    QString m_address;
    QDBusConnection m_client{QString()};
    FakeLogind m_logind;
};

TEST_F(LogindPowerHoldTest, TheLockIsHeldUntilReleased)
{
    StartLogind();
    LogindPowerHold hold(m_client);
    ASSERT_TRUE(hold.Acquire(Text(TextId::DeviceWorkReason)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold.Locked(); }, kAnswerMs));
    EXPECT_EQ(
        m_logind.arguments,
        (QList<QVariant>{"sleep:shutdown", "VekUtility", QString::fromUtf8(Text(TextId::DeviceWorkReason)), "block"}));
    ASSERT_EQ(m_logind.readEnds.size(), 1u);
    QTest::qWait(50);
    EXPECT_FALSE(LockEnded(m_logind.readEnds[0])) << "the program holds the lock";

    hold.Release();
    EXPECT_FALSE(hold.Locked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return LockEnded(m_logind.readEnds[0]); }, kAnswerMs));

    // The next stretch of device work takes a new lock.
    ASSERT_TRUE(hold.Acquire(Text(TextId::DeviceWorkReason)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold.Locked(); }, kAnswerMs));
    EXPECT_EQ(m_logind.readEnds.size(), 2u);
}

// A run that ends before logind has answered must not leave the system held.
TEST_F(LogindPowerHoldTest, AnAnswerThatComesAfterTheWorkHasEndedIsDropped)
{
    StartLogind();
    LogindPowerHold hold(m_client);
    ASSERT_TRUE(hold.Acquire(Text(TextId::DeviceWorkReason)));
    hold.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_logind.readEnds.empty(); }, kAnswerMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LockEnded(m_logind.readEnds[0]); }, kAnswerMs));
    EXPECT_FALSE(hold.Locked());
}

// Without logind, or without a system bus at all, the work goes on; one line on stderr says so.
TEST_F(LogindPowerHoldTest, NoLogindOrNoBusIsOneLineOnStderr)
{
    {
        LogindPowerHold hold(m_client);  // nobody owns org.freedesktop.login1 on this bus
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(hold.Acquire(Text(TextId::DeviceWorkReason))) << "asked";
        QTest::qWait(500);
        hold.Release();
        EXPECT_TRUE(hold.Acquire(Text(TextId::DeviceWorkReason)));
        QTest::qWait(500);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(hold.Locked());
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("cannot keep the computer from sleeping"), std::string::npos) << said;
    }
    {
        const QDBusConnection none =
            QDBusConnection::connectToBus("unix:path=" + m_dir.path() + "/none", "vek-test-none");
        LogindPowerHold hold(none);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(hold.Acquire(Text(TextId::DeviceWorkReason)));
        EXPECT_FALSE(hold.Acquire(Text(TextId::DeviceWorkReason)));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        QDBusConnection::disconnectFromBus("vek-test-none");
    }
}

}  // namespace
