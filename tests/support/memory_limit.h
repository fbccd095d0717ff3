#pragma once

#include <QByteArray>
#include <QFile>

#include <sys/resource.h>

// Lowers this process's address-space limit to a little above what it uses, so that a large
// allocation (an argon2 hash needs 64 MiB) fails as it would on a machine out of memory; the
// limit is restored when the guard goes.
class NoMemoryForHashes
{
public:
    NoMemoryForHashes()
    {
        getrlimit(RLIMIT_AS, &m_saved);
        QFile status(QStringLiteral("/proc/self/status"));
        rlim_t used = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    used = rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
            }
        }
        rlimit low = m_saved;
        low.rlim_cur = used + 24 * 1024 * 1024;
        setrlimit(RLIMIT_AS, &low);
    }
    ~NoMemoryForHashes() { setrlimit(RLIMIT_AS, &m_saved); }
    NoMemoryForHashes(const NoMemoryForHashes&) = delete;
    NoMemoryForHashes& operator=(const NoMemoryForHashes&) = delete;

private:
    rlimit m_saved{};
};
