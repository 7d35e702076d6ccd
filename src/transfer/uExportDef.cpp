/*
 * Runs a dialog that lists the structures, iviews and pages of a database and writes the chosen
 * ones as files. Showing the form resets its state and loads the list. The filter, kind and sort
 * clicks edit the nine-character FStructureCode, clear FExportDate and load again, because
 * LoadStructureList skips a date text it has already used. An export sends the rows through
 * ExportObject, which picks the writers by type; writers such as ExportTStruct hand a callback to
 * WriteExportFile, which deals with compression and notes the files meant for sites. A session in
 * Qvpro must exist before the form is shown.
 */
#include "uExportDef.h"

#include "CheckListControls.h"
#include "ClientDataSet.h"
#include "DataValue.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "XmlDoc.h"
#include "uCompress.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uExportStructObj.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uStoredDates.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The parent widget owns the box and deletes it; the rectangle is in the parent's coordinates.
QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& caption, bool checked, const QRect& at)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    box->setGeometry(at);
    return box;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, const QRect& at)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(at);
    return label;
}

// The Qt display form of a date format of the format module ("dd/mm/yyyy" -> "dd/MM/yyyy"):
// in a date-only format "m" is the month.
QString QtDateFormat(const QString& format)
{
    // Qt reads a small "m" as minutes, hence the change. An empty format falls back to day, month
    // and year, so the date field still shows a full date.
    QString out = format;
    out.replace(u'm', u'M');
    return out.isEmpty() ? QStringLiteral("dd/MM/yyyy") : out;
}

} // namespace

TfmExportDef::TfmExportDef(QWidget* parent) : QDialog(parent), ftp(std::make_unique<TFtpStore>())
{
    BuildForm();
    ftp->Passive = true;
    ftp->CreateFolders = false;
}

// Defaulted here, where uFtpStore.h and uExportStructObj.h are included: a unique_ptr needs the
// full type of the object it deletes.
TfmExportDef::~TfmExportDef() = default;

// Creates the controls at fixed pixel places and connects their signals last, so the values set
// while building call no connected handler. The handlers that query or write run inside
// RunGuarded, which receives their exceptions. The widgets belong to their Qt parents and need no
// delete.
void TfmExportDef::BuildForm()
{
    setObjectName(QStringLiteral("fmExportDef"));
    setWindowTitle(QStringLiteral("Export Structure Changes"));
    setFixedSize(920, 550);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    auto* group = new QGroupBox(QStringLiteral("Show Structures"), this);
    group->setObjectName(QStringLiteral("gbShowStructures"));
    group->setGeometry(8, 4, 440, 64);
    rbShowSpecified = new QRadioButton(QStringLiteral("Show Structures that were changed on or after"), group);
    rbShowSpecified->setObjectName(QStringLiteral("rbShowSpecified"));
    rbShowSpecified->setGeometry(8, 18, 280, 20);
    rbShowSpecified->setChecked(true);
    ExportFromDTPicker = new QDateEdit(group);
    ExportFromDTPicker->setObjectName(QStringLiteral("ExportFromDTPicker"));
    ExportFromDTPicker->setGeometry(292, 17, 140, 22);
    ExportFromDTPicker->setCalendarPopup(true);
    rbShowAll = new QRadioButton(QStringLiteral("Show All Structures"), group);
    rbShowAll->setObjectName(QStringLiteral("rbShowAll"));
    rbShowAll->setGeometry(8, 40, 280, 20);

    // The view has a tick column 0 in front of these headings, so Type is column 1 and ModifiedOn
    // column 4. ExportListed and listStructuresColumnClick rely on these numbers.
    listStructures = NewCheckListView(this, "listStructures",
                                      {QStringLiteral("Type"), QStringLiteral("Transid"), QStringLiteral("Caption"),
                                       QStringLiteral("ModifiedOn")});
    listStructures->setGeometry(8, 72, 440, 376);
    chkListStructures = NewSelectAllBox(listStructures, "chkListStructures");
    // Ticks are read through this object, the row texts straight from the view in ExportListed.
    FStructures = std::make_unique<TCheckList>(listStructures, chkListStructures);
    chkShowTstructs = NewCheck(this, "chkShowTstructs", QStringLiteral("Show TStructs"), true, QRect(8, 452, 140, 18));
    chkShowIviews = NewCheck(this, "chkShowIviews", QStringLiteral("Show IViews"), true, QRect(152, 452, 140, 18));
    chkShowPages = NewCheck(this, "chkShowPages", QStringLiteral("Show Pages"), true, QRect(296, 452, 140, 18));
    chkWOPrint = NewCheck(this, "chkWOPrint", QStringLiteral("Export TStructs Without Print Documents"), false,
                          QRect(8, 472, 440, 18));

    pgCtrlExport = new QTabWidget(this);
    pgCtrlExport->setObjectName(QStringLiteral("pgCtrlExport"));
    pgCtrlExport->setGeometry(456, 8, 456, 470);
    ExptoFolderTab = new QWidget;
    ExptoFolderTab->setObjectName(QStringLiteral("ExptoFolderTab"));
    ExptoSitesTab = new QWidget;
    ExptoSitesTab->setObjectName(QStringLiteral("ExptoSitesTab"));
    // The order of the two pages matters: the currentChanged handler and sbExportClick take index
    // 0 as the folder page and index 1 as the sites page.
    pgCtrlExport->addTab(ExptoFolderTab, QStringLiteral("Export to Folder"));
    pgCtrlExport->addTab(ExptoSitesTab, QStringLiteral("Export to Sites"));
    NewLabel(ExptoFolderTab, "lblFolderName", QStringLiteral("Folder Name"), QRect(8, 10, 90, 18));
    edDirName = new QLineEdit(ExptoFolderTab);
    edDirName->setObjectName(QStringLiteral("edDirName"));
    edDirName->setGeometry(100, 8, 340, 22);
    NewLabel(ExptoFolderTab, "lblDrive", QStringLiteral("Drive"), QRect(8, 40, 90, 18));
    DriveBox = new TDriveComboBox(ExptoFolderTab);
    DriveBox->setObjectName(QStringLiteral("DriveBox"));
    DriveBox->setGeometry(100, 38, 340, 22);
    DirListBox = new TDirectoryListBox(ExptoFolderTab);
    DirListBox->setObjectName(QStringLiteral("DirListBox"));
    DirListBox->setGeometry(8, 68, 432, 340);
    // Set before OnChange is assigned, so the handler does not run for the start folder.
    DirListBox->SetDirectory(QDir::currentPath());
    DirListBox->OnChange = [this] { DirListBoxChange(); };
    cbCompressed = NewCheck(ExptoFolderTab, "cbCompressed", QStringLiteral("Export as Compressed File(s)"), true,
                            QRect(8, 414, 432, 18));
    listSites = NewCheckListView(ExptoSitesTab, "listSites", {QStringLiteral("Site Name"), QStringLiteral("SiteNo")});
    listSites->setGeometry(4, 4, 440, 430);
    // Column 2 is SiteNo, because the tick column comes first.
    listSites->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    chkListSites = NewSelectAllBox(listSites, "chkListSites");
    FSites = std::make_unique<TCheckList>(listSites, chkListSites);

    sbExport = new QPushButton(QStringLiteral("&Export"), this);
    sbExport->setObjectName(QStringLiteral("sbExport"));
    sbExport->setGeometry(744, 488, 80, 26);
    sbCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setGeometry(832, 488, 80, 26);
    // Return in the folder field ends the typing there, not the form: no button is the dialog's
    // default.
    sbExport->setAutoDefault(false);
    sbCancel->setAutoDefault(false);
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(456, 492, 280, 18);
    pb->setTextVisible(false);
    pb->hide();
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 528, 920, 22);
    StatusBar->setFrameShape(QFrame::StyledPanel);

    connect(sbCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(sbExport, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbExportClick(); }); });
    connect(rbShowAll, &QRadioButton::clicked, this, [this] { RunGuarded([this] { rbShowAllClick(); }); });
    connect(rbShowSpecified, &QRadioButton::clicked, this, [this] { RunGuarded([this] { rbShowSpecifiedClick(); }); });
    // dateChanged is also sent when code sets the date, which is why FormShow blocks it. The radio
    // buttons and boxes use clicked, which setChecked does not send.
    connect(ExportFromDTPicker, &QDateEdit::dateChanged, this,
            [this] { RunGuarded([this] { ExportFromDTPickerChange(); }); });
    connect(chkShowTstructs, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkShowTstructsClick(); }); });
    connect(chkShowIviews, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkShowIviewsClick(); }); });
    connect(chkShowPages, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkShowPagesClick(); }); });
    connect(listStructures->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { listStructuresColumnClick(column); }); });
    connect(listSites->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { listSitesColumnClick(column); }); });
    connect(DriveBox, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { DriveBoxChange(); }); });
    connect(pgCtrlExport, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            RunGuarded([this] {
                try {
                    pgCtrlExportChanging();
                } catch (...) {
                    // The page is not entered without the FTP details.
                    const QSignalBlocker block(pgCtrlExport);
                    // The block keeps this step back from sending currentChanged again; the
                    // rethrow then leaves the error to RunGuarded.
                    pgCtrlExport->setCurrentIndex(0);
                    throw;
                }
            });
    });
}

// A spontaneous show comes from the window system, for example when a minimized window is
// restored. Running FormShow then would reset the user's filter and ticks, so it runs only for
// shows made by the program.
void TfmExportDef::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TfmExportDef::closeEvent(QCloseEvent* e)
{
    FormClose();
    QDialog::closeEvent(e);
}

// Puts the form into its starting state at each show by the program, with a new TExportStructObj
// and an empty list of site files. It needs the session because folder, date format and server
// date are all read through Qvpro.
void TfmExportDef::FormShow()
{
    if (!Qvpro)
        throw EQvError(QStringLiteral("The export needs a signed-in session"));
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    FrmExportStructObj = std::make_unique<TExportStructObj>(Qvpro);
    FExporttoSitesFiles.clear();
    NewFtpClient();
    FExptoSites = false;
    ErrMsg.clear();
    // The directory list comes first, since the folder text and the drive are both read back from
    // it.
    DirListBox->SetDirectory(gf.StartPath);
    edDirName->setText(DirListBox->Directory());
    DriveBox->SetDriveOf(DirListBox->Directory());
    {
        // Without the block, setting the date would send dateChanged and load the list before
        // FStructureCode gets its starting value below.
        const QSignalBlocker block(ExportFromDTPicker);
        ExportFromDTPicker->setDisplayFormat(QtDateFormat(gf.ShortDateFormat.ShortDateFormat));
        ExportFromDTPicker->setDate(DateTimeToQDate(Qvpro->dbm->GetServerDateTime()));
    }
    // Positions counted from 1: the first is "0" for the date filter or "1" for all dates, 2 to 4
    // switch structures, iviews and pages on, 5 to 8 are the sort directions of type, name,
    // caption and date ("1" is ascending), and 9 is the sort column. This start value filters by
    // date, shows all three kinds and sorts by type upwards.
    FStructureCode = QStringLiteral("011111111");
    FExportDate.clear();
    try {
        LoadStructureList();
    } catch (const std::exception& e) {
        // When the filtered list fails, the form falls back to the list of all dates, which has no
        // date condition. setChecked sends no clicked, so the handler is called directly. The
        // first error is shown last, after the list is filled; an error of the second load leaves
        // this method instead.
        const QString message = ErrorMessage(e);
        rbShowAll->setChecked(true);
        rbShowAllClick();
        ShowListError(message);
    }
}

// Drops what the last run left and ends the FTP connection. FormShow creates the export object
// again, so the same dialog can be shown once more.
void TfmExportDef::FormClose()
{
    FExporttoSitesFiles.clear();
    FXML.reset();
    if (ftp)
        ftp->Disconnect();
    FrmExportStructObj.reset();
}

QString TfmExportDef::Status() const
{
    return StatusBar->text();
}

void TfmExportDef::SetStatusText(const QString& text)
{
    StatusBar->setText(text);
}

// Drops the text when there is no session, no log object or no log function, so callers need not
// check for them.
void TfmExportDef::Trace(const QString& text) const
{
    TDoDebug* log = Qvpro ? Qvpro->dbm->gf->DoDebug.get() : nullptr;
    if (log && log->Msg)
        log->Msg(text);
}

void TfmExportDef::ShowAndTrace(const QString& text)
{
    SetStatusText(text);
    Trace(text);
}

void TfmExportDef::StepProgress()
{
    StepProgressBar(pb, ProgressWaitMs);
}

// Called after a finished and after a broken run alike. The value is set to the maximum after the
// fill step, so the bar ends full before it is hidden.
void TfmExportDef::CompleteProgress()
{
    FillProgressBar(pb, ProgressWaitMs);
    pb->setValue(pb->maximum());
    pb->hide();
}

// The word "date" anywhere in the message, in any case, selects the longer hint. A message that
// names the column updatedon matches too, as "updatedon" contains "date". An empty message shows
// nothing.
void TfmExportDef::ShowListError(const QString& message)
{
    if (message.isEmpty())
        return;
    if (message.contains(QStringLiteral("date"), Qt::CaseInsensitive))
        ShowMessage(QStringLiteral("Updatedon column contains invalid date. Please update with proper date and try with "
                                   "date option.")
                    + QChar(13) + QStringLiteral(" Error : ") + message);
    else
        ShowMessage(QStringLiteral("Error: ") + message);
}

// Runs a query with text parameters bound by name and returns the wanted columns of each row as
// text, in the order of columns. A column the result does not have gives an empty text instead of
// an error, so callers can index a row by position. The dataset is closed before the return, which
// lets callers run further queries while they loop over the rows.
QList<QStringList> TfmExportDef::Rows(const QString& sql, const QList<QPair<QString, QString>>& params,
                                      const QStringList& columns)
{
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    TClientDataSet& cds = *x->CDS;
    cds.SetCommandText(sql);
    for (const auto& p : params)
        cds.Params().ParamByName(p.first)->SetAsString(p.second);
    x->open();
    QList<QStringList> rows;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList values;
        for (const QString& c : columns) {
            TField* f = cds.FindField(c);
            values << (f ? f->AsString() : QString());
        }
        rows << values;
    }
    x->close();
    return rows;
}

// ---- Object list ---------------------------------------------------------------------------------

QString TfmExportDef::StructureOrderBy(const QString& code)
{
    // Padding keeps the index reads below inside the string. In a short code the missing places
    // read as blanks: a blank direction drops its piece, a blank sort digit drops the whole order.
    const QString c = code.leftJustified(9, u' ');
    // One piece: its column with the direction of a flag position (1-based); a flag that is
    // neither "1" nor "0" drops it.
    auto piece = [&c](const char* head, int column, int position, bool last) {
        const QChar flag = c[position - 1];
        if (flag != u'1' && flag != u'0')
            return QString();
        return QLatin1String(head) + QString::number(column) + (flag == u'1' ? QStringLiteral(" asc") : QStringLiteral(" desc"))
               + (last ? QString() : QStringLiteral(","));
    };
    const char* first = " order by ";
    // The numbers are places in the select list of LoadStructureList: 1 name, 2 srlno, 4 caption,
    // 5 date. The clicked column leads and the other three break ties. "011111111" gives " order
    // by 2 asc,1 asc,4 asc,5 asc"; with position 5 at "0" it starts with " order by 2 desc,".
    switch (c[8].unicode()) {
    case u'1':
        return piece(first, 2, 5, false) + piece("", 1, 6, false) + piece("", 4, 7, false) + piece("", 5, 8, true);
    case u'2':
        return piece(first, 1, 6, false) + piece("", 2, 5, false) + piece("", 4, 7, false) + piece("", 5, 8, true);
    case u'3':
        return piece(first, 4, 7, false) + piece("", 2, 5, false) + piece("", 1, 6, false) + piece("", 5, 8, true);
    case u'4':
        return piece(first, 5, 8, false) + piece("", 2, 5, false) + piece("", 1, 6, false) + piece("", 4, 7, true);
    default:
        return QString();
    }
}

// Joins one select per kind switched on in FStructureCode, sorts the union and refills the list
// from it. FExportDate remembers the date text of the last load: a caller that changed something
// other than the date must clear it first, or the call returns without a query.
void TfmExportDef::LoadStructureList()
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const QString dbtype = Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString();
    const TDbKind kind = DbKindOf(dbtype);
    const QDate picked = ExportFromDTPicker->date();
    const TDateTime day = EncodeDate(picked.year(), picked.month(), picked.day());
    // The same text serves as the query parameter and as the mark of what is loaded. SQL Server
    // takes it in the session's database format, the other kinds in the short date format.
    const QString text = kind == TDbKind::MsSql ? FormatDateTime(gf.dbdateformat, day)
                                                : FormatDateTime(gf.ShortDateFormat.ShortDateFormat, day, gf.ShortDateFormat);
    if (text.isEmpty() || text == FExportDate)
        return;
    FExportDate = text;
    const QString c = FStructureCode.leftJustified(9, u' ');
    // E becomes the fifth select column and W the filter. With position 1 at "1" both keep these
    // values: the stamp is read as stored, and without a where clause there is no date parameter.
    QString E = QStringLiteral("updatedon");
    QString W;
    if (c[0] == u'0') {
        // The stamp is converted before it is compared, as day-first text would sort by day and
        // not by year. Each server has its own conversion, and E uses it for the shown column as
        // well.
        switch (kind) {
        case TDbKind::MsSql: {
            // DbDateString is a pattern around a quoted ':value'. The quotes are replaced together
            // with it, once by the column name and once by the parameter, since a quoted parameter
            // would be plain text. Stamps containing an "M" are left out of the filtered list.
            const QString value = QStringLiteral("':value'");
            E = QString(gf.DbDateString).replace(value, QStringLiteral("updatedon"));
            W = QStringLiteral(" where (updatedon not like '%M%') and datediff(minute,")
                + QString(gf.DbDateString).replace(value, QStringLiteral(":updatedon")) + QStringLiteral(" , ") + E
                + QStringLiteral(") > 0 ");
            break;
        }
        case TDbKind::MySql:
        case TDbKind::MariaDb:
            E = QStringLiteral(" str_to_date(updatedon,'%Y-%m-%d %H:%i:%s') ");
            W = QStringLiteral(" where str_to_date(updatedon,'%Y-%m-%d %H:%i:%s') >= :updatedon");
            break;
        case TDbKind::Postgre:
            E = QStringLiteral(" to_timestamp(updatedon, 'dd/mm/yyyy hh24:mi:ss') ");
            W = QStringLiteral(" where cast(updatedon as timestamp) >= cast( :updatedon as timestamp) ");
            break;
        case TDbKind::Oracle:
        case TDbKind::Access:
        case TDbKind::Unknown:
            E = QStringLiteral(" to_date(updatedon, 'dd/mm/yyyy hh24:mi:ss') ");
            // Going to text and back cuts off the time of day, so whole days are compared.
            W = QStringLiteral(" where to_date(to_char(to_date(updatedon, 'dd/mm/yyyy hh24:mi:ss'),'dd/mm/yyyy'),"
                               "'dd/mm/yyyy') >= :updatedon");
            break;
        }
    }
    QString sql;
    // Adds the select of one kind if its flag is "1". With structures and pages on and iviews off,
    // the result is the tstructs select, " union " and the qvpages select. srlno exists for
    // sorting by type: TStruct 1, IView 2, Page 3.
    auto part = [&](QChar flag, const char* srlno, const char* stype, const char* table) {
        if (flag != u'1')
            return;
        if (!sql.isEmpty())
            sql += QStringLiteral(" union ");
        sql += QStringLiteral("select distinct(name), '") + QLatin1String(srlno) + QStringLiteral("' as srlno, '")
               + QLatin1String(stype) + QStringLiteral("' as stype, caption,") + E + QStringLiteral(" from ")
               + QLatin1String(table) + W;
    };
    part(c[1], "1", "TStruct", "tstructs");
    part(c[2], "2", "IView", "iviews");
    part(c[3], "3", "Page", "qvpages");
    // With all three kinds off there is nothing to ask the server, so the list is just emptied.
    if (sql.isEmpty()) {
        FStructures->Clear();
        FStructures->ResetAll();
        return;
    }
    sql += StructureOrderBy(c);
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    TClientDataSet& cds = *x->CDS;
    cds.SetCommandText(sql);
    // Each kind's part names the date again; every one of them takes it, so the filter holds
    // for iviews and pages as it does for structures.
    for (int i = 0; i < cds.Params().Count(); ++i)
        x->AssignParam(i, FExportDate, QStringLiteral("d"));
    x->open();
    // The old rows go only after the query has opened, so a query that fails there leaves the
    // former list in place.
    FStructures->Clear();
    // The rows are new and unticked: a ticked all-rows box would make the next click untick
    // nothing, and the next export of a few ticked rows would write every row.
    FStructures->ResetAll();
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString name = cds.Fields(0)->AsString();
        // Names beginning with pagets or pageiv are not listed: ExportObject writes such a page
        // along with its structure or iview, by way of ExportOwnPage.
        const QString lower = LowerCase(Trim(name));
        if (lower.startsWith(QStringLiteral("pagets")) || lower.startsWith(QStringLiteral("pageiv")))
            continue;
        // Read as a date where the filter converted the stamp, else stored as text in the server's
        // own form: either way shown as every list shows a date.
        const TField& stamp = *cds.Fields(4);
        QString shown;
        if (!stamp.IsNull())
            shown = DataValue::IsDateTimeType(stamp.DataType()) ? DateTimeToStr(stamp.AsDateTime(), gf.ShortDateFormat)
                                                                : StoredDateTimeToShow(gf, dbtype, stamp.AsString());
        // The texts follow the headings of the view: type, name, caption, stamp. The select
        // delivers them in another order, with name first and the type as its third column.
        FStructures->AddItem({cds.Fields(2)->AsString(), name, cds.Fields(3)->AsString(), shown});
    }
    x->close();
}

// The date text has not changed, so FExportDate must be cleared for the list to load again. Errors
// are not caught here; they pass to RunGuarded or, during the fallback, out of FormShow.
void TfmExportDef::rbShowAllClick()
{
    FExportDate.clear();
    FStructureCode[0] = u'1';
    LoadStructureList();
    ExportFromDTPicker->setEnabled(false);
}

// The date field is enabled only once the filtered list has loaded; after an error it keeps the
// state it had.
void TfmExportDef::rbShowSpecifiedClick()
{
    FExportDate.clear();
    FStructureCode[0] = u'0';
    try {
        LoadStructureList();
    } catch (const std::exception& e) {
        ShowListError(ErrorMessage(e));
        return;
    }
    ExportFromDTPicker->setEnabled(true);
}

// FExportDate is not cleared here: a new date gives a new text, and an unchanged text needs no
// query.
void TfmExportDef::ExportFromDTPickerChange()
{
    LoadStructureList();
}

namespace {

// Shared by the three kind boxes; position counts from 1. Unticking iviews passes 3 and turns
// "011111111" into "010111111", so LoadStructureList leaves out the iviews select. Clearing the
// date text makes that load run.
void KindBoxClick(QString& code, QString& exportDate, int position, bool checked)
{
    exportDate.clear();
    code[position - 1] = checked ? u'1' : u'0';
}

} // namespace

// Like the other two kind boxes it shows a load error itself through ShowListError, so the hint
// about invalid dates can appear.
void TfmExportDef::chkShowTstructsClick()
{
    KindBoxClick(FStructureCode, FExportDate, 2, chkShowTstructs->isChecked());
    // The print option concerns structures only, so it is offered only while they are listed.
    // Disabling the box does not change its tick.
    chkWOPrint->setEnabled(chkShowTstructs->isChecked());
    try {
        LoadStructureList();
    } catch (const std::exception& e) {
        ShowListError(ErrorMessage(e));
    }
}

void TfmExportDef::chkShowIviewsClick()
{
    KindBoxClick(FStructureCode, FExportDate, 3, chkShowIviews->isChecked());
    try {
        LoadStructureList();
    } catch (const std::exception& e) {
        ShowListError(ErrorMessage(e));
    }
}

void TfmExportDef::chkShowPagesClick()
{
    KindBoxClick(FStructureCode, FExportDate, 4, chkShowPages->isChecked());
    try {
        LoadStructureList();
    } catch (const std::exception& e) {
        ShowListError(ErrorMessage(e));
    }
}

// The first click on another column sorts by it in its stored direction; a second click on the
// same column turns that direction round. From "011111111" a click on Type (1) finds its digit
// already at the end and sets index 4 to "0", which gives "011101111" and sorts by type downwards.
// Column 0 holds the ticks and does not sort.
void TfmExportDef::listStructuresColumnClick(int column)
{
    if (column < 1 || column > 4)
        return;
    FExportDate.clear();
    const QChar digit = QChar(u'0' + column);
    if (FStructureCode[8] == digit) {
        // Columns 1 to 4 have their directions at indexes 4 to 7, hence the offset of 3.
        QChar& flag = FStructureCode[column + 3];
        flag = flag == u'0' ? u'1' : flag == u'1' ? u'0' : flag;
    }
    FStructureCode[8] = digit;
    LoadStructureList();
}

void TfmExportDef::DirListBoxChange()
{
    edDirName->setText(DirListBox->Directory());
}

// The text is read back from the directory list, so both show the same folder.
void TfmExportDef::DriveBoxChange()
{
    DirListBox->SetDirectory(DriveBox->Drive());
    edDirName->setText(DirListBox->Directory());
}

// ---- Export run ----------------------------------------------------------------------------------

void TfmExportDef::sbExportClick()
{
    // The answers about the layout tables hold for one run only, so a table created since the last
    // export is noticed.
    FTablesFound.clear();
    sbExport->setEnabled(false);
    // The destructor enables the button again on each way out of this method, including the
    // exceptions below.
    struct TEnable {
        QPushButton* button;
        ~TEnable() { button->setEnabled(true); }
    } enable{sbExport};
    // An empty list and a list without ticks are told apart, because the user has to do different
    // things about them.
    const int K = FStructures->CheckedCount();
    if (K == 0) {
        if (FStructures->Count() == 0) {
            SetStatusText(QStringLiteral("No structures to export"));
            throw EQvError(QStringLiteral("There are no structures to export."));
        }
        SetStatusText(QStringLiteral("No structure is selected to export"));
        throw EQvError(QStringLiteral("Select atleast one structure to export."));
    }
    // Checked for both pages and before the first file is written.
    CheckExportPath();
    if (pgCtrlExport->currentIndex() == 0)
        ExportToFolder(K);
    else
        ExportToSites(K);
    // The cleared date text forces the load, and its new rows come without ticks. An export that
    // raised an error does not get here, so the user's ticks stay for another try.
    FExportDate.clear();
    LoadStructureList();
}

// The folder must already exist. Only the Export folder below it is created, in ExportToFolder.
void TfmExportDef::CheckExportPath()
{
    const QString folder = edDirName->text();
    if (folder.isEmpty())
        throw EQvError(QStringLiteral("Specify a path to export."));
    if (!QFileInfo(folder).isDir())
        throw EQvError(QStringLiteral("System cannot find the path specified") + QChar(13) + QChar(13) + folder);
}

void TfmExportDef::ExportToFolder(int K)
{
    const QString base = Trim(edDirName->text());
    if (!QDir(base).mkpath(QStringLiteral("Export")))
        throw EQvError(QStringLiteral("Cannot create the folder \"%1\"").arg(QDir(base).filePath(QStringLiteral("Export"))));
    // For "C:/out" the files go to "C:/out/Export/". The closing slash is required, as the writers
    // join D and the file name directly.
    const QString D = QDir(base).filePath(QStringLiteral("Export")) + u'/';
    ExportListed(K, D, chkListStructures->isChecked());
    SetStatusText(QStringLiteral("Export Successfully Completed"));
}

// K, the number of ticked rows, is the length of the progress bar. With all set, each row is
// written whatever its own tick. The first error ends the run, and files written before it stay on
// disk.
void TfmExportDef::ExportListed(int K, const QString& D, bool all)
{
    pb->setMinimum(0);
    pb->setMaximum(K);
    pb->setValue(0);
    pb->show();
    try {
        for (int i = 0; i < FStructures->Count(); ++i) {
            if (!all && !FStructures->Checked(i))
                continue;
            StepProgress();
            // The same index is used for the tick and for the view's row, so the check list and
            // the view must keep the same order.
            QTreeWidgetItem* row = listStructures->topLevelItem(i);
            ExportObject(row->text(1), row->text(2), row->text(3), D);
        }
    } catch (...) {
        // The bar is completed and hidden before the error goes on, or it would stay on the form.
        CompleteProgress();
        throw;
    }
    CompleteProgress();
}

// Exports one object into a given folder without using ticks or path fields. It works with its own
// TExportStructObj and with the sites flag off, and two guards put the form's former values back
// even when the export raises an error.
void TfmExportDef::ApmExportDef(const QString& SType, const QString& TransId, const QString& Caption,
                                const QString& ExpDir)
{
    auto writer = std::make_unique<TExportStructObj>(Qvpro);
    // After the swap writer holds the form's former object. It is declared before the guard, so it
    // still exists when the guard's destructor swaps the two back, and the temporary object is
    // then deleted with writer.
    std::swap(writer, FrmExportStructObj);
    struct TRestore {
        std::unique_ptr<TExportStructObj>& slot;
        std::unique_ptr<TExportStructObj>& kept;
        ~TRestore() { std::swap(slot, kept); }
    } restore{FrmExportStructObj, writer};
    const bool sites = FExptoSites;
    // With the flag off, WriteExportFile adds nothing to the list of files for sites.
    FExptoSites = false;
    struct TFlag {
        bool& flag;
        bool value;
        ~TFlag() { flag = value; }
    } flag{FExptoSites, sites};
    FTablesFound.clear();
    QString D = ExpDir;
    if (!D.endsWith(u'/'))
        D += u'/';
    ExportObject(SType, TransId, Caption, D);
    // Afterwards the form lists all three kinds without a date filter, sorted by type.
    FStructureCode = QStringLiteral("111111111");
    FExportDate.clear();
    LoadStructureList();
}

// ---- Export set of one object --------------------------------------------------------------------

void TfmExportDef::CheckNamePart(const QString& part, const QString& what, bool required)
{
    // The part becomes a piece of a file name that is joined to the target folder, where a
    // separator or ".." could lead to another folder. The test finds ".." anywhere, so "a..b" is
    // refused as well as "a/b". A part that is not required may be empty.
    bool bad = required && Trim(part).isEmpty();
    bad = bad || part.contains(u'/') || part.contains(u'\\') || part.contains(QStringLiteral(".."));
    for (const QChar ch : part)
        bad = bad || ch.unicode() < 32 || ch.unicode() == 127;
    if (!bad)
        return;
    // Control characters are replaced by "?" in the message only; the name itself is never altered
    // to fit.
    QString shown = part;
    for (QChar& ch : shown)
        if (ch.unicode() < 32 || ch.unicode() == 127)
            ch = u'?';
    throw EQvError(QStringLiteral("The %1 \"%2\" cannot be exported: a file name cannot hold \"/\", \"\\\", \"..\" or "
                                  "control characters, nor be empty")
                       .arg(what, shown));
}

// Picks the writers by the type text that LoadStructureList put in the row; another type writes
// nothing. The name is checked before the first writer runs, so a refused name leaves no files
// behind.
void TfmExportDef::ExportObject(const QString& stype, const QString& name, const QString& caption, const QString& D)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    if (stype == QLatin1String("TStruct")) {
        CheckNamePart(name, QStringLiteral("structure"), true);
        ExportTStruct(name, D);
        // The list view is exported for the user admin only, compared without regard to case.
        if (LowerCase(gf.username) == QLatin1String("admin"))
            ExportListView(name, D);
        if (!chkWOPrint->isChecked()) {
            ExportPrintFormats(name, D);
            ExportPDFFormats(name, D);
            ExportFastReports(name, D);
        }
        // A structure or iview may have a page named by this prefix plus its own name. For a
        // structure "ord" that is "pagetsord", which the list itself does not show.
        ExportOwnPage(QStringLiteral("pagets") + name, D);
        ExportLayoutTables(name, D);
    } else if (stype == QLatin1String("IView")) {
        CheckNamePart(name, QStringLiteral("iview"), true);
        ExportIView(name, D);
        ExportOwnPage(QStringLiteral("pageiv") + name, D);
    } else if (stype == QLatin1String("Page")) {
        CheckNamePart(name, QStringLiteral("page"), true);
        ExportPage(name, caption, D);
    }
}

void TfmExportDef::ExportOwnPage(const QString& page, const QString& D)
{
    const QString lower = Qvpro->dbm->gf->SQLLower;
    // The page's row with the attributes its file carries, read once; where the server allows,
    // the key narrows the rows first.
    QStringList keys;
    const QString keyPart = Qvpro->NameKeyPart(QStringLiteral("qvpages"), page, keys);
    QList<QPair<QString, QString>> params{{QStringLiteral("name"), page}};
    // The key values are bound as nk0, nk1 and so on in the order they were returned, so the
    // condition in keyPart has to use these names.
    for (int i = 0; i < keys.size(); ++i)
        params.append({QStringLiteral("nk") + QString::number(i), keys[i]});
    const auto rows = Rows(QStringLiteral("select name,caption,parent,type,pagetype from qvpages where ") + lower
                               + QStringLiteral("(name) = ") + lower + QStringLiteral("(:name)") + keyPart
                               + QStringLiteral(" order by blobno"),
                           params,
                           {QStringLiteral("name"), QStringLiteral("caption"), QStringLiteral("parent"),
                            QStringLiteral("type"), QStringLiteral("pagetype")});
    // Having no page of its own is normal and not an error.
    if (rows.isEmpty() || rows.first().first().isEmpty())
        return;
    const QStringList& row = rows.first();
    // The name is checked as the table spells it, because that spelling becomes the file name.
    CheckNamePart(row[0], QStringLiteral("page"), true);
    // Without name and caption there remain parent, type and pagetype, the order in which
    // ExportPage reads them.
    const QStringList attributes = row.mid(2);
    ExportPage(row[0], row[1], D, &attributes);
}

// Lets write create the plain file, then makes the compressed copy beside it: "ord.trn" gets the
// copy "c__ord.trn". write may leave out the file, for instance when the structure is not found;
// then there is nothing to compress or delete. An exception from write passes through, and none of
// the later steps run.
void TfmExportDef::WriteExportFile(const QString& D, const QString& name, const std::function<void(const QString&)>& write)
{
    const QString P = D + name;
    const QString Q = D + QStringLiteral("c__") + name;
    // Must be asked before write runs, since afterwards the file exists in either case.
    const bool existed = QFileInfo::exists(P);
    write(P);
    const bool compressed = cbCompressed->isChecked();
    if ((compressed || FExptoSites) && QFileInfo::exists(P)) {
        TCompress c;
        // A failed copy is reported and the plain file kept, so the folder never holds only a
        // broken or missing copy.
        if (!c.CompressFile(P, Q)) {
            const QString message = QStringLiteral("Cannot compress file \"%1\". %2").arg(P, c.LastError());
            ShowAndTrace(message);
            throw EQvError(message);
        }
    }
    // A plain file made just now was only the source of the copy and goes away. One that was there
    // before the export is kept, with its new content.
    if (compressed && !existed && QFileInfo::exists(P) && !QFile::remove(P))
        throw EQvError(QStringLiteral("Cannot delete file \"%1\"").arg(P));
    // Sites get the compressed copy if that option is ticked, otherwise the plain file.
    if (FExptoSites)
        FExporttoSitesFiles << (compressed ? Q : P);
}

// Adds the kind of the source database to the root element and saves. A document without a root is
// not written, and without a connection dbtype is empty.
void TfmExportDef::SaveDocument(const std::shared_ptr<TXMLDocument>& doc, const QString& P)
{
    TXMLNode root = doc->DocumentElement();
    if (root.IsNull())
        return;
    root.SetAttributes(QStringLiteral("dbtype"), Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString());
    doc->SaveToFile(P);
}

// The structure goes to a .trn file. If GetStructure returns nothing, no file is written and no
// error raised, and the run goes on.
void TfmExportDef::ExportTStruct(const QString& T, const QString& D)
{
    WriteExportFile(D, T + QStringLiteral(".trn"), [&](const QString& P) {
        FXML = Qvpro->GetStructure(QStringLiteral("tstructs"), T, QString(), QString());
        if (!FXML)
            return;
        SetStatusText(QStringLiteral("Exporting data to ") + P);
        SaveDocument(FXML, P);
    });
}

// Works as ExportTStruct does, with the iviews table and the ending .ivw.
void TfmExportDef::ExportIView(const QString& N, const QString& D)
{
    WriteExportFile(D, N + QStringLiteral(".ivw"), [&](const QString& P) {
        FXML = Qvpro->GetStructure(QStringLiteral("iviews"), N, QString(), QString());
        if (!FXML)
            return;
        SetStatusText(QStringLiteral("Exporting data to ") + P);
        SaveDocument(FXML, P);
    });
}

// The catch sits inside the callback, so it covers reading and saving but not the compression,
// whose errors still stop the export. This is the one GetStructure call here that passes the user
// name.
void TfmExportDef::ExportListView(const QString& T, const QString& D)
{
    WriteExportFile(D, T + QStringLiteral(".lvw"), [&](const QString& P) {
        SetStatusText(QStringLiteral("Exporting data to ") + P);
        // A list view is optional: whatever fails leaves no file.
        try {
            FXML = Qvpro->GetStructure(QStringLiteral("lviews"), T, QString(), QStringLiteral("list"),
                                       Qvpro->dbm->gf->username);
            if (!FXML)
                return;
            SaveDocument(FXML, P);
            Trace(QStringLiteral("List View is Exported for ") + T);
        } catch (const std::exception&) {
        }
    });
}

// The page's document gets parent, type and pagetype from its table row as root attributes.
// ExportOwnPage has already read them and passes them in; for a page ticked in the list attributes
// is null and they are queried here.
void TfmExportDef::ExportPage(const QString& N, const QString& caption, const QString& D, const QStringList* attributes)
{
    WriteExportFile(D, N + QStringLiteral(".pge"), [&](const QString& P) {
        SetStatusText(QStringLiteral("Exporting data to ") + P);
        FXML = Qvpro->GetStructure(QStringLiteral("qvpages"), N, caption, QString());
        if (!FXML)
            return;
        TXMLNode root = FXML->DocumentElement();
        QList<QStringList> rows;
        if (attributes)
            rows << *attributes;
        else
            rows = Rows(QStringLiteral("select parent,type,pagetype from qvpages where name = :name"),
                        {{QStringLiteral("name"), N}},
                        {QStringLiteral("parent"), QStringLiteral("type"), QStringLiteral("pagetype")});
        // A page without a row is still saved, only without these three attributes.
        if (!root.IsNull() && !rows.isEmpty()) {
            root.SetAttributes(QStringLiteral("parent"), rows.first()[0]);
            root.SetAttributes(QStringLiteral("ptype"), rows.first()[1]);
            root.SetAttributes(QStringLiteral("pgtype"), rows.first()[2]);
        }
        SaveDocument(FXML, P);
    });
}

// Writes two files per print format of the structure: its properties and its template. The formats
// are found by sname, which is "t" plus the structure name in lower case, so "Ord" looks for
// "tord".
void TfmExportDef::ExportPrintFormats(const QString& T, const QString& D)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const auto rows = Rows(QStringLiteral("select * from prints where ") + gf.SQLLower + QStringLiteral("(sname) = :sname"),
                           {{QStringLiteral("sname"), LowerCase(QStringLiteral("t") + T)}},
                           {QStringLiteral("name"), QStringLiteral("printdoctype")});
    QSet<QString> done;
    for (const QStringList& row : rows) {
        const QString F = row[0];
        // The rows of one format's template pieces name it again.
        if (done.contains(F))
            continue;
        done.insert(F);
        const QString type = LowerCase(Trim(row[1]));
        QString props, templ;
        // The type letter decides both endings. A format "inv" of structure "ord" with type "r"
        // gives "ord$inv.prt" for the properties and "ord$inv.trt" for the template.
        if (type == QLatin1String("r")) {
            props = QStringLiteral(".prt");
            templ = QStringLiteral(".trt");
        } else if (type == QLatin1String("d")) {
            props = QStringLiteral(".pdo");
            templ = QStringLiteral(".tdo");
        } else if (type == QLatin1String("m")) {
            props = QStringLiteral(".pwd");
            templ = QStringLiteral(".twd");
        } else {
            // No kind of its own: it would take another format's file names.
            ShowAndTrace(QStringLiteral("Print format ") + F + QStringLiteral(" of ") + T
                         + QStringLiteral(" is not exported: its printdoctype \"") + row[1]
                         + QStringLiteral("\" is none of r, d, m"));
            continue;
        }
        CheckNamePart(F, QStringLiteral("print format"), true);
        const QString stem = T + u'$' + F;
        WriteExportFile(D, stem + props, [&](const QString& P) {
            FXML = Qvpro->GetStructure(QStringLiteral("printprops"), F, QString(), QString());
            if (!FXML)
                return;
            SetStatusText(QStringLiteral("Exporting data to ") + P);
            SaveDocument(FXML, P);
        });
        WriteExportFile(D, stem + templ, [&](const QString& P) {
            SetStatusText(QStringLiteral("Exporting data to ") + P);
            std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
            x->SetBuffered(true);
            TClientDataSet& cds = *x->CDS;
            cds.SetCommandText(QStringLiteral("select template from prints where ") + gf.SQLLower
                               + QStringLiteral("(name) = :name order by blobno"));
            cds.Params().ParamByName(QStringLiteral("name"))->SetAsString(LowerCase(F));
            x->open();
            // A template may be spread over several rows. The pieces are joined as raw bytes in
            // the order of blobno; another order would garble the template.
            QByteArray bytes;
            for (cds.First(); !cds.Eof(); cds.Next())
                bytes += cds.Fields(0)->AsBytes();
            x->close();
            QFile f(P);
            // A write that stores fewer bytes than it was given counts as a failure, just like a
            // file that cannot be opened.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
                throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(P, f.errorString()));
        });
    }
}

// One .pdd file per row: format "slip" of structure "ord" becomes "ord$slip.pdd". The structure
// name is compared in lower case on both sides.
void TfmExportDef::ExportPDFFormats(const QString& T, const QString& D)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const auto rows = Rows(QStringLiteral("select * from pdfprops where ") + gf.SQLLower
                               + QStringLiteral("(transid) = :transid"),
                           {{QStringLiteral("transid"), LowerCase(T)}}, {QStringLiteral("name")});
    for (const QStringList& row : rows) {
        const QString F = row[0];
        CheckNamePart(F, QStringLiteral("PDF format"), true);
        WriteExportFile(D, T + u'$' + F + QStringLiteral(".pdd"), [&](const QString& P) {
            FXML = Qvpro->GetStructure(QStringLiteral("pdfprops"), F, QString(), QString());
            if (!FXML)
                return;
            SetStatusText(QStringLiteral("Exporting data to ") + P);
            SaveDocument(FXML, P);
        });
    }
}

// Each linked report becomes structure, "$", caption, "$$", output and ".fr3": caption "bill" and
// output "pdf" of "ord" give "ord$bill$$pdf.fr3". The template is first produced as G, named by
// the caption alone, and then moved to that name.
void TfmExportDef::ExportFastReports(const QString& T, const QString& D)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const auto rows = Rows(QStringLiteral("Select * from Dozurilink where ") + gf.SQLLower
                               + QStringLiteral("(transid) = :transid"),
                           {{QStringLiteral("transid"), LowerCase(T)}}, {QStringLiteral("caption"), QStringLiteral("output")});
    for (const QStringList& row : rows) {
        const QString C = row[0];
        const QString O = row[1];
        CheckNamePart(C, QStringLiteral("report template"), true);
        // The output may be empty, in which case the name ends in "$$.fr3".
        CheckNamePart(O, QStringLiteral("report output"), false);
        WriteExportFile(D, T + u'$' + C + QStringLiteral("$$") + O + QStringLiteral(".fr3"), [&](const QString& P) {
            SetStatusText(QStringLiteral("Exporting data to ") + P);
            const QString temp = gf.StartPath + QStringLiteral("temp/frxtemp/");
            const QString R = temp + C + QStringLiteral(".RFDB");
            const QString G = D + C + QStringLiteral(".fr3");
            try {
                if (!QDir().mkpath(temp))
                    throw EQvError(QStringLiteral("Cannot create the folder \"%1\"").arg(temp));
                // ReadFastReport is optional. When it is not set no template is produced, and the
                // step ends without an error.
                if (ReadFastReport)
                    ReadFastReport(*Qvpro, C, R, G);
                if (QFileInfo::exists(G)) {
                    // The fresh template replaces one of an earlier export.
                    if (QFileInfo::exists(P) && !QFile::remove(P))
                        throw EQvError(QStringLiteral("Cannot delete file \"%1\"").arg(P));
                    // QFile::rename does not overwrite an existing file, so P has to be gone by
                    // now.
                    if (!QFile::rename(G, P))
                        throw EQvError(QStringLiteral("Cannot move file \"%1\" to \"%2\"").arg(G, P));
                }
                QFile::remove(R);
            } catch (const std::exception& e) {
                // The working file R is removed after a failure as well as after success, so none
                // is left in the temp folder.
                QFile::remove(R);
                throw EQvError(ErrorMessage(e));
            }
        });
    }
}

// Exports the structure's rows of the two layout tables, skipping a table the database does not
// have.
void TfmExportDef::ExportLayoutTables(const QString& T, const QString& D)
{
    const QString L = LowerCase(T);
    const QString lower = Qvpro->dbm->gf->SQLLower;
    for (const char* table : {"QV_LAYOUTDESIGN_SAVED", "QV_LAYOUTDESIGN"}) {
        const QString name = QLatin1String(table);
        // The database is asked once per table and run, and further structures reuse the answer.
        // sbExportClick and ApmExportDef clear these answers at their start.
        auto found = FTablesFound.find(name);
        if (found == FTablesFound.end())
            found = FTablesFound.insert(name, Qvpro->TableFound(name));
        if (!found.value())
            continue;
        // The key is already in lower case and the column is lowered by the server, so the
        // spelling of the transid does not matter.
        FrmExportStructObj->ExportCDS(QLatin1String(table), QStringLiteral("where(") + lower + QStringLiteral("(TRANSID) = :transid)"),
                                      D, L, {{QStringLiteral("transid"), L}});
    }
}
