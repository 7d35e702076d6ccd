#pragma once
// The export form's tests: an application on a test server holding one structure with every
// companion the export writes (list view, print formats r and d, a PDF format, a report
// template, its menu page, layout tables), an iview with its page and a page of its own, and
// the form shown offscreen on its store.

#include "TransferTestSupport.h"

#include "UserInterface.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QTreeWidget;
class TfmExportDef;

class ExportDefTest : public TransferTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The application with the objects (nullptr with a failure when it cannot be made).
    TTransferApp* SeededApp(const TestServer& server, const char* kind);
    static void Seed(TTransferApp& app);
    // The form on the application's store, shown, without progress pauses.
    std::unique_ptr<TfmExportDef> Form(TTransferApp& app);
    // Ticks (or clears) the row of the list whose column holds name (2: the object list's
    // Transid, 1: the site list's Site Name).
    static void Tick(QTreeWidget* list, const QString& name, int column = 2, bool on = true);
    // The texts of one column of every row.
    static QStringList Column(QTreeWidget* list, int column = 2);
    static QByteArray ReadFile(const QString& path);

    // The bytes of the "inv1" print template and of the report template.
    static QByteArray PrintTemplate();
    static QByteArray ReportTemplate();

    TRecorderUI Rec;
    std::unique_ptr<TScopedUI> FScoped;
};
