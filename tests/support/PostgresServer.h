/*
 * The constructor checks its prerequisites in order and stops at the first one missing, leaving
 * the reason in whyNot_. It then takes a port, runs initdb and starts the server with pg_ctl.
 * data_ and bin_ are set only after a successful start, so Running() and the destructor both
 * depend on data_ alone. NewDatabase creates numbered databases through a short-lived admin
 * connection and returns a URL for each. Run sends each tool through runuser whenever asUser_ is
 * set.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

// A PostgreSQL 15 server of the test's own: a cluster made by initdb in a
// temporary folder and started by pg_ctl on a free port of 127.0.0.1, with
// trust for the user "vel" (no password anywhere). The server refuses to
// run as root, so under root it runs as the user "postgres". Where it cannot
// be started, Running() is false and WhyNot() says why.
class PostgresServer {
public:
    PostgresServer() {
        const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin");
        // Only initdb is checked here; pg_ctl is later taken from the same folder.
        if (!QFile::exists(bin + QStringLiteral("/initdb"))) {
            whyNot_ = "PostgreSQL 15 is not installed (postgresql-15)";
            return;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            whyNot_ = "Qt's PostgreSQL driver is not installed (libqt6sql6-psql)";
            return;
        }
        if (!folder_.isValid()) {
            whyNot_ = "no temporary folder";
            return;
        }
        // The temporary folder belongs to root, so it is handed to "postgres", which initdb and
        // the server need in order to write the data, the log and the socket there.
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("postgres");
            if (!user || ::chown(QFile::encodeName(folder_.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
                whyNot_ = "running as root, and no user \"postgres\" to run the server as";
                return;
            }
            asUser_ = QStringLiteral("postgres");
        }
        // FreePort returns 0 when it could not get a port.
        port_ = FreePort();
        if (port_ == 0) {
            whyNot_ = "no free port on 127.0.0.1";
            return;
        }
        const QString data = folder_.filePath(QStringLiteral("data"));
        QString output;
        // -U vel makes vel the cluster's superuser, and NewDatabase relies on that for CREATE
        // DATABASE. --no-sync skips flushing to disk. output receives the merged stdout and stderr
        // that go into the reason.
        if (!Run(bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("vel"), QStringLiteral("--auth=trust"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync"),
                  QStringLiteral("--locale=C")},
                 output)) {
            whyNot_ = "initdb failed: " + output.toStdString();
            return;
        }
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                    .arg(port_)
                                    .arg(folder_.path());
        // -w with -t 120 makes pg_ctl wait up to 120 seconds until the server accepts connections,
        // so NewDatabase can connect as soon as this returns true.
        if (!Run(bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
                  folder_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-t"),
                  QStringLiteral("120"), QStringLiteral("start")},
                 output)) {
            whyNot_ = "pg_ctl start failed: " + output.toStdString();
            return;
        }
        // Set only now, so any failure above leaves Running() false and the destructor does
        // nothing.
        data_ = data;
        bin_ = bin;
    }
    ~PostgresServer() {
        if (data_.isEmpty())
            return;
        QString output;
        // Immediate mode stops the server without a checkpoint. Members are destroyed after this
        // body, so the server is down before folder_ deletes its folder.
        Run(bin_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), data_, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
             QStringLiteral("stop")},
            output);
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Running() const { return !data_.isEmpty(); }
    const std::string& WhyNot() const { return whyNot_; }

    // A new, empty database on the server, as the journal's settings name it.
    QString NewDatabase() {
        // The counter gives journal_1, journal_2 and so on. These names need no quoting in SQL.
        const QString name = QStringLiteral("journal_%1").arg(++databases_);
        {
            // The inner block destroys this handle before removeDatabase, which Qt needs so the
            // connection is not removed while still in use.
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg-admin"));
            admin.setHostName(QStringLiteral("127.0.0.1"));
            admin.setPort(port_);
            admin.setUserName(QStringLiteral("vel"));
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (admin.open())
                QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + name);
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pg-admin"));
        return QStringLiteral("postgresql://vel@127.0.0.1:%1/%2").arg(port_).arg(name);
    }

private:
    // A port of 127.0.0.1 nobody listens on, given back at once.
    static quint16 FreePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        // Binding to port 0 lets the kernel choose an unused port, and getsockname reads which one
        // it chose.
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(s);
        // Stays 0 if socket, bind or getsockname failed.
        return port;
    }

    // arguments is taken by value because the runuser branch prepends to it.
    bool Run(const QString& program, QStringList arguments, QString& output) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(folder_.path());
        if (asUser_.isEmpty()) {
            process.start(program, arguments);
        } else {
            // The four prepends, in reverse order, give "runuser -u postgres -- <program>
            // <arguments>".
            arguments.prepend(program);
            arguments.prepend(QStringLiteral("--"));
            arguments.prepend(asUser_);
            arguments.prepend(QStringLiteral("-u"));
            process.start(QStringLiteral("runuser"), arguments);
        }
        // A timeout or a crash makes the result false, and output still holds whatever was
        // printed.
        const bool done = process.waitForFinished(180000);
        output = QString::fromLocal8Bit(process.readAll());
        return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir folder_;
    // Empty means the tools run as the current user.
    QString asUser_;
    QString bin_;
    // Empty until the server has started, so it also serves as the running flag.
    QString data_;
    quint16 port_ = 0;
    int databases_ = 0;
    std::string whyNot_;
};
