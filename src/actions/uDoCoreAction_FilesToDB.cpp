// Files to database: every file of the drop folder "Qvp_FilesToDB" under the program's folder
// stored as a row of qvp_files, then moved to "Success" (or "Fail").
#include "uDoCoreAction.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "Streams.h"
#include "uDbKind.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

QString TDoCoreAction::QvpFilesColumns(const QString& dbType)
{
    // FileContent holds the file's bytes as they are: a binary or large-object column, since a
    // text column changes or refuses bytes that are not text in its character set (a NUL byte,
    // Latin-1 letters). MySQL/MariaDB take longblob, as a blob holds only 64 KiB.
    switch (DbKindOf(dbType)) {
    case TDbKind::MsSql:
        return QStringLiteral("FileName Varchar(200),StoredOn datetime,FileContent Varbinary(MAX),blobno numeric(3),"
                              "Status Varchar(1000)");
    // A MariaDB session's type key reads "mysql"; "mariadb" is taken the same way should a
    // session ever carry it.
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("FileName Varchar(200),StoredOn datetime,FileContent Longblob,blobno numeric(3),"
                              "Status Varchar(1000)");
    case TDbKind::Oracle:
        return QStringLiteral("FileName Varchar2(200),StoredOn Date,FileContent Blob,blobno numeric(3),"
                              "Status Varchar2(1000)");
    case TDbKind::Postgre:
        return QStringLiteral("FileName Varchar(200),StoredOn Timestamp,FileContent Bytea,blobno numeric(3),"
                              "Status Varchar(1000)");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

void TDoCoreAction::FilesToDB()
{
    Trace(QStringLiteral("FilesToDB starts"));
    const QString folder = gf().StartPath + QStringLiteral("Qvp_FilesToDB/");
    if (!QFileInfo(folder).isDir()) {
        Trace(QStringLiteral("Folder ") + folder + QStringLiteral(" not found."));
        return;
    }
    FQvpFilesText.reset();
    try {
        QDir().mkpath(folder + QStringLiteral("Fail"));
        QDir().mkpath(folder + QStringLiteral("Success"));
        CheckQvpFilesTable();
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& f : files)
            if (f.fileName() != FilesToDBLockName())
                SaveFileIntoDB(f.absoluteFilePath());
        Trace(QStringLiteral("FilesToDB ends"));
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("FilesToDB"), m);
        Trace(QStringLiteral("Erron in FilesToDB. ") + m);
    }
}

void TDoCoreAction::CheckQvpFilesTable()
{
    if (qvp->TableFound(QStringLiteral("qvp_files")))
        return;
    Trace(QStringLiteral("Creating table qvp_files."));
    const QString columns = QvpFilesColumns(qvp->dbm->Connection ? qvp->dbm->Connection->DbType : QString());
    try {
        if (!columns.isEmpty())
            qvp->CreateTable(QStringLiteral("qvp_files"), columns);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("CheckQvpFilesTable"), m);
        Trace(QStringLiteral("Firing SQL ") + columns + QStringLiteral(". Error : ") + m);
        throw;
    }
}

bool TDoCoreAction::QvpFilesContentIsText()
{
    // Asked once per run: the platform's own table holds the content as long text, the table
    // the program makes itself as bytes.
    if (FQvpFilesText)
        return *FQvpFilesText;
    bool text = false;
    const pConnection c = qvp->dbm->Connection;
    const TDbKind kind = c ? c->Kind() : TDbKind::Unknown;
    if (kind == TDbKind::Postgre || DbMySqlFamily(kind)) {
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        // The table the insert reaches: the one the session's search path finds first.
        x->SetSqlText(kind == TDbKind::Postgre
                          ? QStringLiteral("select format_type(atttypid, atttypmod) as t from pg_attribute where "
                                           "attrelid = to_regclass('qvp_files') and attname = 'filecontent'")
                          : QStringLiteral("select data_type as t from information_schema.columns where table_schema = "
                                           "database() and lower(table_name) = 'qvp_files' and "
                                           "lower(column_name) = 'filecontent'"));
        x->open();
        const QString type = x->eof() ? QString() : LowerCase(Trim(x->fieldbyname(QStringLiteral("t"))->AsString()));
        x->close();
        text = !type.isEmpty() && !type.contains(QLatin1String("bytea")) && !type.contains(QLatin1String("blob"))
               && !type.contains(QLatin1String("binary"));
    }
    FQvpFilesText = text;
    return text;
}

void TDoCoreAction::SaveFileIntoDB(const QString& FilePath)
{
    const QFileInfo info(FilePath);
    const QString fname = info.fileName();
    bool failed = false;
    try {
        Trace(QStringLiteral("Saving file. ") + FilePath);
        TDBManager& dbm = *qvp->dbm;
        QFile file(FilePath);
        if (!file.open(QIODevice::ReadOnly))
            throw EQvError(QStringLiteral("Cannot open file ") + FilePath);
        const QByteArray bytes = file.readAll();
        file.close();
        // The new row carries a mark of its own until its content is written, so the content
        // reaches this row only, not an earlier row of the same name still without a status.
        // The row and its content are one transaction: a file that cannot be stored whole
        // leaves no row behind.
        const QString mark = QStringLiteral("qvpfile:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const bool own = !dbm.InTransaction();
        if (own)
            dbm.StartTransaction(gf().connectionname);
        try {
            std::unique_ptr<TXDS> jxds(dbm.GetXDS(nullptr));
            jxds->Append(QStringLiteral("qvp_files"));
            jxds->Submit(QStringLiteral("FileName"), fname, QStringLiteral("c"));
            jxds->Submit(QStringLiteral("Storedon"), DateTimeToStr(dbm.GetServerDateTime()), QStringLiteral("d"));
            jxds->Submit(QStringLiteral("Blobno"), QStringLiteral("1"), QStringLiteral("n"));
            jxds->Submit(QStringLiteral("Status"), mark, QStringLiteral("c"));
            jxds->Post();
            const QString where = QStringLiteral("status = :status");
            const TWhereParams values{{QStringLiteral("status"), mark}};
            if (!bytes.isEmpty() && QvpFilesContentIsText()) {
                // A text column keeps text only: bytes given to it as binary would be stored as
                // the server's hex text of them, and other bytes would be changed or refused.
                QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                const QString text = utf8.decode(bytes);
                if (utf8.hasError() || bytes.contains('\0'))
                    throw EQvError(QStringLiteral("The file ") + fname
                                   + QStringLiteral(" is not UTF-8 text, and the column FileContent of qvp_files "
                                                    "holds text only"));
                TStringStream stream(text, TStreamEncoding::UTF8);
                jxds->WriteStream(QStringLiteral("filecontent"), QStringLiteral("qvp_files"), where, values, stream,
                                  false);
            } else if (!bytes.isEmpty()) {
                // The bytes go bound, as they are: no decoding, no statement text.
                jxds->WriteBlobBytes(QStringLiteral("filecontent"), QStringLiteral("qvp_files"), where, values, bytes);
            }
            jxds->Edit(QStringLiteral("qvp_files"), where, values);
            jxds->Submit(QStringLiteral("Status"), QString(), QStringLiteral("c"));
            jxds->Post();
            if (own)
                dbm.Commit(gf().connectionname);
        } catch (...) {
            if (own)
                dbm.RollBack(gf().connectionname);
            throw;
        }
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("SaveFileIntoDB"), m);
        Trace(QStringLiteral("Erron in SaveFileIntoDB. ") + m);
        failed = true;
    }
    const QString target = info.absolutePath() + (failed ? QStringLiteral("/Fail/") : QStringLiteral("/Success/"));
    Trace(QStringLiteral("Moving file ") + fname + QStringLiteral(" to ") + target);
    // A file that cannot be moved stays and is taken again by the next run.
    QFile::remove(target + fname);
    QFile::rename(FilePath, target + fname);
}
