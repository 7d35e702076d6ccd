// The four JSON replies and the lookups of step parameters.
#include "uDoCoreAction.h"

#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <algorithm>

namespace {

const char* const kFldHead = "{\"data\":[";
const char* const kCmdHead = "{\"command\":[";
const char* const kMsgHead = "{\"message\":[{\"msg\":\"";
const char* const kFormControlHead = "{\"formcontrol\":[";

} // namespace

QString TDoCoreAction::JsonText(const QString& s)
{
    // Most values need no escape: they are handed back shared.
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 && c != u'"' && c != u'\\'; };
    if (std::all_of(s.cbegin(), s.cend(), plain))
        return s;
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

void TDoCoreAction::ResetReplies()
{
    fldnode = QLatin1String(kFldHead);
    cmdnode = QLatin1String(kCmdHead);
    msgnode = QLatin1String(kMsgHead);
    formControlNode = QLatin1String(kFormControlHead);
}

QString TDoCoreAction::ClosedReply(const QString& fragment)
{
    QString s = fragment;
    const bool message = s.startsWith(QLatin1String(kMsgHead));
    if (s.endsWith(u','))
        s.chop(1);
    if (message)
        return s + QStringLiteral("\"}]}");
    return s + QStringLiteral("]}");
}

QString TDoCoreAction::ClosedReplies() const
{
    return QLatin1Char('[') + ClosedReply(fldnode) + QLatin1Char(',') + ClosedReply(cmdnode) + QLatin1Char(',')
           + ClosedReply(msgnode) + QLatin1Char(',') + ClosedReply(formControlNode) + QLatin1Char(']');
}

void TDoCoreAction::createmsgnode(const QString& msg)
{
    Trace(QStringLiteral("Creating message node"));
    if (Trim(msg).isEmpty())
        return;
    QString text = qvp && qvp->dbm ? qvp->dbm->GetQuveraMsg(msg) : msg;
    text.remove(u'"');
    msgnode += JsonText(text) + QLatin1Char(',');
}

void TDoCoreAction::createcmdnode(const QString& cmd, const QString& val)
{
    cmdnode += QLatin1String("{\"cmd\":\"");
    cmdnode += JsonText(cmd);
    cmdnode += QLatin1String("\",\"cmdval\":\"");
    cmdnode += JsonText(val);
    cmdnode += QLatin1Char('"');
}

QString TDoCoreAction::GetParamValue(const QString& paramstring)
{
    if (paramstring.startsWith(u':')) {
        const QString ref = paramstring.mid(1, 100);
        if (!ref.contains(u'.'))
            return QString();
        // The value fetched from the other structure's evaluator is the result.
        return GetValueFromTask(ref);
    }
    return CoreParser->GetVarValue(paramstring);
}

QString TDoCoreAction::GetValueFromTask(const QString& paramString)
{
    if (!OnGetparser)
        return QString();
    const qsizetype dot = paramString.indexOf(u'.');
    const QString structure = dot < 0 ? paramString : paramString.left(dot);
    const QString variable = dot < 0 ? QString() : paramString.mid(dot + 1, 100);
    TMarvexEVAL* other = OnGetparser(structure);
    return other ? other->GetVarValue(variable) : QString();
}
