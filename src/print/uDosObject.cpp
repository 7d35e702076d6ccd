// Text print formats: the template read into sections, tables filled row by row, pages laid out.

#include "uDosObject.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QFile>
#include <QSaveFile>

namespace uDosObject {

namespace {

const QString kFiller = QStringLiteral("to be deleted");
const QString kTotalPages = QStringLiteral("&totalpages");
const QString kFormFeed = QString(QChar(12));

// Trimmed of blanks and control characters, lower case: how a keyword line is recognised.
QString KeywordOf(const QString& line)
{
    qsizetype a = 0, b = line.size();
    while (a < b && line[a].unicode() <= 32)
        ++a;
    while (b > a && line[b - 1].unicode() <= 32)
        --b;
    return line.mid(a, b - a).toLower();
}

bool IsBreakChar(QChar c) { return c == u' ' || c == u'-' || c == u'\t'; }

// Word wrap at W columns after spaces, hyphens and tabs; a longer word stays whole.
QStringList Wrap(const QString& text, int W)
{
    QStringList lines;
    QString line;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && !IsBreakChar(text[j]))
            ++j;
        if (j < text.size())
            ++j; // the break character stays with its word
        const QString token = text.mid(i, j - i);
        QString bare = token;
        while (!bare.isEmpty() && (bare.back() == u' ' || bare.back() == u'\t'))
            bare.chop(1);
        if (!line.isEmpty() && line.size() + bare.size() > W) {
            lines << line;
            line.clear();
        }
        line += token;
        i = j;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString PadRight(const QString& s, int n) { return s.size() >= n ? s : s + QString(n - s.size(), u' '); }
QString PadLeft(const QString& s, int n) { return s.size() >= n ? s : QString(n - s.size(), u' ') + s; }


} // namespace

QByteArray TextFileBytes(const QStringList& lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const QString& l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    return ToCp1252(text);
}

TDosObject::TDosObject() = default;
TDosObject::~TDosObject() = default;

TGeneralFunctions* TDosObject::gf() const { return dbm ? dbm->gf : nullptr; }

QString TDosObject::StartPath() const
{
    if (!gf())
        throw EQvError(QStringLiteral("The text print has no database session"));
    return gf()->StartPath;
}

void TDosObject::Message(const QString& text)
{
    // Without a user the message is logged and the run goes on.
    if (gf() && gf()->IsService) {
        if (gf()->DoDebug)
            gf()->DoDebug->Log(gf()->Qvp_logstr + QStringLiteral("\\uDosObject\\PrepareDoc - ") + text);
        return;
    }
    ShowMessage(text);
}

QString TDosObject::RemoveSplCharInPreview(const QString& LineStr)
{
    QString s = LineStr;
    s.remove(QChar(14));
    s.remove(QString(QChar(27)) + u'G' + QChar(27) + u'E');
    s.remove(QChar(15));
    s.remove(QString(QChar(27)) + u'H' + QChar(20) + QChar(18));
    return s;
}

QString TDosObject::ProcessCommand(const QString& cmd)
{
    const QStringList pieces = Trim(cmd).split(u' ');
    QString out;
    for (const QString& p : pieces) {
        if (p.startsWith(u'#'))
            out += QChar(char16_t(StrToInt(p.mid(1))));
        else
            out += p;
    }
    return out;
}

int TDosObject::AddNewLines(const QString& str, QStringList& strList)
{
    const QStringList parts = str.split(u'\n');
    for (const QString& p : parts)
        strList << p;
    return int(parts.size());
}

// --- the run ----------------------------------------------------------------------------------------

void TDosObject::PrepareDoc()
{
    SQLtoCDSList();
    runtblslist.clear();
    if (LinesPerPage.isEmpty())
        LinesPerPage = QStringLiteral("66");
    lpp = StrToInt(Trim(LinesPerPage));
    for (QString line : std::as_const(FormatLines)) {
        if (!PrintMode)
            line = RemoveSplCharInPreview(line);
        const QString kw = KeywordOf(line);
        if (kw.contains(QLatin1String("<table"))) {
            bpretemplate = false;
            auto t = std::make_unique<TTable>();
            ptbl = t.get();
            pTableList.push_back(std::move(t));
            intable = true;
            AddtoStrList(line);
            continue;
        }
        bool keyword = true;
        if (kw == QLatin1String("<commands>")) {
            if (!PrintMode)
                continue; // command lines never reach a preview
            incmd = true;
        } else if (kw == QLatin1String("</commands>")) {
            incmd = false;
        } else if (kw == QLatin1String("<ps>") || kw == QLatin1String("</ps>") || kw == QLatin1String("<rs>") ||
                   kw == QLatin1String("</rs>") || kw == QLatin1String("<re>") || kw == QLatin1String("</re>")) {
            if (incmd)
                AddtoStrList(line);
        } else if (kw == QLatin1String("<rh>")) {
            inrh = true;
            if (!bstpagerep)
                bstreppage = true;
        } else if (kw == QLatin1String("</rh>")) {
            inrh = false;
        } else if (kw == QLatin1String("<ph>")) {
            inph = true;
            if (!bstreppage)
                bstpagerep = true;
        } else if (kw == QLatin1String("</ph>")) {
            inph = false;
        } else if (kw == QLatin1String("<pf>")) {
            inpf = true;
            if (!bendreppage)
                bendpagerep = true;
        } else if (kw == QLatin1String("</pf>")) {
            inpf = false;
        } else if (kw == QLatin1String("<rf>")) {
            inrf = true;
            if (!bendpagerep)
                bendreppage = true;
        } else if (kw == QLatin1String("</rf>")) {
            inrf = false;
        } else if (kw == QLatin1String("<th>")) {
            inth = true;
        } else if (kw == QLatin1String("</th>")) {
            inth = false;
        } else if (kw == QLatin1String("<tf>")) {
            intf = true;
        } else if (kw == QLatin1String("</tf>")) {
            intf = false;
        } else if (kw == QLatin1String("<tdmerge>")) {
            intdmerge = true;
        } else if (kw == QLatin1String("</tdmerge>")) {
            intdmerge = false;
        } else if (kw == QLatin1String("<td>") || kw == QLatin1String("</td>")) {
        } else if (kw == QLatin1String("</table>")) {
            intable = false;
        } else {
            keyword = false;
        }
        if (keyword) {
            bpretemplate = false;
            continue;
        }
        if (bpretemplate)
            pretemplatelist << line;
        else if (incmd || inph || inrh || inpf || inrf || inth || intable || intf)
            AddtoStrList(line);
        else if (!Trim(line).isEmpty())
            posttemplatelist << line;
    }
    if (PrintMode)
        cpslist.insert(0, QString(QChar(27)) + u'C' + QChar(char16_t(lpp)));
    for (const auto& t : pTableList)
        if (t->td.isEmpty() && t->tdmerge.isEmpty())
            throw EQvError(QStringLiteral("Table '") + t->name + QStringLiteral("' has neither data lines nor merge lines"));
    CalculateRecordCount();
    FillTableValues();
    PreparePages();
    if (!AutoGrow) {
        CopyPages();
        ReplaceTableLines();
        LinestobeDeleted();
    }
    ReplacePageTotals();
    if (PrintMode)
        for (qsizetype i = pretemplatelist.size() - 1; i >= 0; --i)
            PrintString.prepend(pretemplatelist[i]);
    QString file;
    if (gf() && gf()->IsService) {
        // The form's name makes a file of the start folder, nothing else.
        const QString base = Trim(formname);
        if (base.isEmpty() || base.contains(u'/') || base.contains(u'\\') || base == QLatin1String("..") ||
            base == QLatin1String("."))
            throw EQvError(QStringLiteral("The print form name '") + formname + QStringLiteral("' is not a file name"));
        file = StartPath() + base + QStringLiteral(".txt");
    } else {
        file = StartPath() + QStringLiteral("dpfile.txt");
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(TextFileBytes(PrintString)) < 0 || !out.commit())
        throw EQvError(QStringLiteral("Cannot create file \"") + file + QStringLiteral("\""));
    OutputFile = file;
}

void TDosObject::SQLtoCDSList()
{
    if (!DSourceNode)
        return;
    const TXMLNodeList nodes = DSourceNode.ChildNodes();
    for (int i = 0; i < nodes.Count(); ++i) {
        const TXMLNode n = nodes.Nodes(i);
        if (!n.NodeName().contains(QLatin1String("sql")))
            continue;
        const QString sql = n.NodeValue();
        if (Trim(sql).isEmpty())
            continue;
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText(sql);
        if (validate) {
            validate->DynamicSQL = sql;
            validate->QueryOpen(q.get(), 1);
        } else {
            q->open();
        }
        pCDSList.push_back(std::move(q));
    }
}

void TDosObject::AddtoStrList(const QString& linestr)
{
    QString line = linestr;
    if (incmd) {
        const QString kw = LowerCase(Trim(line));
        if (kw == QLatin1String("<ps>"))
            incps = true;
        else if (kw == QLatin1String("</ps>"))
            incps = false;
        else if (kw == QLatin1String("<rs>"))
            incrs = true;
        else if (kw == QLatin1String("</rs>"))
            incrs = false;
        else if (kw == QLatin1String("<re>"))
            incre = true;
        else if (kw == QLatin1String("</re>"))
            incre = false;
        else if (incps)
            cpslist << line;
        else if (incrs)
            crslist << line;
        else if (incre)
            crelist << line;
        return;
    }
    if (inph || inrh || inpf || inrf) {
        if (line.contains(u'{'))
            line = ReplaceLine(line, QString());
        AddNewLines(line, inph ? phlist : inrh ? rhlist : inpf ? pflist : rflist);
        return;
    }
    if (inth || intf) {
        if (!ptbl)
            throw EQvError(QStringLiteral("A table header or footer must follow a table opening line"));
        qsizetype p;
        while ((p = line.indexOf(QLatin1String("{#"))) >= 0) {
            const QString tail = line.mid(p + 2);
            const qsizetype close = tail.indexOf(u'}');
            const QString field = Trim(close >= 0 ? tail.left(close) : tail);
            TPreProc* pp = nullptr;
            for (const auto& x : ptbl->ppList)
                if (x->fieldname.compare(field, Qt::CaseInsensitive) == 0)
                    pp = x.get();
            if (!pp) {
                auto made = std::make_unique<TPreProc>();
                made->name = QStringLiteral("<#") + ptbl->name + u'.' + ptbl->source + u'.' + field + u'>';
                made->fieldname = field;
                made->width = int(tail.size()) + 1;
                pp = made.get();
                ptbl->ppList.push_back(std::move(made));
            }
            line = line.left(p) + pp->name;
        }
        line = ReplaceLine(line, QString());
        AddNewLines(line, inth ? ptbl->th : ptbl->tf);
        return;
    }
    if (intdmerge) {
        if (!ptbl) {
            posttemplatelist << line;
            return;
        }
        if (line.contains(u'{'))
            line = ReplaceLine(line, QString());
        ptbl->tdmerge << line;
        return;
    }
    if (intable && ptbl) {
        const QString lower = LowerCase(line);
        if (lower.contains(QLatin1String("<table"))) {
            auto attribute = [&](const QString& word, const QString& other) -> std::optional<QString> {
                const qsizetype p = lower.indexOf(word);
                if (p < 0)
                    return std::nullopt;
                const qsizetype eq = lower.indexOf(u'=', p);
                const QString rest = eq < 0 ? QString() : lower.mid(eq + 1);
                const qsizetype o = rest.indexOf(other);
                const QString value = o >= 0 ? rest.left(o) : rest.left(rest.indexOf(u'>'));
                return LowerCase(Trim(value));
            };
            const auto name = attribute(QStringLiteral("name"), QStringLiteral("source"));
            const auto source = attribute(QStringLiteral("source"), QStringLiteral("name"));
            if (!name)
                Message(QStringLiteral("Table must have name"));
            if (!source)
                Message(QStringLiteral("Table must have source"));
            ptbl->name = name.value_or(QString());
            ptbl->source = source.value_or(QString());
            return;
        }
        const QString kw = Trim(line);
        if (kw == QLatin1String("<td>") || kw == QLatin1String("</td>"))
            return;
        ptbl->td << ptbl->Key() + line;
    }
}

void TDosObject::CalculateRecordCount()
{
    for (const auto& t : pTableList) {
        const QString source = LowerCase(t->source);
        int count = 0;
        if (source.contains(QLatin1String("dc"))) {
            if (StoreData)
                count = StoreData->GetRowCount(StrToInt(source.mid(2)));
        } else if (source.contains(QLatin1String("sql"))) {
            const int n = StrToInt(source.mid(3));
            if (n >= 1 && n <= int(pCDSList.size()))
                count = pCDSList[std::size_t(n - 1)]->CDS->RecordCount();
        }
        runtblslist << t->name + u'=' + QString::number(count);
    }
}

void TDosObject::FillTableValues()
{
    for (std::size_t i = 0; i < pTableList.size(); ++i) {
        TTable& t = *pTableList[i];
        ptbl = &t;
        const int M = int(t.tdmerge.size()), T = int(t.td.size());
        const QString item = runtblslist[qsizetype(i)];
        const int rows = StrToInt(item.mid(item.lastIndexOf(u'=') + 1));
        const int key = int(t.Key().size());
        int k = 0;
        for (; k < rows; ++k) {
            rowNumber = k;
            QString line = T > 0 ? t.td[0].mid(key) : QString();
            for (std::size_t j = 0; j < t.ppList.size(); ++j) {
                TPreProc& pp = *t.ppList[j];
                if (!line.contains(pp.fieldname))
                    continue;
                // The n-th "{" is paired with the n-th "}".
                qsizetype open = -1, close = -1;
                while (true) {
                    open = line.indexOf(u'{', open + 1);
                    close = line.indexOf(u'}', close + 1);
                    if (open < 0 || close < 0)
                        break;
                    if (Trim(line.mid(open + 1, close - open - 1)) == pp.fieldname) {
                        line.insert(open, u'<' + QString::number(i) + u',' + QString::number(j) + u'>');
                        pp.fieldwidth = int(close - open + 1);
                        break;
                    }
                }
            }
            if (k < M) {
                line = t.tdmerge[k] + line.mid(t.tdmerge[k].size());
            } else if (!AutoGrow && M > 0 && (M >= T || k % T < M)) {
                const QString& m = t.tdmerge[k % M];
                line = m + line.mid(m.size());
            }
            AddNewLines(ReplaceLine(line, t.source), t.value);
        }
        if (AutoGrow || M > k) {
            for (int m = k; m < M; ++m)
                t.value << t.tdmerge[m];
        } else if (M > 0 && (M >= T || k % T < M)) {
            for (int m = k % M; m < M; ++m)
                t.value << t.tdmerge[m];
        }
    }
    rowNumber = 0;
}

QString TDosObject::ReplaceLine(const QString& LineStr, const QString& Source)
{
    QStringList block{QString()};
    QString rest = LineStr;
    QString source = Source;
    while (rest.contains(u'{')) {
        const qsizetype p1 = rest.indexOf(u'{');
        const qsizetype p2 = rest.indexOf(u'}');
        if (p2 <= p1)
            break;
        QString placeholder = rest.mid(p1 + 1, p2 - p1 - 1) + QStringLiteral("  ");
        const int W = int(placeholder.size());
        block[0] += rest.left(p1);
        rest = rest.mid(p2 + 1);
        QString value;
        const qsizetype dot = placeholder.indexOf(u'.');
        if (dot >= 0) {
            const QString own = placeholder.left(dot);
            if (!Source.isEmpty())
                source = own;
            placeholder = PadRight(placeholder.mid(dot + 1), W);
            value = ReplaceValue(placeholder, own);
        } else {
            value = source.isEmpty() ? ReplaceValue(placeholder) : ReplaceValue(placeholder, source);
        }
        const int c = int(block[0].size());
        const QStringList parts = value.split(u'\n');
        block[0] += parts[0];
        for (qsizetype n = 1; n < parts.size(); ++n) {
            if (n < block.size())
                block[n] = PadRight(block[n], c) + parts[n];
            else
                block << QString(c, u' ') + parts[n];
        }
    }
    block.last() += rest;
    return block.join(u'\n');
}

QString TDosObject::Fit(const QString& value, int W) const
{
    if (value.size() < W) {
        if (FType == QLatin1String("c") || FType == QLatin1String("d"))
            return PadRight(value, W);
        return PadLeft(value, W);
    }
    if (value.size() == W)
        return value;
    const QStringList lines = Wrap(value, W);
    QStringList padded;
    for (const QString& l : lines)
        padded << PadRight(l, W);
    QString s = padded.join(u'\n');
    if (value.endsWith(u'\n'))
        s += u'\n';
    return s;
}

QString TDosObject::ReplaceValue(const QString& FName)
{
    const int W = int(FName.size());
    const QString name = Trim(FName);
    QString value;
    pFld fld = StoreData && StoreData->structdef ? StoreData->structdef->GetField(name) : nullptr;
    if (fld) {
        FType = LowerCase(fld->DataType.left(1));
        value = StoreData->GetFieldValue(name, 1);
    } else {
        Message(QStringLiteral("Fieldname '") + name + QStringLiteral("' is not found."));
    }
    return Fit(value, W);
}

QString TDosObject::ReplaceValue(const QString& FName, const QString& Source)
{
    const int W = int(FName.size());
    const QString name = Trim(FName);
    const QString source = LowerCase(Source);
    if (source.contains(QLatin1String("dc"))) {
        QString value;
        pFld fld = StoreData && StoreData->structdef ? StoreData->structdef->GetField(name) : nullptr;
        if (fld) {
            FType = LowerCase(fld->DataType.left(1));
            value = StoreData->GetFieldValue(name, rowNumber + 1);
        } else {
            Message(QStringLiteral("Fieldname '") + name + QStringLiteral("' is not found."));
        }
        return Fit(value, W);
    }
    if (source.contains(QLatin1String("sql"))) {
        const int n = StrToInt(source.mid(3));
        QString value;
        try {
            if (n < 1 || n > int(pCDSList.size()))
                throw EQvError(QStringLiteral("List index out of bounds (") + QString::number(n - 1) + u')');
            TClientDataSet& cds = *pCDSList[std::size_t(n - 1)]->CDS;
            const TField* f = cds.FindField(name);
            if (!f)
                throw EQvError(name + QStringLiteral(": Field not found"));
            const QString kind = gf()->GetDataType(f->DataType());
            FType = kind == QLatin1String("Numeric") ? QStringLiteral("n")
                    : kind == QLatin1String("Date")  ? QStringLiteral("d")
                                                     : QStringLiteral("c");
            if (rowNumber < cds.RecordCount()) {
                cds.SetRecNo(rowNumber + 1);
                value = f->IsNull() ? QString() : f->AsString();
            }
        } catch (const EQvError& e) {
            if (gf() && gf()->DoDebug)
                gf()->DoDebug->Log(gf()->Qvp_logstr + QStringLiteral("\\uDosObject\\ReplaceValue - ") + e.Message());
            Message(u'\'' + Source + QStringLiteral("' not found."));
            return QString(W, u' ');
        }
        return Fit(value, W);
    }
    return Fit(QString(), W);
}

// --- pages ---------------------------------------------------------------------------------------------

void TDosObject::WritePageHeader()
{
    for (qsizetype i = 0; i < cpslist.size(); ++i)
        PrintString << (i == 0 ? cpslist[i] : ProcessCommand(cpslist[i]));
    PrintString << phlist;
}

void TDosObject::WritePageFooter() { PrintString << pflist; }

void TDosObject::WriteReportHeader()
{
    for (const QString& c : std::as_const(crslist))
        PrintString << ProcessCommand(c);
    PrintString << rhlist;
}

void TDosObject::WriteReportFooter()
{
    for (const QString& c : std::as_const(crelist))
        PrintString << ProcessCommand(c);
    PrintString << rflist;
}

void TDosObject::InsertReportHeader(int j)
{
    for (const QString& c : std::as_const(crslist))
        PrintString.insert(j++, ProcessCommand(c));
    for (const QString& l : std::as_const(rhlist))
        PrintString.insert(j++, l);
}

void TDosObject::InsertReportFooter(int j)
{
    for (const QString& c : std::as_const(crelist))
        PrintString.insert(j++, ProcessCommand(c));
    for (const QString& l : std::as_const(rflist))
        PrintString.insert(j++, l);
}

void TDosObject::PreparePages()
{
    PrintString.clear();
    WritePageHeader();
    if (!bstreppage)
        insrepindex = int(PrintString.size());
    if (AutoGrow)
        AutoGrowTable();
    else
        WriteTable();
}

void TDosObject::WriteTable()
{
    for (const auto& t : pTableList) {
        PrintString << t->th;
        const int T = int(t->td.size()), M = int(t->tdmerge.size());
        if (T > 0) {
            const QString key = t->Key();
            const QString data = t->td[0].mid(key.size());
            for (int j = 0; j < std::max(T, M); ++j) {
                if (j < T)
                    PrintString << key + (j < M ? t->tdmerge[j] + data.mid(t->tdmerge[j].size()) : data);
                else
                    PrintString << t->tdmerge[j];
            }
        }
        PrintString << t->tf;
    }
}

void TDosObject::PageNumberLine(int page, const QString& of)
{
    PrintString << QString();
    PrintString << QStringLiteral("Page No ") + QString::number(page) + u'/' + of;
}

void TDosObject::ClosingLines(int page)
{
    PageNumberLine(page, QString::number(page));
    if (PrintMode)
        PrintString << posttemplatelist;
    PrintString << kFormFeed << QString();
}

void TDosObject::CopyPages()
{
    WritePageFooter();
    int pages = 1;
    for (const auto& t : pTableList) {
        const int S = std::max(t->td.size(), t->tdmerge.size());
        if (S > 0)
            pages = std::max(pages, int((t->value.size() + S - 1) / S));
    }
    const QStringList skeleton = PrintString;
    for (int page = 1; page < pages; ++page) {
        PageNumberLine(page, QString::number(pages));
        PrintString << kFormFeed;
        PrintString << skeleton;
    }
    InsertReportHeader(insrepindex);
    if (bendreppage)
        InsertReportFooter(int(PrintString.size() - pflist.size()));
    else
        InsertReportFooter(int(PrintString.size()));
    totalpages = pages;
    ClosingLines(pages);
}

void TDosObject::ReplaceTableLines()
{
    const QString filler = AutoSize ? kFiller : QString();
    for (const auto& t : pTableList) {
        const QString key = t->Key();
        if (key.isEmpty())
            continue;
        const int T = int(t->td.size()), M = int(t->tdmerge.size());
        int i = 0;
        for (QString& line : PrintString) {
            if (!line.contains(key))
                continue;
            if (i < t->value.size())
                line = t->value[i];
            else if (T > M)
                line = (i % T < M) ? t->tdmerge[i % T] : filler;
            else
                line = t->tdmerge[i % M];
            ++i;
        }
    }
}

void TDosObject::LinestobeDeleted() { PrintString.removeAll(kFiller); }

void TDosObject::ReplacePageTotals()
{
    for (QString& line : PrintString) {
        for (std::size_t i = 0; i < pTableList.size(); ++i) {
            TTable& t = *pTableList[i];
            for (std::size_t j = 0; j < t.ppList.size(); ++j) {
                TPreProc& pp = *t.ppList[j];
                const QString marker = u'<' + QString::number(i) + u',' + QString::number(j) + u'>';
                const qsizetype at = line.indexOf(marker);
                if (at >= 0) {
                    line.remove(at, marker.size());
                    // Only the placeholder's own columns hold the value; blank counts 0.
                    const QString text = Trim(line.mid(at, pp.fieldwidth));
                    if (!text.isEmpty())
                        pp.value += StrToFloat(text);
                } else {
                    const qsizetype tok = line.indexOf(pp.name);
                    if (tok >= 0)
                        line.replace(tok, pp.name.size(), PadLeft(FloatToStr(pp.value), pp.width));
                }
            }
        }
    }
}

void TDosObject::AutoGrowTable()
{
    InsertReportHeader(insrepindex);
    int page = 1;
    auto recount = [&] { return int(PrintString.size() - cpslist.size() - crslist.size()); };
    int L = recount();
    auto pageBreak = [&] {
        PageNumberLine(page, kTotalPages);
        totalpageslno += u',' + QString::number(PrintString.size() - 1);
        PrintString << kFormFeed;
        ++page;
    };
    for (std::size_t ti = 0; ti < pTableList.size(); ++ti) {
        TTable& t = *pTableList[ti];
        const int th = int(t.th.size()), tf = int(t.tf.size()), pf = int(pflist.size()), rf = int(rflist.size());
        if (lpp - 6 > L + th + tf + pf + 1) {
            PrintString << t.th;
        } else {
            WritePageFooter();
            pageBreak();
            WritePageHeader();
            PrintString << t.th;
            L = int(phlist.size()) + th;
        }
        if (page == 1)
            L = recount();
        for (qsizetype r = 0; r < t.value.size(); ++r) {
            if (L + tf + pf + rf == lpp - 6) {
                PrintString << t.value[r];
                PrintString << t.tf;
                WritePageFooter();
                const bool last = ti + 1 == pTableList.size() && r + 1 == t.value.size();
                if (last) {
                    if (bendreppage)
                        InsertReportFooter(int(PrintString.size() - pflist.size()));
                    else
                        WriteReportFooter();
                    totalpages = page;
                    ClosingLines(page);
                    ReplaceTotalPageNumber();
                    return;
                }
                pageBreak();
                L = int(phlist.size());
                WritePageHeader();
                if (r + 1 < t.value.size())
                    PrintString << t.th;
            } else {
                PrintString << t.value[r];
                ++L;
            }
        }
        PrintString << t.tf;
    }
    if (bendreppage) {
        WriteReportFooter();
        WritePageFooter();
    } else {
        WritePageFooter();
        WriteReportFooter();
    }
    totalpages = page;
    ClosingLines(page);
    ReplaceTotalPageNumber();
}

void TDosObject::ReplaceTotalPageNumber()
{
    const QStringList indexes = totalpageslno.split(u',', Qt::SkipEmptyParts);
    for (const QString& s : indexes) {
        QString& line = PrintString[s.toInt()];
        const qsizetype p = line.indexOf(kTotalPages);
        if (p >= 0)
            line.replace(p, kTotalPages.size(), QString::number(totalpages));
    }
    totalpageslno.clear();
}

} // namespace uDosObject
