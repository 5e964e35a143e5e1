#include "storage/StoreLocation.h"

#include "storage/Ini.h"

#include <QUrl>

namespace {

QString decoded(const QString &part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// libpq's quoting of a value in a "key=value" connection string.
QString optionValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

QString hidePassword(const QString &text)
{
    // postgresql://user:secret@host -> postgresql://user@host
    const int scheme = text.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return text;
    const int start = scheme + 3;
    int end = text.indexOf(u'/', start);
    if (end < 0)
        end = text.indexOf(u'?', start);
    if (end < 0)
        end = int(text.size());
    const int at = text.lastIndexOf(u'@', end - 1);
    if (at < start)
        return text;
    const int colon = text.indexOf(u':', start);
    if (colon < 0 || colon > at)
        return text;
    return text.left(colon) + text.mid(at);
}

} // namespace

StoreLocation ParseStoreLocation(const QString &raw)
{
    StoreLocation loc;
    const QString text = raw.trimmed();
    loc.text = hidePassword(text);
    if (text.isEmpty() || text.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) == 0)
        return loc;
    loc.kind = StoreLocation::Kind::Invalid;
    QString rest;
    for (const char *scheme : {"postgresql://", "postgres://"}) {
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            rest = text.mid(int(qstrlen(scheme)));
    }
    if (rest.isNull())
        return loc;

    QString query;
    if (const int q = rest.indexOf(u'?'); q >= 0) {
        query = rest.mid(q + 1);
        rest = rest.left(q);
    }
    QString authority = rest;
    if (const int slash = rest.indexOf(u'/'); slash >= 0) {
        authority = rest.left(slash);
        loc.database = decoded(rest.mid(slash + 1));
    }
    if (const int at = authority.lastIndexOf(u'@'); at >= 0) {
        QString user = authority.left(at);
        authority = authority.mid(at + 1);
        if (const int colon = user.indexOf(u':'); colon >= 0) {
            loc.hasPassword = true;
            user = user.left(colon);
        }
        loc.user = decoded(user);
    }
    QString host = authority;
    QString port;
    if (host.startsWith(u'[')) {
        const int close = host.indexOf(u']');
        if (close < 0)
            return loc;
        port = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!port.isEmpty() && !port.startsWith(u':'))
            return loc;
        port = port.mid(1);
    } else if (const int colon = host.lastIndexOf(u':'); colon >= 0) {
        port = host.mid(colon + 1);
        host = host.left(colon);
    }
    loc.host = decoded(host);

    QStringList options;
    for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(u'=');
        const QString key = decoded(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : decoded(pair.mid(eq + 1));
        if (key == u"host")
            loc.host = value;
        else if (key == u"port")
            port = value;
        else if (key == u"user")
            loc.user = value;
        else if (key == u"dbname")
            loc.database = value;
        else if (key == u"password")
            loc.hasPassword = true;
        else if (!key.isEmpty() && key.front().isLetter())
            options << key + u'=' + optionValue(value);
    }
    loc.options = options.join(u' ');
    if (!port.isEmpty()) {
        bool ok = false;
        loc.port = port.toInt(&ok);
        if (!ok || loc.port <= 0 || loc.port > 65535)
            return loc;
    }
    if (loc.database.isEmpty())
        return loc;
    loc.kind = StoreLocation::Kind::Server;
    return loc;
}

QString ConfiguredStore()
{
    const QByteArray fromEnv = qgetenv("RYDOL_DB");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return ReadIni(QStringLiteral("setting"), QStringLiteral("DB"));
}

QString ServerUrl(const StoreLocation &location, const QString &database)
{
    QString url = QStringLiteral("postgresql://");
    if (!location.user.isEmpty())
        url += QString::fromUtf8(QUrl::toPercentEncoding(location.user)) + u'@';
    const bool socket = location.host.startsWith(u'/');
    if (!socket)
        url += location.host.contains(u':') ? u'[' + location.host + u']' : location.host;
    if (location.port > 0)
        url += u':' + QString::number(location.port);
    url += u'/' + QString::fromUtf8(QUrl::toPercentEncoding(database));
    QStringList query;
    if (socket)
        query << QStringLiteral("host=") + QString::fromUtf8(QUrl::toPercentEncoding(location.host));
    if (!query.isEmpty())
        url += u'?' + query.join(u'&');
    return url;
}
