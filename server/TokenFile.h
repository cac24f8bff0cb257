#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The bearer tokens the server accepts, from its token file: one token a line, optionally followed by a
// blank and the name of the client that uses it ("till-2"); '#' starts a comment line. The file is the
// owner's only (0600); a missing file is created with one random token.
class TokenFile
{
public:
    // Who presented a token: the name shown in logs and to other clients (never the token itself) and an
    // identifier derived from the token that scopes its idempotency keys.
    struct Client
    {
        QString name;
        QString id;
    };

    // Loads `path`, creating it with a new random token when it does not exist. Nothing, with `error`,
    // when the file cannot be read or created, holds no token, or can be read by others than its owner.
    static std::optional<TokenFile> load(const QString &path, QString *error, bool *created = nullptr);
    // A token file's contents with one new random token.
    static QByteArray newFileText();

    // The client of a token, comparing in constant time against every token; nothing when it is none.
    std::optional<Client> find(const QByteArray &token) const;
    qsizetype size() const { return m_tokens.size(); }
    // The first token of the file (for the messages that tell how to reach the server).
    QByteArray firstToken() const { return m_first; }

private:
    struct Entry
    {
        QByteArray digest; // SHA-256 of the token
        Client client;
    };
    QList<Entry> m_tokens;
    QByteArray m_first;
};
