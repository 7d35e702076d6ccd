// The go-online window's lists: what can be converted (and how its last conversion went), what
// was converted (and how its last validation went), their kind filters, search, sorting and
// error viewer, and the validation run over the checked definitions.
#include "uGoOnLineSaveTstruct.h"

#include "CheckListControls.h"
#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineListParts.h"
#include "uStoredDates.h"
#include "uIViewTables.h"
#include "uOnlineValidate.h"
#include "uQvProvider.h"
#include "uStructInTable.h"
#include "uXDS.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Column 0 holds only the check box, so the texts start at 1: type, name, caption, two dates and
// the status at 6. Both lists use this layout, which search, sorting and the error link rely on.
constexpr int kStatusColumn = 6;

// The status column draws "Error" as a link: blue and underlined.
class TStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the item first; called later, it would overwrite
        // the link's font and colours.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == kStatusColumn && index.data().toString() == QLatin1String("Error")) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, Qt::blue);
            // A selected row is drawn with the highlight colour, so that one is set too, or the
            // link would lose its blue on selection.
            option->palette.setColor(QPalette::HighlightedText, Qt::blue);
        }
    }
};

// A field missing from the result and a null value both read as an empty text, so callers can fill
// a row without testing each column.
QString Col(TClientDataSet& cds, const char* field)
{
    TField* f = cds.FindField(QLatin1String(field));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// The items of a check list at once (an empty caption, unchecked, the texts as sub-items); no
// change is signalled for them.
void AddItems(QTreeWidget* list, const QList<QStringList>& rows)
{
    // The items are built without a parent and handed over in a single call, after which the list
    // owns them.
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const QStringList& r : rows) {
        auto* item = new QTreeWidgetItem();
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // Text i goes to column i + 1, because column 0 is the check box: r[0], the type, lands in
        // column 1 and r[5], the status, in column 6.
        for (int i = 0; i < r.size(); ++i)
            item->setText(i + 1, r[i]);
        items << item;
    }
    list->addTopLevelItems(items);
}

QRadioButton* NewRadio(QWidget* parent, const char* name, const QString& caption, int x, int y, int w)
{
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 20);
    return b;
}

QCheckBox* NewBox(QWidget* parent, const char* name, const QString& caption, int x, int y, int w)
{
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 20);
    return b;
}

// The data set is created at first use and then kept by the window. It is closed before its
// command text changes, so a repeated call reads the rows afresh.
void Reopen(std::unique_ptr<TXDS>& x, TQvProvider* p, const QString& sql)
{
    if (!x)
        x.reset(p->dbm->GetXDS(nullptr));
    x->close();
    x->SetBuffered(true);
    x->CDS->SetCommandText(sql);
    x->open();
}

QString WithoutTrailingBreak(QString text)
{
    // Removes a single closing line break: "a\r\nb\r\n" becomes "a\r\nb". A list without lines
    // stays empty, which the caller takes as no error.
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    return text;
}

} // namespace

// ---- Parts shared with the window's construction ------------------------------------------------

QLineEdit* SearchEdit(QWidget* parent, const char* name, int x, int y)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, 240, 22);
    e->setToolTip(QStringLiteral("Type text to search"));
    e->setPlaceholderText(QStringLiteral("Type text to search"));
    return e;
}

QToolButton* FindButton(QWidget* parent, const char* name, int x, int y)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, 26, 22);
    b->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    return b;
}

void PrepareList(QTreeWidget* list)
{
    // The list is the delegate's parent and so frees it; the view itself does not take ownership
    // of a delegate.
    list->setItemDelegate(new TStatusDelegate(list));
    // Without tracking, move events arrive only while a button is held, and the pointer could not
    // change over an "Error" cell.
    list->viewport()->setMouseTracking(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// ---- The error viewer ---------------------------------------------------------------------------

TfmGoOnLineValErrorForm::TfmGoOnLineValErrorForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmGoOnLineValErrorForm"));
    setWindowTitle(QStringLiteral("Validate Error"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The size is fixed because the text box is placed by coordinates and no layout would resize
    // it with the dialog.
    setFixedSize(649, 381);
    memError = new QPlainTextEdit(this);
    memError->setObjectName(QStringLiteral("memError"));
    memError->setGeometry(0, 0, 649, 381);
    // Long statements stay on one line and are reached with the horizontal scroll bar.
    memError->setLineWrapMode(QPlainTextEdit::NoWrap);
    memError->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// ---- The validation panel -----------------------------------------------------------------------

void TfmGoOnLineSaveTstruct::BuildValidationPanel()
{
    // Radio buttons with the same parent exclude each other in Qt, so these three form a group
    // apart from those on other panels. None is checked here; rbValidationClick makes the first
    // choice.
    rbValShowAll = NewRadio(pnlValidation, "rbValShowAll", QStringLiteral("Show all"), 10, 4, 100);
    rbValShowError = NewRadio(pnlValidation, "rbValShowError", QStringLiteral("Show error"), 120, 4, 100);
    rbShowToBeValidated =
        NewRadio(pnlValidation, "rbShowToBeValidated", QStringLiteral("Show to be validated"), 230, 4, 160);
    btnEdValSearch = SearchEdit(pnlValidation, "btnEdValSearch", 700, 2);
    sbValSearch = FindButton(pnlValidation, "sbValSearch", 945, 2);
    listValStructures = NewCheckListView(pnlValidation, "listValStructures",
                                         {QStringLiteral("Type"), QStringLiteral("Transid"), QStringLiteral("Caption"),
                                          QStringLiteral("ConvertedOn"), QStringLiteral("ValidatedOn"),
                                          QStringLiteral("Status")});
    listValStructures->setGeometry(10, 28, 961, 340);
    // Seven widths for six captions: the first, 26, is the check box column.
    const int widths[] = {26, 65, 125, 225, 148, 148, 200};
    for (int i = 0; i < 7; ++i)
        listValStructures->setColumnWidth(i, widths[i]);
    chkListValStructures = NewSelectAllBox(listValStructures, "chkListValStructures");
    valChecks = std::make_unique<TCheckList>(listValStructures, chkListValStructures);
    PrepareList(listValStructures);
    chkValTstruct = NewBox(pnlValidation, "chkValTstruct", QStringLiteral("Show Tstructs"), 10, 374, 120);
    chkValIview = NewBox(pnlValidation, "chkValIview", QStringLiteral("Show Iviews"), 140, 374, 120);
    // Set before the signals are connected, and setChecked does not emit clicked anyway, so this
    // does not flip the kind filter.
    chkValTstruct->setChecked(true);
    chkValIview->setChecked(true);
    sbValidation = new QPushButton(QStringLiteral("Validate"), pnlValidation);
    sbValidation->setObjectName(QStringLiteral("sbValidation"));
    sbValidation->setGeometry(800, 412, 80, 26);
    sbValCancel = new QPushButton(QStringLiteral("&Cancel"), pnlValidation);
    sbValCancel->setObjectName(QStringLiteral("sbValCancel"));
    sbValCancel->setGeometry(890, 412, 80, 26);
    // Return in the search field ends the typing there, not the form: no button is the dialog's
    // default.
    sbValidation->setAutoDefault(false);
    sbValCancel->setAutoDefault(false);

    // The edits' clear buttons.
    const auto clearAction = [this](QLineEdit* e, void (TfmGoOnLineSaveTstruct::*handler)()) {
        QAction* a = e->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    // This edit belongs to the conversion panel, so it must exist before the validation panel is
    // built.
    clearAction(btnEdSearch, &TfmGoOnLineSaveTstruct::btnEdSearchRightButtonClick);
    clearAction(btnEdValSearch, &TfmGoOnLineSaveTstruct::btnEdValSearchRightButtonClick);

    // The toggled signal also comes when code checks the button, which rbValidationClick uses to
    // load the first list. It comes for the button being switched off as well, so the handlers
    // test isChecked.
    connect(rbValShowAll, &QRadioButton::toggled, this, [this] { RunGuarded([this] { rbValShowAllClick(); }); });
    connect(rbValShowError, &QRadioButton::toggled, this, [this] { RunGuarded([this] { rbValShowErrorClick(); }); });
    connect(rbShowToBeValidated, &QRadioButton::toggled, this,
            [this] { RunGuarded([this] { rbShowToBeValidatedClick(); }); });
    // The kind boxes use clicked, which only the user causes. With toggled, setting a box from
    // code would flip the shared filter too.
    connect(chkValTstruct, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkValTstructClick(); }); });
    connect(chkValIview, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkValIviewClick(); }); });
    connect(sbValidation, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbValidationClick(); }); });
    connect(sbValCancel, &QPushButton::clicked, this, [this] { sbCancelClick(); });
    connect(sbValSearch, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbValSearchClick(); }); });
    connect(listValStructures->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { RunGuarded([this, c] { listValStructuresColumnClick(c); }); });
}

// ---- Conversion lists ---------------------------------------------------------------------------

void TfmGoOnLineSaveTstruct::rbShowAllClick()
{
    // A change of choice signals twice, once for the button left and once for the one chosen; only
    // the latter loads the list.
    if (rbShowAll->isChecked())
        ShowAllStructures(FStructureCode);
}

void TfmGoOnLineSaveTstruct::rbShowErrorClick()
{
    if (rbShowError->isChecked())
        ShowErrorStructures(FStructureCode);
}

void TfmGoOnLineSaveTstruct::rbShowToBeMovedClick()
{
    if (rbShowToBeMoved->isChecked())
        ShowStructuresToBeMoved(FStructureCode);
}

// Reads the list again under the choice in force, after a kind box changed the filter. With no
// button checked nothing is loaded.
void TfmGoOnLineSaveTstruct::ReloadConversionList()
{
    if (rbShowAll->isChecked())
        ShowAllStructures(FStructureCode);
    else if (rbShowError->isChecked())
        ShowErrorStructures(FStructureCode);
    else if (rbShowToBeMoved->isChecked())
        ShowStructuresToBeMoved(FStructureCode);
}

void TfmGoOnLineSaveTstruct::ReloadValidationList()
{
    if (rbValShowAll->isChecked())
        ShowValidationList();
    else if (rbValShowError->isChecked())
        rbValShowErrorClick();
    else if (rbShowToBeValidated->isChecked())
        rbShowToBeValidatedClick();
}

// The kind filter is one code for both panels, flipped by each box (not read from it).
void TfmGoOnLineSaveTstruct::chkTStructClick()
{
    // Position 0 stands for tstructs and position 1 for iviews: "11" becomes "01", which leaves
    // only the iviews. The code needs both characters, since they are read and written by
    // position.
    FStructureCode[0] = FStructureCode.at(0) == u'1' ? u'0' : u'1';
    ReloadConversionList();
}

void TfmGoOnLineSaveTstruct::chkIviewClick()
{
    FStructureCode[1] = FStructureCode.at(1) == u'1' ? u'0' : u'1';
    ReloadConversionList();
}

void TfmGoOnLineSaveTstruct::chkValTstructClick()
{
    // Flips the same character as the conversion panel's box but reloads only this panel's list;
    // the other panel uses the new filter at its next load.
    FStructureCode[0] = FStructureCode.at(0) == u'1' ? u'0' : u'1';
    ReloadValidationList();
}

void TfmGoOnLineSaveTstruct::chkValIviewClick()
{
    FStructureCode[1] = FStructureCode.at(1) == u'1' ? u'0' : u'1';
    ReloadValidationList();
}

// Definitions come from the application's database and statuses from the definition database. As
// the two are read through different providers, the rows are matched in memory by name and not by
// an SQL join.
void TfmGoOnLineSaveTstruct::OpenStructureSets()
{
    Reopen(AppTstructXDS, Qvpro,
           QStringLiteral("select distinct(name) as name, '1' as srlno, 'TStruct' as stype, caption,updatedon from "
                          "tstructs order by name"));
    Reopen(AppIviewXDS, Qvpro,
           QStringLiteral("select distinct(name) as name, '2' as srlno, 'IView' as stype, caption,updatedon from "
                          "iviews order by name"));
    Reopen(DefTStructXDS, defQvpro,
           QStringLiteral("select structname,convertedon,status from QvOnlineStatus where StructType = 'TStruct' "
                          "order by structname"));
    Reopen(DefIviewXDS, defQvpro,
           QStringLiteral("select structname,convertedon,status from QvOnlineStatus where StructType = 'IView' "
                          "order by structname"));
}

// The code's two characters choose the kinds. With both chosen, the tstructs are listed before the
// iviews in either branch.
void TfmGoOnLineSaveTstruct::ShowAllStructures(const QString& code)
{
    const bool tstructs = code.at(0) == u'1', iviews = code.at(1) == u'1';
    if (bAutoConversion) {
        // Nothing is converted yet: the application's definitions alone.
        if (!tstructs && !iviews) {
            // With no kind chosen there is no select to run, so the list is just emptied.
            checks->Clear();
            return;
        }
        QString sql;
        if (tstructs)
            sql = QStringLiteral("select distinct(name) as name, '1' as srlno, 'TStruct' as stype, "
                                 "caption,updatedon,'' as convertedOn,'' as status from tstructs ");
        if (iviews)
            sql += tstructs ? QStringLiteral(" union select distinct(name) as name, '2' as srlno, "
                                             "'IView' as stype, caption,updatedon,'' as convertedOn,'' as status from iviews")
                            : QStringLiteral("select distinct(name) as name, '2' as srlno, 'IView' as stype, "
                                             "caption,updatedon,'' as convertedOn,'' as status from iviews ");
        // Column 2 is srlno and column 1 the name: tstructs ("1") come before iviews ("2"), each
        // by name. Positions also work for a union, where the order applies to the combined
        // result.
        sql += QStringLiteral(" order by 2,1");
        std::unique_ptr<TXDS> q(Qvpro->dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText(sql);
        q->open();
        // Cleared only after the query has opened, so a failing query leaves the shown list in
        // place.
        checks->Clear();
        if (!q->CDS->IsEmpty())
            FillFromDataSet(Qvpro, *q);
        q->close();
        return;
    }
    checks->Clear();
    OpenStructureSets();
    if (tstructs)
        FillAllStructures(*DefTStructXDS, *AppTstructXDS);
    if (iviews)
        FillAllStructures(*DefIviewXDS, *AppIviewXDS);
}

namespace {

// The status rows of a kind by name, compared ignoring case: converted on and status.
QHash<QString, QStringList> StatusByName(TXDS& status)
{
    QHash<QString, QStringList> out;
    TClientDataSet& st = *status.CDS;
    for (st.First(); !st.Eof(); st.Next()) {
        // Keys are lower case, so "Sales" and "sales" match whatever the two databases hold. Of
        // several rows for one name the first is kept.
        const QString key = Col(st, "structname").toLower();
        if (!out.contains(key))
            out.insert(key, {Col(st, "convertedon"), Col(st, "status")});
    }
    return out;
}

} // namespace

// Walks the application's definitions and looks up the status of each. A definition without a
// status gets two empty texts, and a status whose definition is gone from the application is not
// listed.
void TfmGoOnLineSaveTstruct::FillAllStructures(TXDS& status, TXDS& app)
{
    const QHash<QString, QStringList> byName = StatusByName(status);
    QList<QStringList> rows;
    TClientDataSet& a = *app.CDS;
    rows.reserve(a.RecordCount());
    for (a.First(); !a.Eof(); a.Next()) {
        const QString name = Col(a, "name");
        // These four values and the two added below make the six columns in list order; a row of
        // another length would put the status in the wrong column.
        QStringList r{Col(a, "stype"), name, Col(a, "caption"), FormatListDate(Qvpro, Col(a, "updatedon"))};
        const auto it = byName.constFind(name.toLower());
        if (it != byName.constEnd())
            r << it->at(0) << it->at(1);
        else
            r << QString() << QString();
        rows << r;
    }
    AddItems(listStructures, rows);
}

// Works from the status table alone, which also stores caption and modification date, so the
// application's database is not asked. A definition never converted has no row there and does not
// appear.
void TfmGoOnLineSaveTstruct::ShowErrorStructures(const QString& code)
{
    const bool tstructs = code.at(0) == u'1', iviews = code.at(1) == u'1';
    if (!tstructs && !iviews) {
        checks->Clear();
        return;
    }
    QString sql;
    if (tstructs)
        sql = QStringLiteral("select distinct(StructName) as name, '1' as srlno, 'TStruct' as stype, Structcaption as "
                             "caption,updatedon,ConvertedOn,Status from QvOnLineStatus where StructType = 'TStruct' and "
                             "Status <> 'Saved' ");
    if (iviews)
        sql += tstructs ? QStringLiteral(" union select distinct(StructName) as name, '2' as srlno, "
                                         "'IView' as stype, Structcaption as caption,updatedon,ConvertedOn,Status from "
                                         "QvOnLineStatus where StructType = 'IView' and Status <> 'Saved'  ")
                        : QStringLiteral("select distinct(StructName) as name, '2' as srlno, 'IView' as stype, "
                                         "Structcaption as caption,updatedon,ConvertedOn,Status from QvOnLineStatus "
                                         "where  StructType = 'IView' and Status <> 'Saved' ");
    // The same ordering as in the full list; the selects before it end in a blank, which keeps the
    // joined text valid SQL.
    sql += QStringLiteral("order by 2,1");
    std::unique_ptr<TXDS> q(defQvpro->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(sql);
    q->open();
    checks->Clear();
    FillFromDataSet(defQvpro, *q);
    q->close();
}

// The list is emptied once here, because FillToBeMoved only appends and may run for both kinds.
void TfmGoOnLineSaveTstruct::ShowStructuresToBeMoved(const QString& code)
{
    checks->Clear();
    OpenStructureSets();
    if (code.at(0) == u'1')
        FillToBeMoved(*DefTStructXDS, *AppTstructXDS);
    if (code.at(1) == u'1')
        FillToBeMoved(*DefIviewXDS, *AppIviewXDS);
}

void TfmGoOnLineSaveTstruct::FillToBeMoved(TXDS& status, TXDS& app)
{
    // Never converted, or not saved by its last conversion; a saved one is not listed, however
    // recently it was modified.
    const QHash<QString, QStringList> byName = StatusByName(status);
    QList<QStringList> rows;
    TClientDataSet& a = *app.CDS;
    for (a.First(); !a.Eof(); a.Next()) {
        const QString name = Col(a, "name");
        const auto it = byName.constFind(name.toLower());
        // Only the exact status "Saved" hides a definition. One with "Error" is listed along with
        // its last conversion date, one without a status row with empty columns.
        if (it != byName.constEnd() && it->at(1) == QLatin1String("Saved"))
            continue;
        QStringList r{Col(a, "stype"), name, Col(a, "caption"), FormatListDate(Qvpro, Col(a, "updatedon"))};
        if (it != byName.constEnd())
            r << it->at(0) << it->at(1);
        else
            r << QString() << QString();
        rows << r;
    }
    AddItems(listStructures, rows);
}

// Both callers' queries give their columns the same names, so one loop serves application and
// status rows. The provider only decides how the modification date is read and written; the
// conversion date is shown as read.
void TfmGoOnLineSaveTstruct::FillFromDataSet(TQvProvider* provider, TXDS& ds)
{
    QList<QStringList> rows;
    TClientDataSet& c = *ds.CDS;
    for (c.First(); !c.Eof(); c.Next())
        rows << QStringList{Col(c, "stype"),
                            Col(c, "name"),
                            Col(c, "caption"),
                            FormatListDate(provider, Col(c, "updatedon")),
                            Col(c, "convertedon"),
                            Col(c, "status")};
    AddItems(listStructures, rows);
}

QString TfmGoOnLineSaveTstruct::SessionDateText(TQvProvider* provider, TDateTime t)
{
    // One format record for every date the lists show: the session's.
    const TGeneralFunctions* gf = provider && provider->dbm ? provider->dbm->gf : nullptr;
    // Without a session the program's default format is used, so a date is still shown.
    return gf ? DateTimeToStr(t, gf->ShortDateFormat) : DateTimeToStr(t);
}

// The reading counterpart of SessionDateText: it uses the same format choice, so a text written by
// that method for the same provider can be read back. It returns false and raises nothing when the
// text is no date.
bool TfmGoOnLineSaveTstruct::ReadSessionDateText(TQvProvider* provider, const QString& text, TDateTime& t)
{
    const TGeneralFunctions* gf = provider && provider->dbm ? provider->dbm->gf : nullptr;
    return gf ? TryStrToDateTime(text, t, gf->ShortDateFormat) : TryStrToDateTime(text, t);
}

QString TfmGoOnLineSaveTstruct::FormatListDate(TQvProvider* provider, const QString& text) const
{
    // A missing date stays empty and is not logged as an invalid one.
    if (text.isEmpty())
        return QString();
    // A stamp the program wrote is in the server's own form (as ConvertToDBDateTime writes it),
    // whatever the locale: read so first, or a day past the twelfth fails under a month-first
    // locale and an earlier one is read with day and month swapped.
    const QString dbtype =
        provider && provider->dbm && provider->dbm->Connection ? provider->dbm->Connection->DbType : QString();
    TDateTime t;
    if (ReadStoredDateTime(dbtype, text, t))
        return SessionDateText(provider, t);
    QString s = text;
    const QChar sep = fstring.DateSeparator;
    // The second attempt accepts any of the three usual separators by turning them into the one
    // fstring expects: if that is "/", then "13-04-2020" is read as "13/04/2020". Separators of
    // the time part are left alone.
    for (QChar& c : s)
        if (c == u'/' || c == u'-' || c == u'.')
            c = sep;
    if (TryStrToDateTime(s, t, fstring))
        return SessionDateText(provider, t);
    const QString m = QLatin1Char('\'') + s + QStringLiteral("' is not a valid date and time");
    TGeneralFunctions* gf = provider && provider->dbm ? provider->dbm->gf : nullptr;
    if (gf && gf->DoDebug) {
        gf->DoDebug->Log(m);
        if (gf->DoDebug->Msg)
            gf->DoDebug->Msg(QStringLiteral("Error:") + m);
    }
    // An unreadable date is logged and shown as text with its separators replaced, so one bad
    // value does not stop the list from loading.
    return s;
}

bool TfmGoOnLineSaveTstruct::AllItemsChecked(QTreeWidget* list)
{
    const int n = list->topLevelItemCount();
    // An empty list counts as not fully checked; the loop alone would have answered true.
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i)
        if (list->topLevelItem(i)->checkState(0) != Qt::Checked)
            return false;
    return true;
}

// ---- Search -------------------------------------------------------------------------------------

void TfmGoOnLineSaveTstruct::sbSearchClick()
{
    // The find button starts at the selected row itself, so a row that already matches stays
    // selected; F3 starts behind it and moves to the next match.
    FindInList(true);
}

void TfmGoOnLineSaveTstruct::sbValSearchClick()
{
    FindInValList(true);
}

void TfmGoOnLineSaveTstruct::btnEdSearchRightButtonClick()
{
    btnEdSearch->clear();
}

void TfmGoOnLineSaveTstruct::btnEdValSearchRightButtonClick()
{
    btnEdValSearch->clear();
}

void TfmGoOnLineSaveTstruct::listStructuresKeyUp(int key)
{
    if (key == Qt::Key_F3)
        FindInList(false);
}

void TfmGoOnLineSaveTstruct::listValStructuresKeyUp(int key)
{
    if (key == Qt::Key_F3)
        FindInValList(false);
}

void TfmGoOnLineSaveTstruct::FindInList(bool fromCurrent)
{
    Find(listStructures, btnEdSearch->text(), fromCurrent);
}

void TfmGoOnLineSaveTstruct::FindInValList(bool fromCurrent)
{
    Find(listValStructures, btnEdValSearch->text(), fromCurrent);
}

// Searches from the start row to the end, then from the top, so each row is tested once. The text
// may stand anywhere in a column and case is ignored.
void TfmGoOnLineSaveTstruct::Find(QTreeWidget* list, const QString& text, bool fromCurrent)
{
    // An empty text is contained in every string and would match the first row tested.
    if (text.isEmpty())
        return;
    const QString t = text.toLower();
    const int n = list->topLevelItemCount();
    int selected = -1;
    for (int i = 0; i < n && selected < 0; ++i)
        if (list->topLevelItem(i)->isSelected())
            selected = i;
    // Of 5 rows with row 2 selected, the button starts at 2 and F3 at 3: F3 tests 3, 4, 0, 1, 2
    // and so can come back to the selected row. With nothing selected both start at 0.
    const int start = selected < 0 ? 0 : fromCurrent ? selected : selected + 1;
    const auto matches = [&](int i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        for (int c = 1; c <= kStatusColumn; ++c)
            if (item->text(c).toLower().contains(t))
                return true;
        return false;
    };
    int found = -1;
    for (int i = start; i < n && found < 0; ++i)
        if (matches(i))
            found = i;
    // When F3 is pressed on the last row, start equals n: the first loop does nothing and this one
    // covers the whole list. The minimum keeps the index inside the list.
    for (int i = 0; i < std::min(start, n) && found < 0; ++i)
        if (matches(i))
            found = i;
    if (found < 0) {
        MessageDlg(QStringLiteral("Text ") + t + QStringLiteral(" not found."), mtInformation, TMsgDlgButtons(mbOK));
        return;
    }
    QTreeWidgetItem* item = list->topLevelItem(found);
    // The old selection goes first, so the found row is the only selected one and the next F3
    // continues behind it.
    list->clearSelection();
    list->scrollToItem(item);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->setFocus();
}

// ---- Sorting ------------------------------------------------------------------------------------

namespace {

// Row of FArrows that belongs to the list: 0 for the conversion list, 1 for the validation list.
int ListIndex(QTreeWidget* list, QTreeWidget* conversion)
{
    return list == conversion ? 0 : 1;
}

} // namespace

int TfmGoOnLineSaveTstruct::GetSortArrow(QTreeWidget* list, int column) const
{
    // A column outside 0 to 6 has no slot in FArrows; it reads as unsorted, and SetSortArrow
    // ignores it likewise.
    if (column < 0 || column > kStatusColumn)
        return 0;
    return FArrows[ListIndex(list, listStructures)][column];
}

void TfmGoOnLineSaveTstruct::SetSortArrow(QTreeWidget* list, int column, int arrow)
{
    if (column < 0 || column > kStatusColumn)
        return;
    FArrows[ListIndex(list, listStructures)][column] = arrow;
    QHeaderView* h = list->header();
    // The codes are 0 for none, 1 for ascending and 2 for descending. They are stored per list and
    // column, while the header can show just one indicator.
    if (arrow != 0) {
        h->setSortIndicatorShown(true);
        h->setSortIndicator(column, arrow == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    } else if (h->sortIndicatorSection() == column) {
        // Hidden only if the indicator stands on the column being cleared; clearing any other
        // column must not remove it.
        h->setSortIndicatorShown(false);
    }
}

void TfmGoOnLineSaveTstruct::listStructuresColumnClick(int column)
{
    ColumnClick(listStructures, column);
}

void TfmGoOnLineSaveTstruct::listValStructuresColumnClick(int column)
{
    ColumnClick(listValStructures, column);
}

void TfmGoOnLineSaveTstruct::ColumnClick(QTreeWidget* list, int column)
{
    // Only a column now ascending turns descending: the first click sorts up, the second down, the
    // third up again. As the other columns are reset to 0 below, returning to one of them starts
    // ascending.
    const bool ascending = GetSortArrow(list, column) != 1;
    SortListByColumn(list, column, ascending);
    // The other columns are cleared first and the clicked one is set last, so its indicator is the
    // one that remains visible.
    for (int c = 0; c <= kStatusColumn; ++c)
        if (c != column)
            SetSortArrow(list, c, 0);
    SetSortArrow(list, column, ascending ? 1 : 2);
}

// Stores column, direction and kind of comparison in members, where CompareListItems reads them;
// they must be set before the sort begins.
void TfmGoOnLineSaveTstruct::SortListByColumn(QTreeWidget* list, int column, bool ascending)
{
    FSortList = list;
    FSortSpecification = column;
    FSortAscending = ascending;
    // ModifiedOn and ConvertedOn, or ConvertedOn and ValidatedOn: the lists' date columns.
    FSortByDate = column == 4 || column == 5;
    // Taken out of the list, the items keep texts and check marks and belong to nobody until they
    // are added again below.
    QList<QTreeWidgetItem*> items = list->invisibleRootItem()->takeChildren();
    // A stable sort keeps equal rows in their earlier order, also when descending: sorting by name
    // and then by type leaves the names in order within each type.
    std::stable_sort(items.begin(), items.end(),
                     [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return CompareListItems(a, b) < 0; });
    list->addTopLevelItems(items);
}

int TfmGoOnLineSaveTstruct::CompareListItems(QTreeWidgetItem* a, QTreeWidgetItem* b) const
{
    const int column = std::max(0, FSortSpecification);
    int r;
    if (FSortByDate) {
        // A definition without the date sorts as 1 January 1800.
        const QChar sep = FormatSettings().DateSeparator;
        // Day and month are both 01, so the text means the same date under a day-first and a
        // month-first format. Rows without a date thus come first when ascending.
        const QString none = QStringLiteral("01") + sep + QStringLiteral("01") + sep + QStringLiteral("1800");
        const QString x = a->text(column), y = b->text(column);
        r = CompareDateTexts(x.isEmpty() ? none : x, y.isEmpty() ? none : y);
    } else {
        r = QString::compare(a->text(column), b->text(column), Qt::CaseInsensitive);
    }
    // The sign carries the direction; equal rows give 0 either way.
    return FSortAscending ? r : -r;
}

// Compares by time and not by text: as text "02/01/2021" would come before "03/01/2020".
int TfmGoOnLineSaveTstruct::CompareDateTexts(const QString& a, const QString& b)
{
    TDateTime x, y;
    const bool okx = TryStrToDateTime(a, x), oky = TryStrToDateTime(b, y);
    // A text that is no date-time sorts before every date, such texts among themselves by text.
    if (!okx || !oky) {
        // With one readable date, that one is the greater: a valid first text gives 1, a valid
        // second one gives -1. Mixed columns therefore still have a consistent order, which the
        // sort requires.
        if (okx != oky)
            return okx ? 1 : -1;
        return QString::compare(a, b, Qt::CaseInsensitive);
    }
    return x < y ? -1 : x > y ? 1 : 0;
}

// ---- Error status and viewer --------------------------------------------------------------------

bool TfmGoOnLineSaveTstruct::IsErrorStatusCell(QTreeWidget* list, const QPoint& pos, QTreeWidgetItem** item) const
{
    // The link is live only while some row is selected; without a selection neither click nor
    // pointer reacts.
    if (list->selectedItems().isEmpty())
        return false;
    QTreeWidgetItem* it = list->itemAt(pos);
    // The point must be over a row, in the status column, and on the exact text the delegate draws
    // as a link. The item is handed out only if all three hold.
    if (!it || list->columnAt(pos.x()) != kStatusColumn || it->text(kStatusColumn) != QLatin1String("Error"))
        return false;
    *item = it;
    return true;
}

void TfmGoOnLineSaveTstruct::StatusCellClick(QTreeWidget* list, const QPoint& pos, const QString& table)
{
    QTreeWidgetItem* item = nullptr;
    // Type and name in columns 1 and 2 are the key under which the status tables hold the error
    // text.
    if (IsErrorStatusCell(list, pos, &item))
        ShowErrorDetails(item->text(1), item->text(2), table);
}

void TfmGoOnLineSaveTstruct::listStructuresMouseUp(const QPoint& pos)
{
    StatusCellClick(listStructures, pos, QStringLiteral("qvonlinestatus"));
}

void TfmGoOnLineSaveTstruct::listValStructuresMouseUp(const QPoint& pos)
{
    StatusCellClick(listValStructures, pos, QStringLiteral("qvonlinevalidation"));
}

void TfmGoOnLineSaveTstruct::listValStructuresMouseMove(const QPoint& pos)
{
    QWidget* vp = listValStructures->viewport();
    QTreeWidgetItem* item = nullptr;
    if (IsErrorStatusCell(listValStructures, pos, &item)) {
        // The row's rectangle is narrowed to the status column, so only that cell is repainted.
        QRect r = listValStructures->visualItemRect(item);
        r.setLeft(listValStructures->header()->sectionViewportPosition(kStatusColumn));
        r.setWidth(listValStructures->header()->sectionSize(kStatusColumn));
        vp->setCursor(Qt::PointingHandCursor);
        // Repaints only when the pointer has entered another cell: the one left and the one
        // entered. Moves within the same cell cost nothing.
        if (r != listValStructuresMouseMoveTrackingRect) {
            vp->update(listValStructuresMouseMoveTrackingRect);
            vp->update(r);
            listValStructuresMouseMoveTrackingRect = r;
        }
        return;
    }
    // Off the link the normal pointer returns, and the last cell is repainted once; the emptied
    // rectangle keeps further moves from doing it again.
    vp->unsetCursor();
    if (!listValStructuresMouseMoveTrackingRect.isNull()) {
        vp->update(listValStructuresMouseMoveTrackingRect);
        listValStructuresMouseMoveTrackingRect = QRect();
    }
}

void TfmGoOnLineSaveTstruct::ShowErrorDetails(const QString& type, const QString& name, const QString& table)
{
    const QString t = table.toLower();
    // A table name cannot be bound as a parameter and is joined into the SQL text, so only the two
    // known names are accepted. Type and name are bound as values.
    if (t != QLatin1String("qvonlinestatus") && t != QLatin1String("qvonlinevalidation"))
        throw EQvError(QStringLiteral("Not a status table: ") + table);
    std::unique_ptr<TXDS> q(defQvpro->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(QStringLiteral("select ErrDetails from ") + t
                           + QStringLiteral(" where structtype = :stype and structname = :sname"));
    // Filled by position, in the order the statement names them: stype, then sname.
    q->CDS->Params()[0].SetAsString(type);
    q->CDS->Params()[1].SetAsString(name);
    q->open();
    const bool found = !q->CDS->IsEmpty();
    // The text is copied before the data set is closed, as the dialog opens only afterwards.
    const QString details = found ? Col(*q->CDS, "errdetails") : QString();
    q->close();
    // Without a status row no window opens; a row with an empty text does open an empty one.
    if (!found)
        return;
    TfmGoOnLineValErrorForm f(this);
    QString shown = details;
    // The stored text separates lines with CR LF; the editor gets plain line feeds.
    f.memError->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    f.setWindowTitle(t == QLatin1String("qvonlinestatus") ? QStringLiteral("Conversion Errors")
                                                          : QStringLiteral("Validation Errors"));
    // A caller can set this hook to take over showing the dialog; otherwise it runs modally here.
    if (ShowModalForm)
        ShowModalForm(f);
    else
        f.exec();
}

// ---- Validation ---------------------------------------------------------------------------------

void TfmGoOnLineSaveTstruct::rbValidationClick()
{
    // Also called when the button is switched off, in which case the panels stay as they are.
    if (!rbValidation->isChecked())
        return;
    pnlConvertion->hide();
    pnlValidation->show();
    if (!OnValidXDS)
        OnValidXDS.reset(defQvpro->dbm->GetXDS(nullptr));
    // On the first visit no filter is chosen. Checking "Show all" emits toggled, which loads the
    // list, so the return avoids loading it twice.
    if (!rbValShowAll->isChecked() && !rbValShowError->isChecked() && !rbShowToBeValidated->isChecked()) {
        rbValShowAll->setChecked(true);
        return;
    }
    // The list is read again only when something was converted since.
    if (!bStructConverted)
        return;
    if (rbShowToBeValidated->isChecked())
        rbShowToBeValidatedClick();
    else if (rbValShowError->isChecked())
        rbValShowErrorClick();
    else
        rbValShowAllClick();
}

void TfmGoOnLineSaveTstruct::rbValShowAllClick()
{
    if (rbValShowAll->isChecked())
        ShowValidationList();
}

void TfmGoOnLineSaveTstruct::rbValShowErrorClick()
{
    if (!rbValShowError->isChecked())
        return;
    // Cleared here because loading only appends, and with no kind selected it returns without
    // touching the list.
    valChecks->Clear();
    LoadValidationErrors();
}

void TfmGoOnLineSaveTstruct::rbShowToBeValidatedClick()
{
    if (!rbShowToBeValidated->isChecked())
        return;
    valChecks->Clear();
    LoadToBeValidated();
}

void TfmGoOnLineSaveTstruct::ShowValidationList()
{
    valChecks->Clear();
    LoadValidationList();
}

void TfmGoOnLineSaveTstruct::LoadValidationList()
{
    LoadValidationQuery(QString());
}

void TfmGoOnLineSaveTstruct::LoadValidationErrors()
{
    // Rows never validated have a null status from the left join, so this condition drops them as
    // well.
    LoadValidationQuery(QStringLiteral(" and b.status = 'Error'"));
}

// For example, a definition converted on 10 May and validated on 3 May is listed again; one
// validated on 12 May without error is not.
void TfmGoOnLineSaveTstruct::LoadToBeValidated()
{
    // Its last validation failed, it was never validated, or it was converted again since.
    LoadValidationQuery(
        QStringLiteral(" and ((b.Status = 'Error') or (b.Validatedon is null) or (a.Convertedon > b.ValidatedOn)) "));
}

// Builds one select per chosen kind and adds the condition to each, since a condition at the end
// would apply to the last half of the union only. It must use the aliases a (conversion) and b
// (validation). The left join keeps definitions that were never validated.
void TfmGoOnLineSaveTstruct::LoadValidationQuery(const QString& extra)
{
    const bool tstructs = FStructureCode.at(0) == u'1', iviews = FStructureCode.at(1) == u'1';
    // With no kind chosen there is no statement to run; the callers have already emptied the list.
    if (!tstructs && !iviews)
        return;
    QString sql;
    if (tstructs)
        sql = QStringLiteral("select a.structtype,'1' as srlno,a.structname,a.structcaption,a.convertedon,b.validatedon,"
                             "b.status from QvOnLineStatus a left join QvOnLineValidation b on a.structtype = "
                             "b.structtype and a.structname = b.structname where a.structtype = 'TStruct'")
              + extra;
    if (iviews)
        sql += (tstructs ? QStringLiteral(" union select a.structtype,'2' as srlno,"
                                          "a.structname,a.structcaption,a.convertedon,b.validatedon,b.status "
                                          "from QvOnLineStatus a left join QvOnLineValidation b on "
                                          "a.structtype=b.structtype and a.structname = b.structname "
                                          "where a.structtype = 'IView'")
                         : QStringLiteral("select a.structtype,'2' as srlno,a.structname,a.structcaption,a.convertedon,"
                                          "b.validatedon,b.status from QvOnLineStatus a left join QvOnLineValidation b "
                                          "on a.structtype = b.structtype and a.structname = b.structname where "
                                          "a.structtype = 'IView'"))
               + extra;
    sql += QStringLiteral(" order by 2,1");
    Reopen(OnValidXDS, defQvpro, sql);
    FillValidationList();
}

void TfmGoOnLineSaveTstruct::FillValidationList()
{
    TClientDataSet& c = *OnValidXDS->CDS;
    // No rows means nothing to add; the list was emptied before the query ran.
    if (c.IsEmpty())
        return;
    QList<QStringList> rows;
    for (c.First(); !c.Eof(); c.Next())
        rows << QStringList{Col(c, "structtype"), Col(c, "structname"),  Col(c, "structcaption"),
                            Col(c, "convertedon"), Col(c, "validatedon"), Col(c, "status")};
    AddItems(listValStructures, rows);
}

void TfmGoOnLineSaveTstruct::sbValidationClick()
{
    ShowStatusText(QStringLiteral("Started to validate structures"));
    // Reset for each run, or a cancelled earlier run would end this one at its first row.
    IsOnlineProcessAborted = false;
    TGeneralFunctions* gf = Qvpro->dbm->gf;
    // mkpath creates missing parents and accepts existing folders, so this can run before each
    // validation.
    QDir().mkpath(gf->StartPath + QStringLiteral("Structures"));
    QDir().mkpath(gf->StartPath + QStringLiteral("Structures/") + gf->AppName);
    const int count = valChecks->CheckedCount();
    // The two messages tell an empty list from one with nothing checked. The error comes before
    // FRunning is set, so there is nothing to undo.
    if (count == 0)
        throw EQvError(valChecks->Count() > 0 ? QStringLiteral("Select atleast one structure to validate.")
                                              : QStringLiteral("There are no structures to validate."));
    FRunning = true;
    try {
        ValidateSelected(count);
    } catch (...) {
        // The flag must drop on failure too, or the window would still count as running; the error
        // then goes on to the guarded caller.
        FRunning = false;
        throw;
    }
    FRunning = false;
    ShowStatusText(IsOnlineProcessAborted ? QStringLiteral("Online validation process aborted")
                                          : QStringLiteral("Validating structure completed"));
}

void TfmGoOnLineSaveTstruct::EnableListControls(bool on)
{
    // The headers are locked because sorting would reorder rows while the run walks them by index,
    // and the filters because they refill the list. sbValCancel is left out, so the user can still
    // stop the run.
    QWidget* const controls[] = {rbConvert,           rbValidation,    rbShowAll,       rbShowError,
                                 rbShowToBeMoved,     chkTStruct,      chkIview,        listStructures->header(),
                                 rbValShowAll,        rbValShowError,  rbShowToBeValidated, chkValTstruct,
                                 chkValIview,         listValStructures->header(), sbValidation};
    for (QWidget* w : controls)
        w->setEnabled(on);
}

void TfmGoOnLineSaveTstruct::ValidateSelected(int count)
{
    pb->show();
    pb->setMinimum(0);
    // The bar counts checked rows, not all rows: with 3 of 40 checked it runs from 0 to 3.
    pb->setMaximum(count);
    pb->setValue(0);
    auto conv = std::make_unique<TstructInTable>(Qvpro);
    conv->ForZIR = true;
    conv->defQvp = defQvpro;
    // The validator's owner gets its own copy, which it frees, so the window's list stays
    // untouched.
    conv->ItemHeaderList = std::make_unique<TStringList>(*ItemHeaderList);
    auto iconv = std::make_unique<TIViewTables>(Qvpro);
    iconv->ForZIR = true;
    iconv->defQvp = defQvpro;
    // The validators work on conv and iconv by reference. Declared after them, they are destroyed
    // before them.
    TStructValidate structs(*conv);
    TIviewValidate iviews(*iconv);
    // Used on both ways out, so the bar is hidden and the controls come back after a failure as
    // well.
    const auto finish = [this] {
        FillProgressBar(pb, ProgressWaitMs);
        pb->hide();
        EnableListControls(true);
    };
    EnableListControls(false);
    try {
        for (int i = 0; i < listValStructures->topLevelItemCount(); ++i) {
            // Handles waiting window events, so a click on Cancel can set the abort flag tested
            // just below. A run thus stops between two definitions, not within one.
            ProcessMessages();
            // The hook is called for each row reached, checked or not, and before the abort test,
            // so an abort it requests takes effect at once.
            if (BeforeItem)
                BeforeItem(i);
            if (IsOnlineProcessAborted)
                break;
            if (!valChecks->Checked(i))
                continue;
            StepProgress();
            QTreeWidgetItem* item = listValStructures->topLevelItem(i);
            listValStructures->scrollToItem(item);
            const QString type = item->text(1), name = item->text(2), caption = item->text(3);
            sCurStructure = name;
            ShowStatusText(QStringLiteral("Validating Structure ") + type + u' ' + name + u'-' + caption);
            QString errText;
            // Anything that is not a tstruct, ignoring case, is validated as an iview; the list is
            // filled with these two kinds only.
            if (LowerCase(type) == QLatin1String("tstruct")) {
                structs.ValidateStructure(name);
                errText = WithoutTrailingBreak(conv->ValidateErrList->Text());
            } else {
                iviews.ValidateStructure(name);
                errText = iconv->ValidateErrList.join(QStringLiteral("\r\n"));
            }
            // An empty error text is the sole sign of success. The row is updated before the
            // result is stored.
            item->setText(kStatusColumn, errText.isEmpty() ? QStringLiteral("Validated") : QStringLiteral("Error"));
            SaveValidationStatus(item, errText);
            // Unchecked only once its result is stored: after an abort or a failure the rows still
            // checked are those left to do, and a new run takes up there.
            valChecks->SetChecked(i, false);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// The shared status writer handles the key and error text; the callback adds the two columns only
// a validation has. It is given the time as text, submitted as a date ("d"), while the user name
// goes as characters ("c").
void TfmGoOnLineSaveTstruct::SaveValidationStatus(QTreeWidgetItem* item, const QString& errText)
{
    SaveStructureStatus(item, QStringLiteral("QvOnLineValidation"), errText, [&](const QString& now) {
        sxds->Submit(QStringLiteral("ValidatedOn"), now, QStringLiteral("d"));
        sxds->Submit(QStringLiteral("ValidatedBy"), defQvpro->dbm->gf->username, QStringLiteral("c"));
    });
}
