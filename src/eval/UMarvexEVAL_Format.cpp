// Amounts for documents and reports: a fixed number of decimals (cut, not rounded), digit groups
// in threes (millions) or in twos before the last three (lakhs), sign texts or brackets; and
// padding.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"

#include "TextUtils.h"
#include "uGeneralFunctions.h"

#include <cmath>

using namespace qvmarvex;

QString TMarvexEVAL::FormatValue(const QString& value, int Declen, const QString& ApplyCommas,
                                 const QString& MillionRep) const
{
    if (value.isEmpty())
        return QString();
    const QString sep = gf->LocDecimalSeparator.isEmpty() ? QStringLiteral(".") : gf->LocDecimalSeparator;
    QString s = value;
    const qsizetype p = s.indexOf(sep);
    if (p < 0) {
        if (Declen > 0)
            s += sep + QString(Declen, u'0');
    } else if (Declen > 0) {
        s += QString(21, u'0');
        s.truncate(p + sep.size() + Declen);
    }
    if (LowerCase(ApplyCommas) != QLatin1String("t"))
        return s;

    s = Trim(s);
    s.remove(u',');
    bool negative = false;
    if (s.startsWith(u'-')) {
        negative = true;
        s.remove(0, 1);
    }
    qsizetype intEnd = s.indexOf(sep);
    if (intEnd < 0)
        intEnd = s.size();
    const int group = LowerCase(MillionRep) == QLatin1String("t") ? 3 : 2;
    if (intEnd >= 4) {
        QString result = s.mid(intEnd - 3);
        QString rest = s.left(intEnd - 3);
        while (rest.size() >= group) {
            result = rest.right(group) + u',' + result;
            rest.chop(group);
        }
        if (!rest.isEmpty())
            result = rest + u',' + result;
        s = result;
    }
    return negative ? u'-' + s : s;
}

QString TMarvexEVAL::FormatAmount(double Value, int DecLen, const QString& withComma, const QString& MillionRep,
                                  const QString& NegativeRep, const QString& PositiveRep) const
{
    const QString s = FormatValue(RealText(std::fabs(Value)), DecLen, withComma, MillionRep);
    const QString br = QStringLiteral("br");
    if (NegativeRep != br && PositiveRep != br)
        return Trim(Value < 0 ? s + u' ' + NegativeRep : s + u' ' + PositiveRep);
    return Value < 0 ? u'(' + s + u')' : s;
}

QString TMarvexEVAL::FormatAccAmount(double Value, int DecLen, const QString& withComma, const QString& MillionRep,
                                     const QString& MALIE, const QString& Rep) const
{
    const QString s = FormatValue(RealText(std::fabs(Value)), DecLen, withComma, MillionRep);
    const QString nature = LowerCase(Trim(MALIE));
    const QString rep = LowerCase(Rep);
    auto Marked = [&]() { return rep == QLatin1String("br") ? u'(' + s + u')' : s + u' ' + rep; };
    if (nature == QLatin1String("a") || nature == QLatin1String("e"))
        return Value < 0 ? Marked() : s;
    if (nature == QLatin1String("l") || nature == QLatin1String("i"))
        return Value > 0 ? Marked() : s;
    return s;
}

QString TMarvexEVAL::Pad(const QString& S, int MaxLength, const QString& c) const
{
    return Rpad(S, MaxLength, c.isEmpty() ? QChar(u' ') : c[0]);
}

QString TMarvexEVAL::LeftPad(const QString& S, int MaxLength, const QString& c) const
{
    return Lpad(S, MaxLength, c.isEmpty() ? QChar(u' ') : c[0]);
}
