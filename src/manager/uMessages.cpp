/*
 * Builds a dialog with a memo over a Save and a Close button, and writes the memo's text to a file
 * on request. The first instance registers itself in fmMessages and takes itself out again when
 * destroyed. Callers fill msg and run the dialog; the buttons lead to SaveMessage or accept.
 */
#include "uMessages.h"

#include "UserInterface.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmMessages* fmMessages = nullptr;

TfmMessages::TfmMessages(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMessages"));
    setWindowTitle(QStringLiteral("Messages"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(499, 314);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    msg = new QPlainTextEdit(this);
    msg->setObjectName(QStringLiteral("msg"));
    msg->setFrameShape(QFrame::NoFrame);
    msg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(msg);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    auto* buttons = new QHBoxLayout(bottom);
    buttons->addStretch();
    btnSave = new QPushButton(QStringLiteral("&Save Message"), bottom);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("&Close"), bottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Return never saves or closes on its own: no button is the dialog's default.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addWidget(bottom);
    connect(btnSave, &QPushButton::clicked, this, &TfmMessages::SaveMessage);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A later instance leaves the pointer to the first alone, and the destructor's matching test
    // keeps its end from clearing it.
    if (!fmMessages)
        fmMessages = this;
}

TfmMessages::~TfmMessages()
{
    if (fmMessages == this)
        fmMessages = nullptr;
}

void TfmMessages::SetFontSize(int size)
{
    // Changes a copy of the current font, so family and weight stay; the size must be above zero.
    QFont f = msg->font();
    f.setPointSize(size);
    msg->setFont(f);
}

void TfmMessages::SaveMessage()
{
    // The folder is looked up at the click, so it follows any change of the working directory.
    QFile f(QDir::current().filePath(QStringLiteral("msg.txt")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowMessage(QStringLiteral("Cannot write msg.txt: ") + f.errorString());
        return;
    }
    f.write(msg->toPlainText().toUtf8());
    f.close();
    ShowMessage(QStringLiteral("Messages saved in msg.txt file..."));
}
