#pragma once

#include <QString>

#include <optional>

// Operator passwords are kept as salted argon2id hashes; nothing shows one in clear.
// Nothing when hashing failed (e.g. out of memory): the caller must write nothing then, since
// an empty stored password would let anyone in.
std::optional<QString> HashPassword(const QString& password);
bool IsPasswordHash(const QString& stored);
// True when the typed password matches the stored value: a hash, or a legacy plain text
// (compared exactly, letter case included) that the caller then replaces by its hash.
bool VerifyPassword(const QString& typed, const QString& stored);

// A new password as every window and command takes it: trimmed, at most kMaxPasswordLength
// characters (empty allowed), then hashed. Without a hash the refusal says why; nothing may
// be written then.
inline constexpr int kMaxPasswordLength = 64;
struct NewPassword
{
    std::optional<QString> hash;
    QString refusal;
};
NewPassword HashNewPassword(const QString& typed);
