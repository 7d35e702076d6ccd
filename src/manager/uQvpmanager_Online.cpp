// The launcher of "Go Online": the going-online panel after the application sign-in, the second
// session on the PostgreSQL definition application, and the going-online window on both stores.

#include "uQvpmanager.h"

#include "Errors.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"
#include "uQvProvider.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void TfmQvpmanger::WireOnlinePanel()
{
    connect(btnOnLineConvert, &QPushButton::clicked, this, [this] { Guarded([this] { btnOnLineConvertClick(); }); });
    connect(btnOnlineCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnOnlineCancelClick(); }); });
    connect(edConvertApp, &QLineEdit::editingFinished, this, [this] { Guarded([this] { edConvertAppExit(); }); });
    connect(cbConvertApp, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbConvertAppChange(); }); });
}

void TfmQvpmanger::ClearOnlineFields()
{
    const QSignalBlocker block(cbConvertApp);
    cbConvertApp->clear();
    edConvertApp->clear();
    edConvertSchema->clear();
    edConvertHost->clear();
}

void TfmQvpmanger::ShowOnlinePanel()
{
    CreateProvider();
    LoadAppTables();
    Dbm->gf->username = ebAppusername->text();
    ClearOnlineFields();
    FillAppCombo(cbConvertApp);
    const QString proposed = cbApplist->currentText() + QStringLiteral("qvdef");
    {
        const QSignalBlocker block(edConvertApp);
        edConvertApp->setText(proposed);
    }
    const int index = cbConvertApp->findText(proposed, Qt::MatchFixedString);
    {
        const QSignalBlocker block(cbConvertApp);
        cbConvertApp->setCurrentIndex(index);
    }
    if (index < 0) {
        ShowMessage(QStringLiteral("Application name ") + proposed + QStringLiteral(" not found in qvapp.xml"));
        btnCntappsubmit->setEnabled(true);
    }
    EnableAppLoginPanel(false);
    pnlOnLineConversion->show();
    pnlOnLineConversion->raise();
    btnOnLineConvert->setEnabled(false);
    btnOnlineCancel->setEnabled(false);
    lblonlineStatus->clear();
    if (index >= 0)
        cbConvertAppChange();
}

void TfmQvpmanger::cbConvertAppChange()
{
    if (cbConvertApp->currentIndex() < 0)
        return;
    btnOnLineConvert->setEnabled(true);
    btnOnlineCancel->setEnabled(true);
    const QString name = cbConvertApp->currentText();
    const QString details = GetAppDetails(name);
    const QSignalBlocker block(edConvertApp);
    edConvertApp->setText(name);
    edConvertHost->setText(Trim(details.section(QLatin1Char(','), 1, 1)));
    edConvertSchema->setText(Trim(details.section(QLatin1Char(','), 2, 2)));
}

void TfmQvpmanger::edConvertAppExit()
{
    if (!pnlOnLineConversion->isVisible())
        return;
    const int index = cbConvertApp->findText(edConvertApp->text(), Qt::MatchFixedString);
    if (index < 0) {
        ShowMessage(QStringLiteral("Application name ") + edConvertApp->text() + QStringLiteral(" not found in qvapp.xml"));
        btnCntappsubmit->setEnabled(true);
        return;
    }
    {
        const QSignalBlocker block(cbConvertApp);
        cbConvertApp->setCurrentIndex(index);
    }
    cbConvertAppChange();
}

void TfmQvpmanger::btnOnLineConvertClick()
{
    if (Trim(edConvertApp->text()).isEmpty())
        return;
    if (ConnectDefApp())
        ShowGoOnline();
}

bool TfmQvpmanger::ConnectDefApp()
{
    QString failure;
    try {
        const QString name = Trim(cbConvertApp->currentText());
        if (name.isEmpty())
            throw EQvError(QStringLiteral("Application name ") + Trim(edConvertApp->text())
                           + QStringLiteral(" not found in qvapp.xml"));
        defdbm = std::make_unique<TDBManager>();
        TGeneralFunctions& gf = *defdbm->gf;
        gf.DoDebug->Qvp_logfname = Dbm->gf->DoDebug->Qvp_logfname;
        gf.username = Dbm->gf->username;
        gf.connectionname = name;
        gf.AppName = name;
        gf.StartPath = Dbm->gf->StartPath;
        gf.Qvp_logstr = Dbm->gf->Qvp_logstr;
        if (!Dbm->gf->LocalProps.IsNull()) {
            gf.QvProps = LoadXMLData(Dbm->gf->LocalProps.XML());
            gf.LocalProps = gf.QvProps->DocumentElement();
        }
        defdbm->ConnectToDatabase(name);
        if (!defdbm->ErrorStr.isEmpty())
            throw EQvError(defdbm->ErrorStr);
        defqvp = std::make_unique<TQvProvider>(defdbm.get());
        DoLoadAppVars(defqvp.get());
        return true;
    } catch (const std::exception& e) {
        failure = ErrorMessage(e);
    }
    FreeDefSession();
    // What stopped the connection is shown, so the administrator knows why nothing opened.
    LogLine(QStringLiteral("uQvpmanger\\ConnectDefApp"), failure);
    ShowError(failure);
    return false;
}

void TfmQvpmanger::ShowGoOnline()
{
    CreateProvider();
    Dbm->gf->username = ebAppusername->text();
    {
        auto form = std::make_unique<TfmGoOnLineSaveTstruct>(this);
        form->Qvpro = Qvpro.get();
        form->defQvpro = defqvp.get();
        form->LoadAppVars = [this](TQvProvider* p) { DoLoadAppVars(p); };
        if (ShowModalForm)
            ShowModalForm(*form);
        else
            form->exec();
    }
    FreeSession();
    if (FActionName == QLatin1String("onlineconversion")) {
        FreeDefSession();
        ClearOnlineFields();
    }
    pnlOnLineConversion->hide();
    ShowAppLoginPanel();
}

void TfmQvpmanger::FreeDefSession()
{
    defqvp.reset();
    defdbm.reset();
}

void TfmQvpmanger::btnOnlineCancelClick()
{
    FreeSession();
    pnlOnLineConversion->hide();
    ShowAppLoginPanel();
    ClearOnlineFields();
}
