// The store's services around saving: auto numbers, images, tree links, site packets and the
// outbound table of the data exchange.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

using namespace storedata;

namespace {

// Type codes passed along with a value: kN goes with record ids and site numbers, kC with text
// such as transaction ids, names and time stamps.
const QString kN = QStringLiteral("n");
const QString kC = QStringLiteral("c");

// Opens a buffered query with its ":name" markers bound in order.
void OpenBound(TXDS& q, const QString& sql, const QStringList& values)
{
    // The query may be a kept one whose last result is still open, so it is closed before the new
    // text is set. Values are bound by position: the list must follow the order in which the
    // markers appear in the SQL, and an empty list binds nothing.
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(sql);
    for (int i = 0; i < values.size(); ++i)
        q.AssignParam(i, values[i], QStringLiteral("c"));
    q.open();
}

// Gives a numeric column as whole-number text, rounded to the nearest. A missing column, a null or
// a blank gives an empty string, so the caller can tell "no value" from 0. A stored 7.0 comes back
// as "7".
QString WholeText(TField* f)
{
    if (!f || f->IsNull() || Trim(f->AsString()).isEmpty())
        return QString();
    return IntToStr(qint64(std::llround(f->AsFloat())));
}

} // namespace

// Puts one id in three places that later steps read separately: image rows and tree links use
// LastSavedRecordId, while site packets and the removal of tree links use PrimaryTableId.
void TStoreData::SetRecid(double rid)
{
    LastSavedRecordId = PrimaryTableId = RecId = rid;
}

// ---- Auto numbers ---------------------------------------------------------------------------------

void TStoreData::NoAutoGen(const QString& FieldName)
{
    // The name is stored in lower case with a semicolon on both sides, so "Amount" becomes
    // ";amount;" and is not mistaken for part of ";netamount;". Adding the same name twice changes
    // nothing.
    const QString item = QLatin1Char(';') + LowerCase(FieldName) + QLatin1Char(';');
    if (!NoAutoGenStr.contains(item))
        NoAutoGenStr += item;
}

// Fills AutogenFields, Prefixes and PrefixFields in step from the active sequences of this
// transaction type: the entries at one position in the three lists belong to the same sequence
// row.
void TStoreData::LoadAutoGenFields()
{
    // A filled list counts as loaded and is not read again. When the query finds no active
    // sequence the lists stay empty, so the next call asks the database once more.
    if (AutogenFields->Count() > 0 || !structdef->HasAutoGenFields)
        return;
    CheckSchemaPrefix(fCompanyName);
    const QString& L = GF()->SQLLower;
    TXDS& q = Kept(QSeq);
    OpenBound(q,
              QStringLiteral("select fieldname, prefix, prefixfield from ") + fCompanyName
                  + QStringLiteral("sequence where ") + L + QStringLiteral("(transtype)=:t and activesequence='T'"),
              {LowerCase(fTransType)});
    TClientDataSet& cds = *q.CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        // Field names are kept in lower case because CheckUniqueAutoGen looks them up with
        // LowerCase(r.FieldName).
        AutogenFields->Add(LowerCase(Trim(cds.FieldByName(QStringLiteral("fieldname"))->AsString())));
        Prefixes->Add(Trim(cds.FieldByName(QStringLiteral("prefix"))->AsString()));
        PrefixFields->Add(Trim(cds.FieldByName(QStringLiteral("prefixfield"))->AsString()));
    }
    q.close();
}

// Chooses which sequence GetLastNo draws from for a field. A blank prefix removes the choice, and
// the field goes back to its active sequence.
void TStoreData::SetSequencePrefix(const QString& FieldName, const QString& Prefix)
{
    const QString key = LowerCase(Trim(FieldName));
    if (Trim(Prefix).isEmpty())
        FSequencePrefixes.remove(key);
    else
        FSequencePrefixes.insert(key, Trim(Prefix));
}

QString TStoreData::SequencePrefix(const QString& FieldName) const
{
    return FSequencePrefixes.value(LowerCase(Trim(FieldName)));
}

// Builds the next number of a field's sequence and, unless OnlyGet is set, moves the sequence on
// by one. The stored lastno is the number to hand out now, not the one handed out before. With
// prefix "INV", lastno 7 and noofdigits 4 the result is "INV0007" and the row then holds 8. With
// OnlyGet the row is neither locked nor changed, so a later call may return the same number.
QString TStoreData::GetLastNo(const QString& FieldName, bool OnlyGet)
{
    CheckSchemaPrefix(fCompanyName);
    TGeneralFunctions* gf = GF();
    const QString& L = gf->SQLLower;
    const TDbKind kind = Session()->Connection->Kind();
    const QString table = fCompanyName + QStringLiteral("sequence");
    const QString chosen = SequencePrefix(FieldName);
    QStringList keys{LowerCase(fTransType), LowerCase(FieldName)};
    QString where = L + QStringLiteral("(transtype)=:t and ") + L + QStringLiteral("(fieldname)=:f and ");
    // A prefix set through SetSequencePrefix picks its row whether or not that sequence is active;
    // without one the active sequence is used. The keys are lower-cased to match the lower-casing
    // function applied to the columns.
    if (chosen.isEmpty()) {
        where += QStringLiteral("activesequence='T'");
    } else {
        where += L + QStringLiteral("(prefix)=:p");
        keys << LowerCase(chosen);
    }
    // The sequence row stays locked until the caller's transaction ends, so two sessions never
    // draw the same number; a rollback gives the number back.
    QString select = QStringLiteral("select prefix, lastno, noofdigits from ") + table;
    // The place of the locking clause depends on the database: for MsSql it follows the table
    // name, before "where"; for the others it ends the statement. Access gets no locking clause at
    // all.
    if (!OnlyGet && kind == TDbKind::MsSql)
        select += QLatin1Char(' ') + gf->forupdate;
    select += QStringLiteral(" where ") + where;
    if (!OnlyGet && kind != TDbKind::MsSql && kind != TDbKind::Access)
        select += gf->forupdate;
    TXDS& q = Kept(QLockSeq);
    OpenBound(q, select, keys);
    TClientDataSet& cds = *q.CDS;
    // No matching sequence gives an empty string rather than an error, and nothing is updated.
    if (cds.RecordCount() == 0) {
        q.close();
        return QString();
    }
    cds.First();
    const QString prefix = Trim(cds.FieldByName(QStringLiteral("prefix"))->AsString());
    const QString last = WholeText(cds.FindField(QStringLiteral("lastno")));
    const QString digits = WholeText(cds.FindField(QStringLiteral("noofdigits")));
    q.close();
    // An empty lastno means the sequence has not been used yet: the first number is 1 and the row
    // is then set to 2.
    const qint64 no = last.isEmpty() ? 1 : StrToInt64(last);
    const QString number = IntToStr(no);
    const int width = digits.isEmpty() ? 0 : StrToInt(digits);
    // Zeros fill only the number, so noofdigits does not count the prefix. A number longer than
    // the width is kept whole: 12345 with a width of 4 stays 12345.
    const QString result = prefix + (width > number.size() ? QString(width - number.size(), QLatin1Char('0')) : QString())
                           + number;
    if (!OnlyGet) {
        // The update reuses the condition and the keys of the select, in the same order, so it
        // addresses the sequence by the same rule as the number just read.
        std::unique_ptr<TXDS> u(Session()->GetXDS(nullptr));
        u->SetSqlText(QStringLiteral("update ") + table + QStringLiteral(" set lastno = ") + IntToStr(no + 1)
                      + QStringLiteral(" where ") + where);
        for (int i = 0; i < keys.size(); ++i)
            u->AssignParam(i, keys[i], kC);
        u->execsql();
    }
    return result;
}

// Makes sure that the auto numbers of a new record are not already used by another record of the
// same table. Each pass checks the fields and replaces taken values with newly drawn ones; because
// a new number may be taken too, passes repeat until one changes nothing.
void TStoreData::CheckUniqueAutoGen(TXDS* DataSet)
{
    if (!NewTrans || !DataSet || AutogenFields->Count() == 0)
        return;
    for (int pass = 1;; ++pass) {
        bool changed = false;
        for (const auto& p : FieldList) {
            TFieldRec& r = *p;
            // Only entries of the current table with a real row are checked, and only if the field
            // is an auto number; the next test also demands that the row belongs to the record now
            // being saved.
            if (!SameText(r.TableName, TableName) || r.RowNo < 0 || AutogenFields->IndexOf(LowerCase(r.FieldName)) < 0)
                continue;
            if (GetParentDocId(r.FrameNo, r.RowNo) != NewRecId)
                continue;
            // The field name becomes part of the SQL text, where it cannot be bound as a
            // parameter, so it is checked first. The value itself is bound.
            CheckName(r.FieldName, "field");
            std::unique_ptr<TXDS> q(Session()->GetXDS(nullptr));
            OpenBound(*q,
                      QStringLiteral("select ") + TableName + QStringLiteral("id from ") + fCompanyName + TableName
                          + QStringLiteral(" where ") + r.FieldName + QStringLiteral("=:v and ") + TableName
                          + QStringLiteral("id<>") + NumText(NewRecId),
                      {r.Value});
            const bool taken = q->CDS->RecordCount() > 0;
            q->close();
            if (!taken)
                continue;
            // Passes 1 to 9 may draw new numbers; a value still taken in pass 10 ends the save
            // with an error instead of looping on a sequence that lags far behind its table.
            if (pass >= 10)
                throw EDatabaseError(QStringLiteral("Unable to get unique number. Please Save again"));
            Trace(QStringLiteral("Changed value of ") + r.FieldName);
            // The new number must reach three places: the entry in FieldList, the listener behind
            // RefreshAutoGen if one is set, and the data set being written. Missing one would
            // leave them with different numbers.
            r.Value = GetLastNo(r.FieldName, false);
            if (RefreshAutoGen)
                RefreshAutoGen(DataSet, r.FieldName, r.Value);
            DataSet->Submit(r.FieldName, r.Value, kC);
            Trace(QStringLiteral("to ") + r.Value);
            changed = true;
        }
        if (!changed)
            return;
    }
}

// Gives the new record id to the auto-number notes that match this transaction type, schema, table
// and row.
void TStoreData::SetAutoGenRecordId(int RowNo)
{
    TGeneralFunctions* gf = GF();
    if (!gf->AutoGenData)
        return;
    // A note that already has its id is passed over, so a later record with the same row number
    // does not overwrite it.
    for (const auto& a : *gf->AutoGenData)
        if (!a->RecordidUpdated && SameText(a->Transid, fTransType) && a->Rowno == RowNo
            && SameText(a->Schema, fCompanyName) && SameText(a->TableName, TableName)) {
            a->RecordId = NewRecId;
            a->RecordidUpdated = true;
        }
}

// ---- Images -----------------------------------------------------------------------------------

void TStoreData::SaveImages(int Index)
{
    // Index must be a valid position in FieldList; it is not checked here.
    const TFieldRec& e = *FieldList[size_t(Index)];
    if (ImgPath.isEmpty() || e.Value.isEmpty() || !QvpImagePath.isEmpty() || structdef->HasImgPath)
        return;
    CheckName(e.FieldName, "field");
    const QStringList files = e.Value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString folder = ImgPath.endsWith(QLatin1Char('/')) ? ImgPath : ImgPath + QLatin1Char('/');
    // All names are checked before the first image is stored, so one missing file stops the save
    // with no image of this field written.
    for (const QString& raw : files) {
        const QString name = Trim(raw);
        const QString path = folder + name;
        // Only files directly in the image folder are taken: a name cannot reach elsewhere.
        if (!IsBaseFileName(name) || !QFileInfo(path).isFile())
            throw EDatabaseError(QStringLiteral("Error in saving images. File ") + path + QStringLiteral(" not found. ")
                                 + QStringLiteral("Please attach the file once again and save."));
    }
    for (const QString& raw : files)
        structdef->qvprovider->SaveImage(folder, Trim(raw), fCompanyName + e.FieldName, LastSavedRecordId);
}

void TStoreData::DeleteImages()
{
    // Images kept under an image path are files of that path, not rows: they are left alone.
    if (!QvpImagePath.isEmpty() || structdef->HasImgPath)
        return;
    const auto names = [](const QString& value) {
        QStringList out;
        for (const QString& raw : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!Trim(raw).isEmpty())
                out << Trim(raw);
        return out;
    };
    for (const auto& p : FieldList) {
        const TFieldRec& e = *p;
        if (LowerCase(e.FieldName) != QStringLiteral("dc") + IntToStr(e.FrameNo) + QStringLiteral("_image"))
            continue;
        // What has to go is the old list less the new one, each name once. Old "a.png,b.png,a.png"
        // and new "b.png" leave just "a.png" to delete. Names are compared with regard to case.
        const QStringList now = names(e.Value);
        QStringList gone;
        for (const QString& n : names(e.OldValue))
            if (!now.contains(n) && !gone.contains(n))
                gone << n;
        if (gone.isEmpty())
            continue;
        CheckName(e.FieldName, "field");
        // Each image field has its own table, named by schema and field; its rows are found by
        // file name and record id, as SaveImages passes them on.
        const QString table = fCompanyName + e.FieldName;
        std::unique_ptr<TXDS> q(Session()->GetXDS(nullptr));
        for (const QString& n : gone) {
            Trace(QStringLiteral("Deleting image ") + n + QStringLiteral(" of ") + e.FieldName);
            q->SetSqlText(QStringLiteral("delete from ") + table + QStringLiteral(" where filename=:f and recordid=")
                          + NumText(LastSavedRecordId));
            q->AssignParam(0, n, kC);
            q->execsql();
        }
    }
}

// ---- Tree links --------------------------------------------------------------------------------

void TStoreData::UpdateTreeLinks(const QString& Action)
{
    // Keeps, for each tree of the structure, a table of links from a record to all its ancestors.
    // A save removes the record's links and writes them anew; the action "del" only removes them.
    TGeneralFunctions* gf = GF();
    // A structure has tree tables when it names their parent fields.
    const QString tablesText = structdef->treetables;
    if (Trim(structdef->treeparents).isEmpty() || Trim(tablesText).isEmpty())
        return;
    CheckSchemaPrefix(fCompanyName);
    // The lists treetables and treeparents are read side by side, counting from 1: the k-th parent
    // field belongs to the k-th table. The first blank table name ends the loop.
    for (int k = 1;; ++k) {
        const QString T = Trim(gf->GetNthString(tablesText, k));
        if (T.isEmpty())
            break;
        CheckName(T + QStringLiteral("treelink"), "table");
        const QString link = fCompanyName + T + QStringLiteral("treelink");
        TXDS& t = Kept(tlink);
        if (SameText(Action, QStringLiteral("del"))) {
            t.DeleteRecord(link, QStringLiteral("childid=") + NumText(PrimaryTableId));
            continue;
        }
        const QString parentField = Trim(gf->GetNthString(structdef->treeparents, k));
        // The parent is taken from row 1. A field with SourceKey carries the parent's id in
        // IdValue; otherwise the value itself is read as the id, and text that is no number counts
        // as 0, meaning no parent.
        const int i = parentField.isEmpty() ? -1 : GetFieldIndex(parentField, 1);
        double parent = 0;
        if (i >= 0) {
            const TFieldRec& r = *FieldList[size_t(i)];
            parent = r.SourceKey ? r.IdValue : StrToFloatDef(Trim(r.Value), 0, TFormatSettings::Invariant());
        }
        const double child = LastSavedRecordId;
        if (child == 0)
            continue;
        // The old links go first, even when the record now has no parent: that is how a node
        // becomes a root.
        t.DeleteRecord(link, QStringLiteral("childid=") + NumText(child));
        if (parent == 0)
            continue;
        // One row per ancestor: the parent itself and every ancestor of the parent.
        QList<double> ancestors{parent};
        TXDS& a = Kept(tparents);
        // The parent's own links already list everything above it, so one query is enough. If
        // parent 5 has links to 2 and 1, child 9 gets the rows 9-5, 9-2 and 9-1.
        OpenBound(a, QStringLiteral("select parentid from ") + link + QStringLiteral(" where childid=") + NumText(parent),
                  {});
        for (a.CDS->First(); !a.CDS->Eof(); a.CDS->Next())
            ancestors << a.CDS->FieldByName(QStringLiteral("parentid"))->AsFloat();
        a.close();
        for (double id : ancestors) {
            // Catches a node chosen as its own parent, or placed under one of its descendants.
            // Rows may already have been written by then, so the caller must roll back its
            // transaction.
            if (id == child)
                throw EDatabaseError(QStringLiteral("A tree node cannot be its own ancestor"));
            t.Append(link);
            t.Submit(QStringLiteral("childid"), NumText(child), kN);
            t.Submit(QStringLiteral("parentid"), NumText(id), kN);
            t.Post();
        }
    }
}

// ---- Site packets and the outbound table ----------------------------------------------------------

void TStoreData::SendToSites(int op)
{
    if (!HasSendToSite)
        return;
    const QString sites = Trim(GetFieldValue(QStringLiteral("sendtosite"), 1));
    SendTransid = Trim(GetFieldValue(QStringLiteral("sendtransid"), 1));
    if (SendTransid.isEmpty())
        SendTransid = fTransType;
    // The action is "d" for op 1 and "c" for op 2; with any other op it is "a" for a new record
    // and "m" for an existing one.
    SyncAction = op == 1 ? QStringLiteral("d") : op == 2 ? QStringLiteral("c") : NewTrans ? QStringLiteral("a")
                                                                                          : QStringLiteral("m");
    // The targets: "*N" is every site from 1 to N, anything else a comma list of site numbers. A
    // site that is not a whole number from 0 to the settings' highest site number (MaxSiteNo)
    // fails the save (the caller's transaction then keeps nothing of it) rather than queue a
    // packet for a site that cannot exist; the same bound holds for "*N" and for a list.
    const TGeneralFunctions* g = GF();
    const int most = g ? g->MaxSiteNo : 999;
    auto siteNumber = [most](const QString& text) {
        bool ok = false;
        const int n = Trim(text).toInt(&ok);
        if (!ok || n < 0 || n > most)
            throw EDatabaseError(QStringLiteral("Invalid site number \"") + Trim(text)
                                 + QStringLiteral("\" in the field sendtosite"));
        return n;
    };
    QList<int> targets;
    // "*3" gives sites 1, 2 and 3, and "*0" gives none. A lone "*" has no number after it and
    // raises the error.
    if (sites.startsWith(QLatin1Char('*'))) {
        const int n = siteNumber(sites.mid(1));
        for (int s = 1; s <= n; ++s)
            targets << s;
    } else {
        // Repeated and blank items are dropped, so "4, 7,,4" gives 4 and 7 and no site is sent two
        // packets by one save.
        QSet<int> seen;
        for (const QString& s : sites.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (Trim(s).isEmpty())
                continue;
            const int n = siteNumber(s);
            if (!seen.contains(n)) {
                seen.insert(n);
                targets << n;
            }
        }
    }
    const int own = Session()->Connection->SiteNo;
    tosites.clear();
    // This site is left out of its own targets. For targets 1, 2 and 3 at site 2, tosites becomes
    // "1,3,"; if nothing remains, no packet is written.
    for (int s : targets)
        if (s != own)
            tosites += IntToStr(s) + QLatin1Char(',');
    Trace(QStringLiteral("Send to sites ") + tosites + QStringLiteral(" action ") + SyncAction);
    if (tosites.isEmpty())
        return;
    CheckSchemaPrefix(fCompanyName);
    const QString table = fCompanyName + QStringLiteral("sendpkts");
    const QString record = NumText(PrimaryTableId);
    TXDS& w = Kept(work);
    for (int s : targets) {
        if (s == own)
            continue;
        const QString site = IntToStr(s);
        // A modified record travels whole in its new packet: what is still queued for that site
        // and not sent would only carry an older state of it.
        if (SyncAction == u"m")
            w.DeleteRecord(table,
                           QStringLiteral("tosite=") + site + QStringLiteral(" and transid=:t and recordid=") + record
                               + QStringLiteral(" and (senton is null or senton='')"),
                           {{QStringLiteral("t"), fTransType}});
        w.Append(table);
        w.Submit(QStringLiteral("pktdate"), GF()->NowStringWithPriority(QStringLiteral("0")), kC);
        w.Submit(QStringLiteral("tosite"), site, kN);
        w.Submit(QStringLiteral("transid"), fTransType, kC);
        w.Submit(QStringLiteral("username"), UserName, kC);
        w.Submit(QStringLiteral("action"), SyncAction, kC);
        w.Submit(QStringLiteral("totransid"), SendTransid, kC);
        w.Submit(QStringLiteral("recordid"), record, kN);
        w.Post();
    }
}

// Tells whether the transaction type is listed as outgoing ('o') in the exchange table. With the
// data exchange turned off the answer is no, without a query.
bool TStoreData::IsOutboundTrans(const QString& TransType)
{
    TGeneralFunctions* gf = GF();
    if (!gf->qvpdataexchange)
        return false;
    CheckSchemaPrefix(fCompanyName);
    std::unique_ptr<TXDS> q(Session()->GetXDS(nullptr));
    OpenBound(*q,
              QStringLiteral("select transid from ") + fCompanyName + QStringLiteral("qvpexchange where ")
                  + gf->SQLLower + QStringLiteral("(transid)=:t and ") + gf->SQLLower + QStringLiteral("(qdxinout)='o'"),
              {LowerCase(TransType)});
    const bool found = q->CDS->RecordCount() > 0;
    q->close();
    return found;
}

void TStoreData::InsertinOutboundTable(const QString& TransId, double RecordId)
{
    // A failure here, a bad schema prefix included, is logged and not passed on, so it does not
    // raise an error in the caller.
    try {
        CheckSchemaPrefix(fCompanyName);
        const QString table = fCompanyName + QStringLiteral("outbound");
        TXDS& w = Kept(work);
        const QString where = QStringLiteral("transid=:t and recordid=") + NumText(RecordId)
                              + QStringLiteral(" and (senton is null or senton='')");
        const TWhereParams params{{QStringLiteral("t"), TransId}};
        // A record keeps a single unsent row. If one is waiting, only its user and time are
        // renewed and oaction stays: a record added and then modified before sending still goes
        // out as "a".
        if (w.FindRecord(table, where, params)) {
            w.Edit(table, where, params);
        } else {
            w.Append(table);
            w.Submit(QStringLiteral("transid"), TransId, kC);
            w.Submit(QStringLiteral("recordid"), NumText(RecordId), kN);
            w.Submit(QStringLiteral("oaction"), NewTrans ? QStringLiteral("a") : QStringLiteral("m"), kC);
        }
        w.Submit(QStringLiteral("username"), UserName, kC);
        w.Submit(QStringLiteral("modifiedon"), ServerNowText(), kC);
        w.Post();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("InsertinOutboundTable"), ErrorMessage(e));
        // The query may hold a half-filled row; ClearEdit drops it so that the next user of the
        // shared work query does not start from it. The test covers a failure before the query was
        // made.
        if (work)
            work->ClearEdit();
    }
}
