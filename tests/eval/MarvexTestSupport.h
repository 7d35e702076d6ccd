/*
 * Gives a test a TMarvexEVAL on an offline session, with the error log sent to a file in the
 * test's home folder. SetUp creates a structure and the evaluator on the same store, and TearDown
 * releases both before the base is torn down. Tests fill the structure through AddField and check
 * results through Eval, the log file and the trace.
 */
#pragma once
// The platform evaluator on an offline session, with a structure whose rows a test sets and a
// transaction store.

#include "OfflineSessionTest.h"

#include "EvalTestSupport.h"
#include "TestStore.h"
#include "UMarvexEVAL.h"
#include "uStructDef.h"

#include "Format.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QFile>

#include <memory>
#include <vector>

// The platform evaluator on an offline session, with a structure of its own to fill.
class MarvexTest : public OfflineSessionTest {
protected:
    // The initialiser copies the format settings before the body overwrites them. They are shared
    // by the whole process, so without the destructor's restore the invariant ones would carry
    // over into later tests.
    MarvexTest() : SavedSettings(FormatSettings()), Scope(Recorder) { FormatSettings() = TFormatSettings::Invariant(); }
    ~MarvexTest() override { FormatSettings() = SavedSettings; }

    void SetUp() override
    {
        OfflineSessionTest::SetUp();
        Session->gf->Qvp_logstr = QStringLiteral("LOG");
        Session->gf->DoDebug->Qvp_logfname = HomePath(QStringLiteral("errors.txt"));
        Session->gf->DoDebug->debugcomp = QStringLiteral("eval");
        Struct = std::make_unique<TStructDef>(Store.get());
        e = std::make_unique<TMarvexEVAL>(Store.get());
    }
    void TearDown() override
    {
        e.reset();
        Struct.reset();
        OfflineSessionTest::TearDown();
    }

    // A field of the structure (grid fields in frame 2, the others in frame 1).
    TFld* AddField(const QString& name, const QString& type, bool grid, int width = 0, int dec = 0)
    {
        const int frameNo = grid ? 2 : 1;
        // Missing frames are added up to the wanted one, so a grid field on an empty structure
        // creates frame 1 (sale) and then frame 2 (saledet).
        while (int(Struct->frames.size()) < frameNo) {
            auto frm = std::make_unique<TFrm>();
            frm->FrameNo = int(Struct->frames.size()) + 1;
            frm->AsGrid = frm->FrameNo == 2;
            frm->TableName = frm->FrameNo == 1 ? QStringLiteral("sale") : QStringLiteral("saledet");
            Struct->frames.push_back(std::move(frm));
        }
        auto fld = std::make_unique<TFld>();
        fld->FieldName = name;
        fld->DataType = type;
        fld->AsGrid = grid;
        fld->FrameNo = frameNo;
        fld->Width = width;
        fld->Dec = dec;
        Struct->flds.push_back(std::move(fld));
        // The structure owns the field; the pointer stays valid as more fields are added, because
        // the list holds pointers and not the fields themselves.
        return Struct->flds.back().get();
    }

    QString Eval(const QString& expr)
    {
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        return e->Value;
    }

    QStringList LogLines() const
    {
        QFile f(Session->gf->DoDebug->Qvp_logfname);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QStringList TraceLines() const { return ToQStringList(Session->gf->DoDebug->tracefile); }

    TFormatSettings SavedSettings;
    // Declared before Scope, which is built from it and is therefore destroyed first.
    TRecorderUI Recorder;
    TScopedUI Scope;
    std::unique_ptr<TStructDef> Struct;
    std::unique_ptr<TMarvexEVAL> e;
    TTestStore Data;
};
