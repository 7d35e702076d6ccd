// Push notifications: the script function notify sends one message to the devices of
// application users through the push service's legacy send path.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QRandomGenerator>

using namespace ActionJobs;

namespace {

// A JSON string; the members are written by hand, since their order is fixed.
QString J(const QString& s)
{
    return u'"' + TDoCoreAction::JsonText(s) + u'"';
}

QString Member(const char* name, const QString& jsonValue)
{
    return u'"' + QLatin1String(name) + QStringLiteral("\":") + jsonValue;
}

// Items of a list under the delimited-text rules: blanks separate too, double quotes enclose.
QStringList Delimited(const QString& text, QChar delimiter)
{
    TStringList l;
    l.SetDelimiter(delimiter);
    l.SetQuoteChar(u'"');
    l.SetDelimitedText(text);
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
        out << l.Strings(i);
    return out;
}

} // namespace

QString TDoCoreAction::GetFirebaseId(const QString& UserName)
{
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    const QString L = gf().SQLLower;
    OpenBuffered(*x,
                 QStringLiteral("select firebase_id from qv_mobilenotify where ") + L
                     + QStringLiteral("(username) = :u and ") + L + QStringLiteral("(projectname) = :p"),
                 {{LowerCase(UserName), QStringLiteral("c")}, {LowerCase(gf().AppName), QStringLiteral("c")}});
    return x->CDS->RecordCount() > 0 ? Col(*x, "firebase_id") : QString();
}

QString TDoCoreAction::GetFirebaseIds(const QString& UserNames)
{
    QStringList ids;
    for (const QString& u : Delimited(UserNames, u',')) {
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        const QString L = gf().SQLLower;
        OpenBuffered(*x,
                     QStringLiteral("select firebase_id from qv_mobilenotify where ") + L
                         + QStringLiteral("(username) = :u and ") + L + QStringLiteral("(projectname) = :p"),
                     {{LowerCase(u), QStringLiteral("c")}, {LowerCase(gf().AppName), QStringLiteral("c")}});
        if (x->CDS->RecordCount() > 0)
            ids << J(Col(*x, "firebase_id"));
    }
    return u'[' + ids.join(u',') + u']';
}

QString TDoCoreAction::BuildNotifyData(const QString& NotifyOptions, const QString& NotifyStatus)
{
    if (NotifyOptions.isEmpty())
        return QString();
    static const char* const kProps[][2] = {{"tstruct", "transid"}, {"iview", "iview"},       {"script", "script"},
                                            {"url", "url"},         {"btn_icon", "btn_icon"}, {"file_download", "file_download"}};
    QStringList buttons;
    const QStringList options = NotifyOptions.split(u'$');
    for (int i = 0; i < options.size(); ++i) {
        const QString& o = options[i];
        const int colon = o.indexOf(u':');
        const QString caption = Trim(colon < 0 ? o : o.left(colon));
        const QString props = colon < 0 ? QString() : Trim(o.mid(colon + 1));
        QString b = u'{' + Member("btn_cap", J(caption)) + u',' + Member("id", J(QStringLiteral("btn") + QString::number(i + 1)));
        for (const QString& p : props.split(u'^')) {
            const int eq = p.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString n = LowerCase(Trim(p.left(eq)));
            for (const auto& k : kProps)
                if (n == QLatin1String(k[0]))
                    b += u',' + Member(k[1], J(Trim(p.mid(eq + 1))));
        }
        buttons << b + u'}';
    }
    QString data = Member("buttons", u'[' + buttons.join(u',') + u']');
    if (!NotifyStatus.isEmpty()) {
        QStringList st;
        for (const QString& item : Delimited(NotifyStatus, u',')) {
            const int eq = item.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString n = LowerCase(item.left(eq));
            if (n == QLatin1String("msg"))
                st << Member("msg", J(item.mid(eq + 1)));
            else if (n == QLatin1String("color"))
                st << Member("color", J(item.mid(eq + 1)));
        }
        data += u',' + Member("status", u'{' + st.join(u',') + u'}');
    }
    return data;
}

QString TDoCoreAction::BuildOnClickData(const QString& OnClickData)
{
    const QString d = Trim(OnClickData);
    const QString low = LowerCase(d);
    QString type, value;
    if (low.startsWith(QLatin1String("transid")) || low.startsWith(QLatin1String("iview"))) {
        type = low.startsWith(QLatin1String("transid")) ? QStringLiteral("t") : QStringLiteral("i");
        QStringList parts;
        for (const QString& item : Delimited(d, u'^')) {
            const int eq = item.indexOf(u'=');
            const QString n = eq < 0 ? item : item.left(eq);
            QString v = eq < 0 ? QString() : item.mid(eq + 1);
            if (v.startsWith(u':'))
                v = CoreParser->GetVarValue(v.mid(1));
            parts << n + u'~' + v;
        }
        value = parts.join(u'^');
    } else {
        type = QStringLiteral("h");
        value = QStringLiteral("qvpage_id~") + GetPageNameByCaption(d);
    }
    return u'{' + Member("type", J(type)) + u',' + Member("value", J(value)) + u'}';
}

QString TDoCoreAction::GetPageNameByCaption(const QString& Caption)
{
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    OpenBuffered(*x, QStringLiteral("select name from qvpages where ") + gf().SQLLower + QStringLiteral("(caption) = :c"),
                 {{LowerCase(Caption), QStringLiteral("c")}});
    return x->CDS->RecordCount() > 0 ? Col(*x, "name") : QString();
}

QString TDoCoreAction::PushMessage(const QString& NotifyTo, const QString& NotifyTitle, const QString& NotifyText,
                                   const QString& NotifyOptions, const QString& NotifyStatus, const QString& OnClickData)
{
    const QString to = NotifyTo.startsWith(u':') ? CoreParser->GetVarValue(NotifyTo.mid(1)) : NotifyTo;
    QString m = QStringLiteral("{");
    if (!to.contains(u','))
        m += Member("to", J(GetFirebaseId(to)));
    else
        m += Member("registration_ids", GetFirebaseIds(to));
    m += u',' + Member("notification", u'{' + Member("title", J(NotifyTitle)) + u',' + Member("body", J(NotifyText)) + u'}');
    QString data = BuildNotifyData(NotifyOptions, NotifyStatus);
    const auto add = [&data](const QString& member) {
        if (!data.isEmpty())
            data += u',';
        data += member;
    };
    if (!OnClickData.isEmpty())
        add(Member("msg_onclick", BuildOnClickData(OnClickData)));
    add(Member("project_details", u'{' + Member("projectname", J(gf().AppName)) + u'}'));
    m += u',' + Member("data", u'{' + data + u'}') + u'}';
    return m;
}

QString TDoCoreAction::PushNotify(const QString& NotifyTo, const QString& NotifyTitle, const QString& NotifyText,
                                  const QString& NotifyOptions, const QString& NotifyStatus, const QString& OnClickData)
{
    const QString body = PushMessage(NotifyTo, NotifyTitle, NotifyText, NotifyOptions, NotifyStatus, OnClickData);
    // The service's address and the sender's key are settings of the installation, not program text.
    QString url = Trim(GetInstallSetting(QStringLiteral("PushServiceUrl"), QString()));
    const QString key = Trim(GetInstallSetting(QStringLiteral("PushServerKey"), QString()));
    if (url.isEmpty() || key.isEmpty())
        throw EQvError(QStringLiteral("The push service is not configured (PushServiceUrl, PushServerKey)"));
    while (url.endsWith(u'/'))
        url.chop(1);
    const QString to = NotifyTo.startsWith(u':') ? CoreParser->GetVarValue(NotifyTo.mid(1)) : NotifyTo;
    const QString reqId = to + QString::number(QRandomGenerator::global()->bounded(1000));
    return CoreParser->ExecuteAPI(reqId, url + QStringLiteral("/fcm/send"), QString(), QStringLiteral("POST"), QString(),
                                  QStringLiteral("Authorization=key=") + key, body, QString(), QString(), QString(),
                                  QString(), QString(), QString());
}

void InstallPushHandler(TDoCoreAction& engine, TMarvexEVAL& parser)
{
    parser.OnNotify = [&engine](const QString& to, const QString& title, const QString& text, const QString& options,
                                const QString& status, const QString& click) {
        return engine.PushNotify(to, title, text, options, status, click);
    };
}
