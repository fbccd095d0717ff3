/*
 * Hashes and checks operator passwords in libsodium's argon2 string format, initialising the
 * library once on first use. A stored value without the hash prefix is taken as legacy plain text
 * and compared exactly. HashNewPassword trims and length-checks a new password before hashing, and
 * pairs any failure with a message for the operator.
 */
#include "passwords.h"

#include <sodium.h>

namespace {
bool sodiumReady()
{
    // A function-local static runs sodium_init once, even with several threads, and keeps its
    // result for every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

std::optional<QString> HashPassword(const QString& password)
{
    if (!sodiumReady())
        return std::nullopt;
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    const QString hash = QString::fromLatin1(out);
    if (!IsPasswordHash(hash))
        return std::nullopt;
    return hash;
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool VerifyPassword(const QString& typed, const QString& stored)
{
    if (!IsPasswordHash(stored))
        return typed == stored;
    if (!sodiumReady())
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) ==
           0;
}

NewPassword HashNewPassword(const QString& typed)
{
    const QString password = typed.trimmed();
    if (password.size() > kMaxPasswordLength)
        return {std::nullopt, QStringLiteral("口令不能超过%1个字符!").arg(kMaxPasswordLength)};
    std::optional<QString> hash = HashPassword(password);
    if (!hash)
        return {std::nullopt, QStringLiteral("口令加密失败(内存不足?),口令未修改")};
    return {std::move(hash), QString()};
}
