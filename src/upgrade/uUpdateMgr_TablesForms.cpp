// The neutral column tokens of the table steps' DDL.

#include "uUpdateMgr_TablesForms.h"

namespace UpgradeForms {

QString Ddl(const QString& tmpl, TForm form)
{
    const bool ora = form == TForm::Oracle;
    QString out;
    out.reserve(tmpl.size() + tmpl.size() / 4);
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        const qsizetype close = c == u'{' ? tmpl.indexOf(u'}', i) : -1;
        if (close < 0) {
            out += c;
            continue;
        }
        const QString token = tmpl.mid(i + 1, close - i - 1);
        const QString arg = token.mid(1);
        if (token.startsWith(u't'))
            out += (ora ? QStringLiteral("varchar2(") : QStringLiteral("varchar(")) + arg + u')';
        else if (token.startsWith(u'n'))
            out += (ora ? QStringLiteral("number(") : QStringLiteral("numeric(")) + arg + u')';
        else if (token == u"l")
            out += ora ? QStringLiteral("Nclob") : QStringLiteral("text");
        else if (token == u"d")
            out += ora ? QStringLiteral("date") : QStringLiteral("datetime");
        else
            out += u'{' + token + u'}';
        i = close;
    }
    return out;
}

QString WithoutQuotedNames(const QString& message)
{
    QString out;
    QChar close;
    for (const QChar c : message) {
        if (!close.isNull()) {
            if (c == close)
                close = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`')
            close = c;
        else if (c == u'[')
            close = u']';
        else
            out += c;
    }
    return out;
}

} // namespace UpgradeForms
