/*
 * Runs the admin executable named by the ORVANE_ADMIN environment variable and collects its exit
 * code, stdout and stderr. It can point the config folder at a given home, and it can feed bytes
 * to standard input.
 */
#include "admin_process.h"

#include <QProcess>

namespace {
AdminRun runWith(const QStringList& args, const QByteArray* input, const QString& configHome)
{
    QProcess p;
    if (!configHome.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME is overridden only when a home is given; otherwise the child inherits
        // the environment.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        p.setProcessEnvironment(env);
    }
    p.start(qEnvironmentVariable("ORVANE_ADMIN"), args);
    if (input) {
        p.waitForStarted();
        p.write(*input);
        // Closing stdin lets the tool see end of input after the bytes are written.
        p.closeWriteChannel();
    }
    p.waitForFinished(120000);
    // A crash or a timeout that leaves the process unfinished does not count as a normal exit and
    // is reported as -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

AdminRun runAdmin(const QStringList& args, const QString& configHome)
{
    return runWith(args, nullptr, configHome);
}

AdminRun runAdminReading(const QStringList& args, const QByteArray& input,
                         const QString& configHome)
{
    return runWith(args, &input, configHome);
}
