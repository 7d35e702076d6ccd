// The application variables of a session: the settings' <appvars> and the user's qvglo row, loaded
// for the window's forms and for a job run alike.

#include "uAppVars.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QFile>

#include <memory>

namespace {

// One type letter for each line of the variables, "c" where the letters fall short.
void SetTypeLetter(QString& types, int index, QChar letter)
{
    while (types.size() <= index)
        types += u'c';
    types[index] = letter;
}

QString CellText(const TField* f)
{
    return f->IsNull() ? QString() : f->AsString();
}

// The user's row of qvglovar, each column a variable typed as the qvglo structure declares it.
void AddQvGloVariables(TQvProvider* QvPro, TMarvexEVAL& parser)
{
    TDBManager& dbm = *QvPro->dbm;
    TGeneralFunctions& gf = *dbm.gf;
    // A store without the definition table (a bare job database) has no qvglo to read, and the
    // refused probe would be logged as a failure of the job run that loads the variables.
    if (!QvPro->TableFound(QStringLiteral("tstructs")))
        return;
    QString failure;
    {
        std::unique_ptr<TXDS> first, second;
        try {
            first.reset(dbm.GetXDS(nullptr));
            first->SetBuffered(true);
            first->CDS->SetCommandText(QStringLiteral("select name from tstructs where ") + gf.SQLLower +
                                       QStringLiteral("(name) = 'qvglo' and blobno = 1"));
            first->open();
            if (!first->CDS->Eof()) {
                second.reset(dbm.GetXDS(nullptr));
                second->SetBuffered(true);
                second->CDS->SetCommandText(QStringLiteral("select fname, datatype from qvpflds where ") + gf.SQLLower +
                                            QStringLiteral("(tstruct) = 'qvglo'"));
                second->open();
                first->close();
                first->CDS->SetCommandText(QStringLiteral("select * from qvglovar where username = :uname"));
                first->AssignParam(0, gf.username, QStringLiteral("c"));
                first->open();
                TClientDataSet& values = *first->CDS;
                TClientDataSet& types = *second->CDS;
                const bool hasRow = !values.Eof();
                const TField* fname = types.FindField(QStringLiteral("fname"));
                const TField* datatype = types.FindField(QStringLiteral("datatype"));
                if (!gf.AppVars)
                    gf.AppVars = std::make_unique<TStringList>();
                for (int c = 0; c < values.FieldCount(); ++c) {
                    const TField* column = values.Fields(c);
                    const QString columnName = column->FieldName();
                    if (gf.IsDefaultFldName(columnName))
                        continue;
                    const QString value = hasRow ? CellText(column) : QString();
                    QString type;
                    for (types.First(); !types.Eof() && fname && datatype; types.Next())
                        if (SameText(CellText(fname), columnName)) {
                            type = CellText(datatype);
                            break;
                        }
                    if (type.isEmpty()) {
                        type = LowerCase(gf.GetDataType(column->DataType())).left(1);
                        if (type != QLatin1String("d") && type != QLatin1String("n") && type != QLatin1String("c"))
                            type = QStringLiteral("c");
                    }
                    const QChar letter = type[0];
                    const QString name =
                        SameText(columnName, QStringLiteral("qvglovarid")) ? QStringLiteral("qvglo_recordid") : columnName;
                    const int k = gf.AppVars->IndexOfName(name);
                    if (k < 0) {
                        gf.AppVars->Add(name + u'=' + value);
                        SetTypeLetter(gf.AppVarTypes, gf.AppVars->Count() - 1, letter);
                    } else {
                        gf.AppVars->SetValueFromIndex(k, value);
                        SetTypeLetter(gf.AppVarTypes, k, letter);
                    }
                    parser.RegisterVar(name, letter, value);
                }
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            if (const auto* q = dynamic_cast<const EQvError*>(&e))
                failure = q->Message();
        }
        for (std::unique_ptr<TXDS>* q : {&first, &second})
            if (*q) {
                try {
                    (*q)->close();
                } catch (const std::exception&) {
                }
            }
    }
    if (!failure.isEmpty())
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uQvpManager\\AddQvGloVariables - ") + failure);
}

} // namespace

void LoadAppVars(TQvProvider& qvp, TMarvexEVAL& parser)
{
    TQvProvider* QvPro = &qvp;
    TGeneralFunctions& gf = *QvPro->dbm->gf;

    const TXMLNode appvars = gf.GlobalProps ? gf.GlobalProps.ChildNodes().FindNode(QStringLiteral("appvars")) : TXMLNode();
    if (appvars) {
        gf.AppVars = std::make_unique<TStringList>();
        gf.AppVarTypes.clear();
        const TXMLNode millions = appvars.ChildNodes().FindNode(QStringLiteral("millions"));
        if (millions && millions.Text() == QLatin1String("T"))
            gf.Millions = true;
        for (const TXMLNode& element : appvars.ChildNodes()) {
            if (element.NodeType() != ntElement)
                continue;
            const QString name = element.NodeName();
            QString value = element.Attributes(QStringLiteral("value"));
            if (Trim(value).isEmpty()) {
                TStringList script;
                for (const TXMLNode& line : element.ChildNodes())
                    script.Add(line.NodeType() == ntElement ? line.Text() : line.NodeValue());
                parser.EvalExps(&script);
                value = parser.GetVarValue(name);
            }
            gf.AppVars->Add(name + u'=' + value);
            gf.AppVarTypes += u'c';
            parser.RegisterVar(name, u'c', value);
        }
    }
    AddQvGloVariables(QvPro, parser);
    gf.AppVarsLoadDateTime = QvPro->dbm->GetServerDateTime();
    gf.QvpDbDirPath = parser.GetVarValue(QStringLiteral("QvpDbDirPath"));
    if (!gf.QvpDbDirPath.isEmpty() && !gf.QvpDbDirPath.endsWith(u'/'))
        gf.QvpDbDirPath += u'/';
    gf.SysCrossDate = LowerCase(parser.GetVarValue(QStringLiteral("allowcrossdate"))) == QLatin1String("no");
    if (!Trim(gf.AppFontCharSet).isEmpty() && gf.AppfontCDS) {
        // The language names a file of the program's languages folder, nothing outside it.
        const QString file = gf.StartPath + QStringLiteral("languages/") +
                             QvProviderInternal::CheckedBaseName(gf.Applanguage + QStringLiteral(".res"),
                                                                 QStringLiteral("language file"));
        if (QFile::exists(file)) {
            gf.AppfontCDS->Close();
            gf.AppfontCDS->LoadFromFile(file);
            gf.AppfontCDS->Open();
        }
    }
}
