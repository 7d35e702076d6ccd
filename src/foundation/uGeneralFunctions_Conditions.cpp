// Condition rows to expression text: one filter condition (field, operator words, values and
// value type) written in the platform's expression language, for the evaluator to read.
//
// A text literal of the language is "{...}" and has no escape. Its "{" and "}" nest, so a
// value holding either would end the literal early or swallow the rest of the expression, and
// a value from a filter row could then turn into operators and names. Such a value is refused
// instead of being written.

#include "uGeneralFunctions.h"

#include "Errors.h"
#include "TextUtils.h"

namespace {

// value between braces, as a literal of the expression language.
QString Braced(const QString& value)
{
    if (value.contains(u'{') || value.contains(u'}'))
        throw EQvError(QStringLiteral("The condition value \"%1\" cannot be used: an expression text literal "
                                      "cannot hold \"{\" or \"}\".")
                           .arg(value));
    return u'{' + value + u'}';
}

bool IsReference(const QString& value)
{
    return value.startsWith(u':');
}

// A single comparison's value: a ":" reference as it is, else a literal by type.
QString RenderValue(const QString& value, const QString& dtype)
{
    if (IsReference(value))
        return value.mid(1);
    if (dtype == u"d")
        return QStringLiteral("ctod(") + Braced(value) + u')';
    if (dtype == u"n")
        return value;
    return Braced(value);
}

// A range bound: as a single value, except that a text bound is written without braces.
QString RenderBound(const QString& value, const QString& dtype)
{
    if (IsReference(value))
        return value.mid(1);
    if (dtype == u"d")
        return QStringLiteral("ctod(") + Braced(value) + u')';
    return value;
}

enum class TCondKind { None, LessEq, GreaterEq, NotEqual, Equal, Less, Greater, Between, Containing, IsEmpty };

TCondKind KindOf(const QString& op, bool underscoreForms)
{
    static const struct {
        const char16_t* Words;
        const char16_t* Underscored;
        TCondKind Kind;
    } kOps[] = {
        {u"less than or equal to", u"less_than_or_equal_to", TCondKind::LessEq},
        {u"greater than or equal to", u"greater_than_or_equal_to", TCondKind::GreaterEq},
        {u"not equal to", u"not_equal_to", TCondKind::NotEqual},
        {u"equal to", u"equal_to", TCondKind::Equal},
        {u"less than", u"less_than", TCondKind::Less},
        {u"greater than", u"greater_than", TCondKind::Greater},
        {u"between", nullptr, TCondKind::Between},
        {u"containing", nullptr, TCondKind::Containing},
        {u"isempty", nullptr, TCondKind::IsEmpty},
    };
    const QString key = LowerCase(op);
    for (const auto& o : kOps) {
        if (key == QStringView(o.Words) || (underscoreForms && o.Underscored && key == QStringView(o.Underscored)))
            return o.Kind;
    }
    return TCondKind::None;
}

QString SingleOperator(TCondKind kind)
{
    switch (kind) {
    case TCondKind::NotEqual:
        return QStringLiteral(" # ");
    case TCondKind::Equal:
        return QStringLiteral(" = ");
    case TCondKind::Less:
        return QStringLiteral(" < ");
    case TCondKind::Greater:
        return QStringLiteral(" > ");
    default:
        return QString();
    }
}

// The condition that both operations wrap; "" for isempty and unknown operators.
QString Core(TCondKind kind, const QString& F, const QString& dtype, const QString& fldvalue,
             const QString& fldvalue1)
{
    switch (kind) {
    case TCondKind::LessEq:
    case TCondKind::GreaterEq: {
        const QString V = RenderValue(fldvalue, dtype);
        const QString op = kind == TCondKind::LessEq ? QStringLiteral(" < ") : QStringLiteral(" > ");
        return u'(' + F + op + V + QStringLiteral(") | (") + F + QStringLiteral(" = ") + V + u')';
    }
    case TCondKind::NotEqual:
    case TCondKind::Equal:
    case TCondKind::Less:
    case TCondKind::Greater:
        return F + SingleOperator(kind) + RenderValue(fldvalue, dtype);
    case TCondKind::Between: {
        const QString V = RenderBound(fldvalue, dtype);
        const QString W = RenderBound(fldvalue1, dtype);
        return QStringLiteral("((") + F + QStringLiteral(" > ") + V + QStringLiteral(") | (") + F +
               QStringLiteral(" = ") + V + QStringLiteral(")) & ((") + F + QStringLiteral(" < ") + W +
               QStringLiteral(") | (") + F + QStringLiteral(" = ") + W + QStringLiteral("))");
    }
    case TCondKind::Containing:
        // Always a literal, a leading ":" included.
        return Braced(fldvalue) + QStringLiteral(" $ ") + F;
    case TCondKind::IsEmpty:
    case TCondKind::None:
        break;
    }
    return QString();
}

QString IsEmptyExpr(const QString& fldname, const QString& dtype)
{
    return QStringLiteral("isemptyvalue (") + fldname + QStringLiteral(" , ") + Braced(dtype) + u')';
}

} // namespace

QString TGeneralFunctions::ConvertToExpr(const QString& fldname, const QString& dtype, const QString& op,
                                         const QString& fldvalue, const QString& fldvalue1) const
{
    const TCondKind kind = KindOf(op, true);
    switch (kind) {
    case TCondKind::None:
        return QString();
    case TCondKind::IsEmpty:
        return IsEmptyExpr(fldname, dtype);
    case TCondKind::LessEq:
    case TCondKind::GreaterEq:
    case TCondKind::Between:
        return QStringLiteral("iif (") + Core(kind, fldname, dtype, fldvalue, fldvalue1) +
               QStringLiteral(", {T} , {F})");
    default:
        return QStringLiteral("iif (") + Core(kind, fldname, dtype, fldvalue, fldvalue1) +
               QStringLiteral(" , {T} , {F})");
    }
}

QString TGeneralFunctions::GetCondStr(const QString& fldname, const QString& dtype, const QString& op,
                                      const QString& fldvalue, const QString& fldvalue1) const
{
    const TCondKind kind = KindOf(op, false);
    switch (kind) {
    case TCondKind::None:
        return QString();
    case TCondKind::IsEmpty:
        return IsEmptyExpr(fldname, dtype);
    default:
        return u'(' + Core(kind, fldname, dtype, fldvalue, fldvalue1) + u')';
    }
}

QString TGeneralFunctions::ConvertToExprSet(const QString& exprstr) const
{
    // Searched in this order, so that a longer phrase wins over the shorter one inside it.
    static const struct {
        const char16_t* Words;
        const char16_t* Marker;
        TCondKind Kind;
    } kWords[] = {
        {u"Less Than or Equal to", u"<=", TCondKind::LessEq},
        {u"Greater Than or Equal to", u">=", TCondKind::GreaterEq},
        {u"Not Equal to", u"#", TCondKind::NotEqual},
        {u"Equal to", u"=", TCondKind::Equal},
        {u"Less Than", u"<", TCondKind::Less},
        {u"Greater Than", u">", TCondKind::Greater},
        {u"Between", u".", TCondKind::Between},
        {u"Contains", u".", TCondKind::Containing},
        {u"Is Empty", u".", TCondKind::IsEmpty},
    };

    for (const auto& w : kWords) {
        const QString words = QString::fromUtf16(w.Words);
        const int p = Pos(words, exprstr);
        if (p == 0)
            continue;
        // The field part ends where the operator words begin, so a marker character inside it
        // (the "." of a qualified name such as t.amount) does not cut it short. Later
        // occurrences of the words in the value become the marker.
        const QString F = Copy(exprstr, 1, p - 1);
        const QString value =
            Trim(FindAndReplace(Copy(exprstr, p + int(words.size())), words, QString::fromUtf16(w.Marker)));

        switch (w.Kind) {
        case TCondKind::LessEq:
        case TCondKind::GreaterEq: {
            const QString V = IsReference(value) ? value.mid(1) : Braced(value);
            const QString op = w.Kind == TCondKind::LessEq ? QStringLiteral(" < ") : QStringLiteral(" > ");
            return F + QStringLiteral("-iif ((") + F + op + V + QStringLiteral(") | (") + F + QStringLiteral(" = ") +
                   V + QStringLiteral("), {T} , {F})");
        }
        case TCondKind::NotEqual:
        case TCondKind::Equal:
        case TCondKind::Less:
        case TCondKind::Greater: {
            const QString V = IsReference(value) ? value.mid(1) : Braced(value);
            return F + QStringLiteral("-iif (") + F + SingleOperator(w.Kind) + V + QStringLiteral(" , {T} , {F})");
        }
        case TCondKind::Between: {
            const bool ref = IsReference(value);
            const QString bounds = ref ? value.mid(1) : value;
            QString L, H;
            const qsizetype comma = bounds.indexOf(u',');
            if (comma >= 0) {
                L = bounds.left(comma);
                H = bounds.mid(comma + 1);
                if (ref && IsReference(H))
                    H = H.mid(1);
            }
            if (!ref) {
                L = Braced(L);
                H = Braced(H);
            }
            return F + QStringLiteral("-iif ((") + u'(' + F + QStringLiteral(" > ") + L + QStringLiteral(") | (") + F +
                   QStringLiteral(" = ") + L + QStringLiteral(")) & ((") + F + QStringLiteral(" < ") + H +
                   QStringLiteral(") | (") + F + QStringLiteral(" = ") + H + QStringLiteral(")), {T} , {F})");
        }
        case TCondKind::Containing:
            return QStringLiteral("-iif (") + Braced(value) + QStringLiteral(" $ ") + F + QStringLiteral(" , {T} , {F})");
        case TCondKind::IsEmpty:
            return F + QStringLiteral("-isemptyvalue (") + F + QStringLiteral(" , {})");
        case TCondKind::None:
            break;
        }
    }
    return QString();
}
