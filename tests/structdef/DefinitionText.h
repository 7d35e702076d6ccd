#pragma once
// Small definition documents for the structure model's tests: a structure "sinv" whose elements
// are given as text, with helpers for frame and field elements.

#include "OfflineSessionTest.h"

#include "XmlDoc.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uStructDef.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

// <sinv ...><sinv cat="tstruct">props</sinv>elements</sinv>
inline QString Definition(const QString& elements, const QString& props = QStringLiteral("<a1>sinv</a1>"),
                          const QString& rootAttrs = QString())
{
    return QStringLiteral("<sinv name=\"sinv\"") + rootAttrs + QStringLiteral("><sinv cat=\"tstruct\">") + props
           + QStringLiteral("</sinv>") + elements + QStringLiteral("</sinv>");
}

// A frame element dc<no> with its number in a3 and further properties.
inline QString Dc(int no, const QString& inner = QString(), const QString& attrs = QString())
{
    const QString name = QStringLiteral("dc") + QString::number(no);
    return QLatin1Char('<') + name + QStringLiteral(" cat=\"dc\"") + attrs + QStringLiteral("><a3>")
           + QString::number(no) + QStringLiteral("</a3>") + inner + QStringLiteral("</") + name + QLatin1Char('>');
}

// A field element named name. The given properties come first, so they stand in place of the
// defaults that follow (a3 Character, a4 10, a5 0): a lookup takes the first child of a code.
inline QString Field(const QString& name, const QString& inner = QString(), const QString& attrs = QString())
{
    return QLatin1Char('<') + name + QStringLiteral(" cat=\"field\"") + attrs + QStringLiteral("><a1>") + name
           + QStringLiteral("</a1>") + inner + QStringLiteral("<a3>Character</a3><a4>10</a4><a5>0</a5></") + name
           + QLatin1Char('>');
}

inline QStringList FieldNames(const TStructDef& s)
{
    QStringList out;
    for (const auto& f : s.flds)
        out << f->FieldName;
    return out;
}

// An offline session with a log file, a signed-in user and a structure loaded from text.
class DefinitionTest : public OfflineSessionTest {
protected:
    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        gf = Session->gf;
        gf->Qvp_logstr = QStringLiteral("LOG");
        gf->DoDebug->Qvp_logfname = HomePath(QStringLiteral("errors.txt"));
        gf->username = QStringLiteral("tester");
        gf->usergroup = QStringLiteral("Sales Team");
    }

    // The structure of Definition(elements, props), loaded in full from that document (Doc).
    std::unique_ptr<TStructDef> Load(const QString& elements, const QString& props = QStringLiteral("<a1>sinv</a1>"),
                                     const QString& rootAttrs = QString())
    {
        Doc = LoadXMLData(Definition(elements, props, rootAttrs));
        return std::make_unique<TStructDef>(Store.get(), QStringLiteral("sinv"), QStringLiteral("Invoice"), QString(),
                                            Doc);
    }

    QString LogText() const
    {
        QFile f(HomePath(QStringLiteral("errors.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    TGeneralFunctions* gf = nullptr;
    IXMLDocument Doc;
};
