#pragma once
// A session whose program folder is the test's temporary folder, a PDF printer as the program's
// printer, and a recording user interface.

#include "Errors.h"
#include "TestHome.h"
#include "UPrintReport.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>

#include <memory>

class PrintTest : public TempHomeTest {
protected:
    PrintTest() : Scope(Recorder) {}
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Session = std::make_unique<TDBManager>();
        Session->gf->StartPath = Home() + u'/';
        Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Printer->setOutputFormat(QPrinter::PdfFormat);
        Printer->setOutputFileName(HomePath(QStringLiteral("out.pdf")));
        Printer->setPageSize(QPageSize(QPageSize::A4));
        Printer->setResolution(300);
        SetProgramPrinter(Printer.get());
    }
    void TearDown() override
    {
        SetProgramPrinter(nullptr);
        Printer.reset();
        Session.reset();
        TempHomeTest::TearDown();
    }
    TGeneralFunctions* gf() const { return Session->gf; }
    QByteArray ReadFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The text of a PDF by pdftotext (poppler-utils), pages separated by form feeds.
    QString PdfText(const QString& pdf) const
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TRecorderUI Recorder;
    TScopedUI Scope;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<QPrinter> Printer;
};
