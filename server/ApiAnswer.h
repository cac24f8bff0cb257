#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// What the server answers to a request of its API: the status and a JSON object.
struct ApiAnswer
{
    int status = 200;
    QJsonObject body;

    // {"error": message}
    static ApiAnswer error(int status, const QString &message)
    {
        return {status, QJsonObject{{QStringLiteral("error"), message}}};
    }
    QByteArray json() const { return QJsonDocument(body).toJson(QJsonDocument::Compact); }
};
