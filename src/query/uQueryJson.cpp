/*
 * Turns a node tree into text in two dialects and finds members by name. Both public text calls
 * hand an empty string to one recursive writer, which appends to it as it walks the tree; its flag
 * reaches Quote and decides how names and leaf texts are escaped. Lookup, text access and removal
 * share one linear scan, so they agree on which of several equal names is meant.
 */
#include "uQueryJson.h"

namespace query {

namespace {

void Quote(QString& out, const QString& s, bool standard)
{
    out += u'"';
    if (!standard) {
        // runs without a quote or a control character are copied whole; the web family has
        // escaped its values before, so a control character left is one it did not reach, and
        // is escaped as the family escapes them, since no JSON reader takes it raw
        const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
        qsizetype from = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = u[i];
            // A backslash is copied as it stands, since escaping it again would double the escapes
            // a stored value already has.
            if (c != u'"' && c >= 0x20)
                continue;
            out.append(QStringView(u + from, i - from));
            if (c == u'"')
                out += QLatin1String("\\\"");
            else if (c == u'\r' || c == u'\n') {
                // CR, LF and the pair CR LF each give one \n, so a, CR, LF, b comes out as a\nb.
                out += QLatin1String("\\n");
                if (c == u'\r' && i + 1 < s.size() && u[i + 1] == u'\n')
                    ++i;
            } else if (c == u'\t')
                out += QLatin1String("\\t");
            else
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            from = i + 1;
        }
        // Copies what follows the last escaped character; for a text with none, that is the whole
        // string.
        out.append(QStringView(u + from, s.size() - from));
    } else {
        for (const QChar ch : s) {
            const char16_t c = ch.unicode();
            switch (c) {
            case u'"': out += QLatin1String("\\\""); break;
            case u'\\': out += QLatin1String("\\\\"); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\r': out += QLatin1String("\\r"); break;
            case u'\t': out += QLatin1String("\\t"); break;
            case u'\b': out += QLatin1String("\\b"); break;
            case u'\f': out += QLatin1String("\\f"); break;
            default:
                if (c < 0x20)
                    out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
                else
                    out += ch;
            }
        }
    }
    out += u'"';
}

} // namespace

PJsonNode TJsonNode::Get(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? PJsonNode() : Items[std::size_t(i)].second;
}

int TJsonNode::IndexOf(const QString& name) const
{
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].first == name)
            return int(i);
    return -1;
}

QString TJsonNode::Text(const QString& name) const
{
    const PJsonNode n = Get(name);
    // An absent member, a non-text one and an empty text look alike to the caller; Has tells the
    // first apart.
    return n && n->Kind == TKind::String ? n->Value : QString();
}

bool TJsonNode::Remove(const QString& name)
{
    const int i = IndexOf(name);
    if (i < 0)
        return false;
    // Later members move down one place, so indexes from an earlier IndexOf no longer hold.
    Items.erase(Items.begin() + i);
    return true;
}

void TJsonNode::Write(QString& out, bool standard) const
{
    switch (Kind) {
    case TKind::String:
        Quote(out, Value, standard);
        return;
    case TKind::Object:
        out += u'{';
        for (std::size_t i = 0; i < Items.size(); ++i) {
            if (i)
                out += u',';
            Quote(out, Items[i].first, standard);
            out += u':';
            Items[i].second->Write(out, standard);
        }
        out += u'}';
        return;
    case TKind::Array:
        out += u'[';
        for (std::size_t i = 0; i < Items.size(); ++i) {
            if (i)
                out += u',';
            Items[i].second->Write(out, standard);
        }
        out += u']';
        return;
    }
}

QString TJsonNode::WebText() const
{
    QString out;
    Write(out, false);
    return out;
}

QString TJsonNode::Text() const
{
    QString out;
    Write(out, true);
    return out;
}

} // namespace query
