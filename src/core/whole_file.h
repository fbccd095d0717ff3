#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes a whole file or nothing: the bytes go to a temporary file beside the target, every
// write is checked (a full disk fails here, not silently at a late flush), and only a
// complete file replaces the old one. Owner-only permissions keep secrets from other users.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                    QFileDevice::Permissions permissions = {});

inline constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates an empty file readable by its owner only, unless the path exists already (then it is
// left as it is). For files that others fill in place, such as a database or a backup, whose
// own creation would follow the process's umask.
bool CreateOwnerOnlyFile(const QString& path, QString* error = nullptr);
