/*
 * WriteWholeFile writes through QSaveFile, which keeps the bytes in a temporary file and puts it
 * in place of the target only on commit. Open, permissions, each write and the flush are checked
 * along the way. CreateOwnerOnlyFile makes an empty file with mode 0600 through POSIX open.
 */
#include "whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error,
                    QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    const auto fail = [&file, error](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + file.errorString();
        // cancelWriting makes QSaveFile discard the temporary file, so the target is left
        // untouched.
        file.cancelWriting();
        return false;
    };
    // Unbuffered: QSaveFile::commit() does not notice a failed flush of buffered data.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("无法创建文件 ") + path);
    // Permissions are set before any data is written, so the bytes never sit in the file under
    // looser permissions.
    if (permissions && !file.setPermissions(permissions))
        return fail(QStringLiteral("无法设置文件权限 ") + path);
    qint64 done = 0;
    // write may take fewer bytes than asked; the loop continues from done, and a result of 0 or -1
    // is a failure.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(QStringLiteral("写入文件失败 ") + path);
        done += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("写入文件失败 ") + path);
    // commit reports its own error text, so this path builds the message without calling
    // cancelWriting.
    if (!file.commit()) {
        if (error)
            *error =
                QStringLiteral("写入文件失败 ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool CreateOwnerOnlyFile(const QString& path, QString* error)
{
    // O_EXCL: never truncates or loosens a file that is already there.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // An existing path counts as success and is left as it is, whatever its permissions.
    if (errno == EEXIST)
        return true;
    if (error)
        *error = QStringLiteral("无法创建文件 ") + path + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
