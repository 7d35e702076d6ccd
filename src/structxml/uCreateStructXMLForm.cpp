// The "Create structure xml" form, and the Qt form of the Tasks popup.

#include "uCreateStructXMLForm.h"

#include "CheckListControls.h"
#include "ClientDataSet.h"
#include "Errors.h"
#include "FormSteps.h"
#include "uCreateIviewStructure.h"
#include "uCreateStructure.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Lists tstructs and iviews from the database in a tick list and rebuilds the ticked ones; the end
// of the code puts a task menu on a QMenu. Showing the dialog runs FormShow, which sets the list
// state; the filter and sort handlers change that state and call FillStructureList to query anew.
// Save counts the ticked rows, checks the needed views and lets CreateSelected pass one row at a
// time to CreateTStruct or CreateIview. Both return an empty string for success or the error text,
// so a failed build does not stop the rest. Qvpro has to be set before the form is shown.
enum { kColCheck, kColType, kColTransid, kColCaption, kColStatus };

} // namespace

TfmCreateStructXMLForm::TfmCreateStructXMLForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmCreateStructXMLForm"));
    setWindowTitle(QStringLiteral("Create structure xml"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(656, 442);

    listStructures = NewCheckListView(this, "listStructures",
                                      {QStringLiteral("Type"), QStringLiteral("Transid"), QStringLiteral("Caption"),
                                       QStringLiteral("Status")});
    listStructures->setGeometry(8, 8, 640, 360);
    // One width for each of the five columns of the enum, the tick column first. A new column
    // needs a width here, a higher loop limit and a title in the list above.
    const int widths[] = {26, 65, 125, 200, 150};
    for (int i = 0; i < 5; ++i)
        listStructures->setColumnWidth(i, widths[i]);
    listStructures->setSelectionBehavior(QAbstractItemView::SelectRows);
    listStructures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chkListStructures = NewSelectAllBox(listStructures, "chkListStructures");
    // Works on the view and its select-all box, so both have to exist before this line.
    FList = std::make_unique<TCheckList>(listStructures, chkListStructures);

    chkTStruct = new QCheckBox(QStringLiteral("Show Tstructs"), this);
    chkTStruct->setObjectName(QStringLiteral("chkTStruct"));
    chkTStruct->setGeometry(10, 376, 96, 17);
    chkTStruct->setChecked(true);
    chkIview = new QCheckBox(QStringLiteral("Show Iviews"), this);
    chkIview->setObjectName(QStringLiteral("chkIview"));
    chkIview->setGeometry(112, 376, 90, 17);
    chkIview->setChecked(true);

    sbsave = new QToolButton(this);
    sbsave->setObjectName(QStringLiteral("sbsave"));
    sbsave->setText(QStringLiteral("&Save"));
    sbsave->setGeometry(500, 396, 70, 22);
    sbCancel = new QToolButton(this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setText(QStringLiteral("&Cancel"));
    sbCancel->setGeometry(578, 396, 70, 22);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // The bar's top is 442 - 19 = 423. The progress bar made below spans 426 to 440 and so lies
    // over it; being the later sibling, it is drawn on top.
    StatusBar->setGeometry(0, 442 - 19, 656, 19);
    StatusBar->setSizeGripEnabled(false);
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(420, 426, 200, 14);
    pb->setTextVisible(false);
    pb->setVisible(false);

    // The handlers are connected after the boxes got their initial ticks, so building the form
    // runs no query. Those that can throw go through RunGuarded, since Qt does not support
    // exceptions leaving a slot; sbCancelClick only closes the form.
    connect(chkTStruct, &QCheckBox::toggled, this, [this] { RunGuarded([this] { chkTStructClick(); }); });
    connect(chkIview, &QCheckBox::toggled, this, [this] { RunGuarded([this] { chkIviewClick(); }); });
    connect(listStructures->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { listStructuresColumnClick(column); }); });
    connect(sbsave, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbsaveClick(); }); });
    connect(sbCancel, &QToolButton::clicked, this, [this] { sbCancelClick(); });
}

// Defined here and not in the header, where TCheckList is only declared: destroying the unique_ptr
// needs the full type.
TfmCreateStructXMLForm::~TfmCreateStructXMLForm() = default;

void TfmCreateStructXMLForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Skipping it keeps the ticks and the status texts of the last run, which FormShow
    // would discard.
    if (!e->spontaneous())
        RunGuarded([this] { FormShow(); });
}

// Puts the list state back to its start at each showing: sorted by type, all three directions
// ascending, counters at zero. LoadAppVars is optional and runs before the first query.
void TfmCreateStructXMLForm::FormShow()
{
    if (!Qvpro)
        throw EQvError(QStringLiteral("Creating structure xml needs a signed-in session"));
    // The click handlers merely flip these two flags, so they must agree with the boxes from the
    // start.
    FShowTstructs = chkTStruct->isChecked();
    FShowIviews = chkIview->isChecked();
    FAscending[0] = FAscending[1] = FAscending[2] = true;
    FSortColumn = 1;
    SelectedCount = SelTstructCnt = SelIviewCnt = 0;
    if (LoadAppVars)
        LoadAppVars(Qvpro);
    FillStructureList();
}

QString TfmCreateStructXMLForm::StatusText() const { return StatusBar->currentMessage(); }

void TfmCreateStructXMLForm::SetStatusText(const QString& text) { StatusBar->showMessage(text); }

// Sorts by column position, which holds for either select alone and for their union: 1 is the
// name, 2 the srlno, 4 the caption. Type sorts on srlno, where '1' puts tstructs before the
// iviews' '2'. The chosen column leads and the other two break ties. With FSortColumn 3 and only
// the caption descending, the result is " order by 4 desc,2 asc,1 asc".
QString TfmCreateStructXMLForm::OrderByClause() const
{
    const auto dir = [this](int k) { return FAscending[k] ? QStringLiteral("asc") : QStringLiteral("desc"); };
    const QString type = QStringLiteral("2 ") + dir(0), transid = QStringLiteral("1 ") + dir(1),
                  caption = QStringLiteral("4 ") + dir(2);
    if (FSortColumn == 2)
        return QStringLiteral(" order by ") + transid + QLatin1Char(',') + type + QLatin1Char(',') + caption;
    if (FSortColumn == 3)
        return QStringLiteral(" order by ") + caption + QLatin1Char(',') + type + QLatin1Char(',') + transid;
    return QStringLiteral(" order by ") + type + QLatin1Char(',') + transid + QLatin1Char(',') + caption;
}

// Rebuilds the list from the two show flags and the sort state. The new rows have an empty status,
// so a change of filter or order also drops the results of an earlier save.
void TfmCreateStructXMLForm::FillStructureList()
{
    const QString tstructs =
        QStringLiteral("select distinct(nTransid) , '1' as srlno, 'TStruct' as stype, caption from qvpdef_tstruct");
    // Both selects must give the same four columns in the same order, as the union, OrderByClause
    // and the field indexes below depend on it.
    const QString iviews =
        QStringLiteral("select distinct(name), '2' as srlno, 'IView' as stype, caption from iviews");
    QString sql;
    if (FShowTstructs && FShowIviews)
        sql = tstructs + QStringLiteral(" union ") + iviews;
    else if (FShowTstructs)
        sql = tstructs;
    else if (FShowIviews)
        sql = iviews;
    // With both kinds hidden there is nothing to ask: the list is emptied and LastListQuery
    // returns an empty string.
    if (sql.isEmpty()) {
        FList->Clear();
        FLastQuery.clear();
        return;
    }
    if (FShowTstructs && !Qvpro->TableFound(QStringLiteral("qvpdef_tstruct"))) {
        // An ordinary application has no designer records: they are those Go Online writes into
        // a definition application. As any failure to read the list, the list keeps its items.
        const QString app = Qvpro->dbm->gf->AppName;
        // For an application "demo" the message names "demoqvdef"; a name already ending in qvdef,
        // in whatever case, is used as it is.
        const QString def = app.endsWith(QLatin1String("qvdef"), Qt::CaseInsensitive) ? app : app + QStringLiteral("qvdef");
        throw EQvError(QStringLiteral("The application %1 has no designer records (table qvpdef_tstruct). Create "
                                      "Structure XML reads them from a definition application: sign in to the "
                                      "PostgreSQL application %2 after Go Online has filled it.")
                           .arg(app, def));
    }
    sql += OrderByClause();
    FLastQuery = sql;
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    x->CDS->SetCommandText(sql);
    x->open();
    // Cleared only after the query has opened, so a query that fails leaves the old rows in place.
    FList->Clear();
    TClientDataSet& cds = *x->CDS;
    // Query fields 2, 0 and 3 fill Type, Transid and Caption. Field 1, the srlno, serves the
    // sorting and is not shown.
    for (cds.First(); !cds.Eof(); cds.Next())
        FList->AddItem({cds.Fields(2)->AsString(), cds.Fields(0)->AsString(), cds.Fields(3)->AsString(), QString()});
    x->close();
}

void TfmCreateStructXMLForm::chkTStructClick()
{
    // Flipped before the query runs, so the flag follows the box even when the refill throws.
    FShowTstructs = !FShowTstructs;
    FillStructureList();
}

void TfmCreateStructXMLForm::chkIviewClick()
{
    FShowIviews = !FShowIviews;
    FillStructureList();
}

void TfmCreateStructXMLForm::listStructuresColumnClick(int column)
{
    // The tick and status columns do not sort. The test also keeps column - 1 within the three
    // entries of FAscending.
    if (column < kColType || column > kColCaption)
        return;
    FSortColumn = column;
    // Each click reverses the column's own direction, also when another column led before. As all
    // start ascending, the first click on Caption sorts it descending; the other directions are
    // kept as tie-breakers.
    FAscending[column - 1] = !FAscending[column - 1];
    FillStructureList();
}

void TfmCreateStructXMLForm::sbCancelClick() { close(); }

void TfmCreateStructXMLForm::StepProgress() { StepProgressBar(pb, ProgressWaitMs); }

// Refuses an empty selection, then checks what the ticked tstructs need, and only then builds.
// Errors that concern the whole save are thrown; those of single items end up in their rows and in
// the closing status text.
void TfmCreateStructXMLForm::sbsaveClick()
{
    SelectedCount = SelTstructCnt = SelIviewCnt = 0;
    SetStatusText(QStringLiteral("Saving Structure Started"));
    SelectedCount = FList->CheckedCount();
    if (SelectedCount == 0) {
        if (FList->Count() > 0)
            throw EQvError(QStringLiteral("Select atleast one structure to create xml."));
        throw EQvError(QStringLiteral("There are no structures to create xml"));
    }
    // The structures are built from the designer's views; without them every one would fail on
    // the server's own words. Nothing is built then, not even the iviews checked with them.
    const auto isTstruct = [this](int i) {
        return listStructures->topLevelItem(i)->text(kColType).compare(u"tstruct", Qt::CaseInsensitive) == 0;
    };
    // Counted apart from SelectedCount because only tstructs need the views: a save with nothing
    // but iviews ticked skips the check.
    int tstructsChecked = 0;
    for (int i = 0; i < FList->Count(); ++i)
        if (FList->Checked(i) && isTstruct(i))
            ++tstructsChecked;
    if (tstructsChecked > 0) {
        QStringList missing;
        for (const char* view : {"vw_tstructs", "vw_dc", "vw_field_informations", "v_fillgrid", "v_genmap", "vw_mdmap"})
            if (!Qvpro->TableFound(QLatin1String(view)))
                missing << QLatin1String(view);
        if (!missing.isEmpty()) {
            // Makes a readable list: one name stands alone, two give "vw_dc and v_genmap", three
            // give "vw_tstructs, vw_dc and v_genmap".
            const QString names = missing.size() == 1 ? missing.front()
                                                      : missing.mid(0, missing.size() - 1).join(QStringLiteral(", "))
                                                            + QStringLiteral(" and ") + missing.back();
            const QString lacks = QStringLiteral("the application %1 lacks the designer's %2 %3")
                                      .arg(Qvpro->dbm->gf->AppName,
                                           missing.size() == 1 ? QStringLiteral("view") : QStringLiteral("views"), names);
            // Each ticked row says why it was not built; only the structures failed, an iview
            // was merely held back with them.
            for (int i = 0; i < FList->Count(); ++i)
                if (FList->Checked(i))
                    listStructures->topLevelItem(i)->setText(
                        kColStatus, isTstruct(i) ? QStringLiteral("Error:") + lacks
                                                 : QStringLiteral("Not built: nothing is built while a ticked "
                                                                  "structure cannot be"));
            // Only the tstructs count as failed. The rows keep their ticks on this path, unlike in
            // CreateSelected, so the same selection can be saved again.
            SetStatusText(ItemsFailedText(tstructsChecked, SelectedCount));
            throw EQvError(QStringLiteral("Nothing was built: ") + lacks
                           + QStringLiteral(", which the designer makes (Go Online does not)."));
        }
    }
    const int failed = CreateSelected();
    SetStatusText(failed == 0 ? QStringLiteral("Creating structure xml completed")
                              : QStringLiteral("Creating structure xml completed: ") + ItemsFailedText(failed, SelectedCount));
}

// Builds the ticked rows from top to bottom and writes each result into its row. SelectedCount
// must already hold the number of ticks, as it is the maximum of the progress bar. Index i
// addresses FList and the tree alike, so both must keep the same row order.
int TfmCreateStructXMLForm::CreateSelected()
{
    int failed = 0;
    pb->setVisible(true);
    pb->setMinimum(0);
    pb->setMaximum(SelectedCount);
    pb->setValue(0);
    // Has to run on both ways out, after the loop and before the rethrow, or the progress bar
    // would stay visible over the status bar.
    const auto finish = [this] {
        FillProgressBar(pb, ProgressWaitMs);
        pb->setValue(pb->maximum());
        pb->setVisible(false);
    };
    try {
        for (int i = 0; i < FList->Count(); ++i) {
            if (!FList->Checked(i))
                continue;
            QTreeWidgetItem* item = listStructures->topLevelItem(i);
            StepProgress();
            const QString type = item->text(kColType).toLower();
            const QString transid = item->text(kColTransid);
            SetStatusText(QStringLiteral("Creating Structure for ") + type + QLatin1Char(' ') + transid);
            // Every type other than "tstruct" is taken for an iview.
            const QString result = type == u"tstruct" ? CreateTStruct(transid) : CreateIview(transid);
            item->setText(kColStatus, result.isEmpty() ? QStringLiteral("Saved") : QStringLiteral("Error:") + result);
            if (!result.isEmpty())
                ++failed;
            // The tick goes whether the item was saved or failed. If an exception breaks the loop,
            // the rows not yet finished are still ticked.
            FList->SetChecked(i, false);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return failed;
}

IXMLDocument TfmCreateStructXMLForm::StoredDocument(const QString& type, const QString& name) const
{
    // A definition that cannot be read counts as none: the structure is built without the nodes
    // of a previous one.
    try {
        return Qvpro->GetStructure(type, name, QString(), QString());
    } catch (const std::exception&) {
        return {};
    }
}

// Rebuilds one tstruct and returns an empty string or the error text. Parts the designer's views
// do not supply are taken from the stored definition and handed to the builder, which copies them
// into the new document. Without a stored definition these nodes are null, and the builder makes
// default comps and iframes and leaves out the other three.
QString TfmCreateStructXMLForm::CreateTStruct(const QString& transid)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    gf.DoDebug->Msg(QStringLiteral("CreateTStruct Method Starts"));
    const IXMLDocument previous = StoredDocument(QStringLiteral("tstructs"), transid);
    const TXMLNode root = previous ? previous->DocumentElement() : TXMLNode();
    const auto child = [&](const char* name) {
        return root ? root.ChildNodes().FindNode(QLatin1String(name)) : TXMLNode();
    };
    QString result;
    try {
        TCreateStructure builder(Qvpro);
        builder.servicename = QStringLiteral("CreateStruct");
        builder.iframenode = child("iframes");
        builder.compnode = child("comps");
        builder.actnode = child("actions");
        builder.dtasknode = child("dtasks");
        builder.hlinknode = child("hyperlinks");
        gf.DoDebug->Msg(QStringLiteral("Error message - ") + builder.errormsg);
        builder.FName = transid;
        // This check comes first, so a structure with an empty DC is refused before anything is
        // built or imported. It can also throw, which the catch below turns into the result.
        result = builder.CheckFieldExists(transid);
        if (result.isEmpty()) {
            builder.SaveStructure(transid);
            gf.DoDebug->Msg(QStringLiteral("Error message - ") + builder.errormsg);
            // SaveStructure reports the failures of its build and import through errormsg rather
            // than by throwing, so it must be read after the call.
            result = builder.errormsg;
        }
    } catch (const std::exception& e) {
        result = ErrorMessage(e);
    }
    if (!result.isEmpty())
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uCreateStructXMLForm\\CreateTStruct - ") + result);
    gf.DoDebug->Msg(QStringLiteral("CreateTStruct Method Ends"));
    return result;
}

// The iview counterpart of CreateTStruct, with the same meaning of the returned string. Only the
// actions and dtasks nodes are carried over, and no field check precedes the build.
QString TfmCreateStructXMLForm::CreateIview(const QString& name)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    gf.DoDebug->Msg(QStringLiteral("CreateIview Method Starts"));
    const IXMLDocument previous = StoredDocument(QStringLiteral("iviews"), name);
    const TXMLNode root = previous ? previous->DocumentElement() : TXMLNode();
    QString result;
    try {
        TCreateIviewStructure rebuilder(Qvpro);
        if (root) {
            rebuilder.actnode = root.ChildNodes().FindNode(QStringLiteral("actions"));
            rebuilder.dtasknode = root.ChildNodes().FindNode(QStringLiteral("dtasks"));
        }
        gf.DoDebug->Msg(QStringLiteral("Error message - ") + rebuilder.errormsg);
        rebuilder.servicename = QStringLiteral("CreateStruct");
        rebuilder.CreateAndSaveIviewStructure(name, QStringLiteral("f"));
        gf.DoDebug->Msg(QStringLiteral("Error message - ") + rebuilder.errormsg);
        result = rebuilder.errormsg;
    } catch (const std::exception& e) {
        result = ErrorMessage(e);
    }
    if (!result.isEmpty())
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uCreateStructXMLForm\\CreateIview - ") + result);
    gf.DoDebug->Msg(QStringLiteral("CreateIview Method Ends"));
    return result;
}

// ---- Tasks popup on a QMenu -------------------------------------------------------------------------

namespace {

// Presents a QAction as a task menu item. Caption, hint, tag and enabled state live in the action
// itself; only the image index and the click handler are kept here.
class TQActionItem : public TTaskMenuItem {
public:
    TQActionItem(QMenu* menu, const QString& name) : FAction(new QAction(menu))
    {
        FAction->setObjectName(name);
        // The handler is looked up at the moment of the click, so SetOnClick may come after
        // construction or replace an earlier handler. With none set, a click does nothing.
        QObject::connect(FAction, &QAction::triggered, FAction, [this] {
            if (FClick)
                FClick(this);
        });
    }
    QAction* Action() const { return FAction; }
    QString Name() const override { return FAction->objectName(); }
    QString Caption() const override { return FAction->text(); }
    void SetCaption(const QString& v) override { FAction->setText(v); }
    QString Hint() const override { return FAction->toolTip() == FAction->text() ? QString() : FAction->toolTip(); }
    void SetHint(const QString& v) override { FAction->setToolTip(v); }
    int Tag() const override { return FAction->data().toInt(); }
    void SetTag(int v) override { FAction->setData(v); }
    int ImageIndex() const override { return FImage; }
    void SetImageIndex(int v) override { FImage = v; }
    bool Enabled() const override { return FAction->isEnabled(); }
    void SetEnabled(bool v) override { FAction->setEnabled(v); }
    void SetCtrlShortcut(QChar letter) override
    {
        // A null letter removes the shortcut; 'S' gives Ctrl+S.
        FAction->setShortcut(letter.isNull() ? QKeySequence() : QKeySequence(QStringLiteral("Ctrl+") + letter));
    }
    void SetOnClick(std::function<void(TTaskMenuItem*)> handler) override { FClick = std::move(handler); }

private:
    // Belongs to the menu as its QObject child and is not deleted here.
    QAction* FAction;
    int FImage = -1;
    std::function<void(TTaskMenuItem*)> FClick;
};

} // namespace

TQMenuTasks::TQMenuTasks(QMenu* menu) : FMenu(menu) {}

TQMenuTasks::~TQMenuTasks() = default;

int TQMenuTasks::Count() const { return int(FAdded.size()); }

// Counts only added items, in the order of Add. An index out of range makes at() throw
// std::out_of_range; a negative one becomes a huge size_t and ends the same way.
TTaskMenuItem* TQMenuTasks::Items(int index) const { return FAdded.at(size_t(index)); }

// The new item belongs to FMade, and the caller gets a plain pointer. It is neither in the menu
// nor in Count until Add is called, which leaves time to set its caption and image.
TTaskMenuItem* TQMenuTasks::NewItem(const QString& name)
{
    FMade.push_back(std::make_unique<TQActionItem>(FMenu, name));
    return FMade.back().get();
}

// The item must come from NewItem, because the casts here and in ShowImage take it for a
// TQActionItem without a check.
void TQMenuTasks::Add(TTaskMenuItem* item)
{
    FMenu->addAction(static_cast<TQActionItem*>(item)->Action());
    FAdded.push_back(item);
    ShowImage(item);
}

// The pointer must be to a TTaskImages, as the cast cannot verify it. The list is not copied and
// has to outlive its use here. Items already added are redrawn; later ones get their icon in Add.
void TQMenuTasks::SetImages(void* images)
{
    FImages = static_cast<const TTaskImages*>(images);
    for (TTaskMenuItem* item : FAdded)
        ShowImage(item);
}

// Looks up the icon from the item's current index. SetImageIndex only stores the number, so the
// icon follows it when Add or SetImages comes here.
void TQMenuTasks::ShowImage(TTaskMenuItem* item) const
{
    // An index outside the list (or no list) shows no icon, as an image list draws nothing there.
    const int i = item->ImageIndex();
    QAction* a = static_cast<TQActionItem*>(item)->Action();
    // With three icons, indexes 0 to 2 show one; 3 and the initial -1 set an empty icon, which
    // also removes an earlier one.
    a->setIcon(FImages && i >= 0 && i < FImages->size() ? FImages->at(i) : QIcon());
}

// Leaves the box as it was when ActionEvents returns false. Otherwise the entries are replaced,
// with a blank one first: two events give three entries, and index 0 means no choice.
void TTasks::FillActionEvents(QComboBox* cbEvent, const QString& StructType) const
{
    QStringList items;
    if (!cbEvent || !ActionEvents(StructType, items))
        return;
    cbEvent->clear();
    cbEvent->addItem(QString());
    cbEvent->addItems(items);
}
